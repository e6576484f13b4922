// qpdf's input of an outside PDF under the document's parse budget (see
// pdf_budget_input.h).
//
// qpdf's tokenizer reads through InputSource::fastRead, which refills a
// small buffer of the input (or of an input wrapped around it) with one
// read() of the buffer's size. Every token it reads starts with a tell()
// (InputSource::fastTell) and ends with a seek to where the token ended
// (fastUnread); stream data, cross-reference lines and searches are read
// with other sizes. So each tell followed by a seek forward within the
// bytes of the tokenizer's last read is one token read: its bytes go
// through a counter that says whether it opens an object (charged), follows
// the nesting and reads a cross-reference stream dictionary's declared
// entries.
#include "platform/pdf/pdf_budget_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_syntax_chars.h"

namespace vx::pdf::detail {

namespace {

// The size of the tokenizer's reads, asked of qpdf once: a probe input
// notes the size of the read that InputSource::fastTell makes.
class ReadSizeProbe final : public InputSource {
 public:
  qpdf_offset_t findAndSkipNextEOL() override { return 0; }
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return 0; }
  void seek(qpdf_offset_t, int) override {}
  void rewind() override {}
  size_t read(char*, size_t length) override {
    size = length;
    last_offset = 0;
    return 0;
  }
  void unreadCh(char) override {}
  size_t size = 0;

 private:
  std::string name_ = "probe";
};

size_t tokenizer_read_size() {
  static size_t size = [] {
    ReadSizeProbe probe;
    probe.fastTell();
    return probe.size;
  }();
  return size;
}

// The bytes qpdf reads: held by the caller, or a file read with pread
// through a window of kWindowBytes (qpdf seeks before nearly every token:
// on a stdio stream each seek is a system call and a refill).
class InputBytes {
 public:
  InputBytes(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {}
  InputBytes(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  uint64_t size() const { return size_; }
  // Copies up to `length` bytes from `at`; the number copied.
  size_t copy(uint64_t at, char* out, size_t length) {
    if (at >= size_) return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size_ - at));
    if (!fd_.valid()) {
      std::memcpy(out, bytes_.data() + at, length);
      return length;
    }
    if (length >= kWindowBytes) return read_file(at, out, length);
    if (at < window_at_ || at + length > window_at_ + window_.size()) {
      window_.resize(kWindowBytes);
      window_.resize(read_file(at, window_.data(), kWindowBytes));
      window_at_ = at;
    }
    const size_t got = static_cast<size_t>(std::min<uint64_t>(length, window_at_ + window_.size() - at));
    std::memcpy(out, window_.data() + (at - window_at_), got);
    return got;
  }

 private:
  static constexpr size_t kWindowBytes = 64 << 10;
  size_t read_file(uint64_t at, char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
      const ssize_t got = ::pread(fd_.get(), out + done, length - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }
  std::string_view bytes_;
  UniqueFd fd_;
  uint64_t size_;
  std::string window_;
  uint64_t window_at_ = 0;
};

class BudgetInput final : public InputSource {
 public:
  BudgetInput(std::string name, InputBytes bytes, std::shared_ptr<ParseBudget> budget)
      : name_(std::move(name)),
        bytes_(std::move(bytes)),
        size_(static_cast<qpdf_offset_t>(bytes_.size())),
        budget_(std::move(budget)),
        read_size_(tokenizer_read_size()) {}

  // As qpdf's own inputs: the offset of the next CR or LF, the input left
  // after the run of them (at the end, the end).
  qpdf_offset_t findAndSkipNextEOL() override {
    // A reconstruction looks at the first tokens of every line (at most
    // three of at most 100 bytes): work in proportion to the file's size,
    // not charged.
    line_tokens_ = 3;
    if (budget_->spent() || position_ >= size_) {
      position_ = size_;
      last_offset = size_;
      return size_;
    }
    char chunk[4096];
    while (position_ < size_) {
      const size_t got = bytes_.copy(static_cast<uint64_t>(position_), chunk, sizeof chunk);
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) {
        if (chunk[i] != '\r' && chunk[i] != '\n') continue;
        const qpdf_offset_t eol = position_ + static_cast<qpdf_offset_t>(i);
        position_ = eol + 1;
        char c = 0;
        while (position_ < size_ && bytes_.copy(static_cast<uint64_t>(position_), &c, 1) == 1 &&
               (c == '\r' || c == '\n'))
          ++position_;
        return eol;
      }
      position_ += static_cast<qpdf_offset_t>(got);
    }
    position_ = size_;
    return size_;
  }
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override {
    told_ = position_;
    return position_;
  }
  void seek(qpdf_offset_t offset, int whence) override {
    qpdf_offset_t to = offset;
    if (whence == SEEK_END) to = size_ + offset;
    if (whence == SEEK_CUR) to = position_ + offset;
    if (to < 0) throw std::runtime_error(name_ + ": seek before the beginning of the file");
    position_ = to;
    if (whence == SEEK_SET) took(to);
    told_ = -1;
  }
  void rewind() override { seek(0, SEEK_SET); }
  size_t read(char* buffer, size_t length) override {
    last_offset = std::min(position_, size_);
    if (budget_->spent() || position_ >= size_) return 0;
    const size_t got = bytes_.copy(static_cast<uint64_t>(position_), buffer, length);
    if (length == read_size_) {
      held_.assign(buffer, got);
      held_at_ = position_;
      const auto at = reinterpret_cast<uintptr_t>(buffer);
      const auto self = reinterpret_cast<uintptr_t>(static_cast<InputSource*>(this));
      own_buffer_ = at >= self && at < self + sizeof(InputSource);
      // The tokenizer's first read of an input comes without a tell.
      if (told_ < 0) told_ = position_;
    }
    position_ += static_cast<qpdf_offset_t>(got);
    return got;
  }
  void unreadCh(char) override {
    if (position_ > 0) --position_;
  }
  // Up to `length` bytes at `at`, read past qpdf (nothing it tracks moves).
  size_t peek(uint64_t at, char* out, size_t length) { return bytes_.copy(at, out, length); }

 private:
  // A seek to `to` after a tell: when both lie in the bytes of the
  // tokenizer's last read, with `to` ahead, a token was read between them.
  // When the tokenizer reads through this input's own buffer, its seeks
  // go to the offset it kept (last_offset): a seek elsewhere (a
  // reconstruction going on to the next line) is not a token.
  void took(qpdf_offset_t to) {
    const qpdf_offset_t end = held_at_ + static_cast<qpdf_offset_t>(held_.size());
    if (told_ < held_at_ || to <= told_ || to > end) return;
    if (own_buffer_ && to != last_offset) return;
    if (told_ != counted_to_) counter_.reset();
    // One token at most: an object when it opens one (a closing bracket
    // makes none).
    const uint64_t started = std::min<uint64_t>(
        counter_.feed(std::string_view(held_).substr(static_cast<size_t>(told_ - held_at_),
                                                     static_cast<size_t>(to - told_))),
        1);
    counted_to_ = to;
    if (started > 0 && line_tokens_ > 0)
      --line_tokens_;
    else
      budget_->charge(started);
    // A cross-reference stream's entries are made before any object they
    // name is parsed, from data that may store millions in a few
    // kilobytes: its dictionary declares them.
    budget_->charge(counter_.take_declared_entries());
  }

  std::string name_;
  InputBytes bytes_;
  qpdf_offset_t size_;
  qpdf_offset_t position_ = 0;
  std::shared_ptr<ParseBudget> budget_;
  size_t read_size_;
  // The bytes of the tokenizer's last read and where they lie (qpdf reads
  // tokens from them until it reads there again), and the position of the
  // last tell not yet followed by a seek.
  std::string held_;
  qpdf_offset_t held_at_ = 0;
  qpdf_offset_t told_ = -1;
  // Tokens after the last end of line found that are not charged.
  int line_tokens_ = 0;
  // Whether that read filled this input's own buffer (not that of an input
  // qpdf wrapped around it, for a file with bytes before its header).
  bool own_buffer_ = false;
  // The counter goes on where it stopped when the tokenizer does.
  ObjectTokenCounter counter_;
  qpdf_offset_t counted_to_ = -1;
};

// An object stream's /N and /First, or false.
bool object_stream_layout(QPDFObjectHandle stream, long long& count, long long& first) {
  if (!stream.isStream()) return false;
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle n = dict.getKey("/N");
  QPDFObjectHandle f = dict.getKey("/First");
  if (!n.isInteger() || !f.isInteger()) return false;
  count = n.getIntValue();
  first = f.getIntValue();
  return count >= 0 && first >= 0;
}

// Reads an integer token of the object stream's header at `at`.
bool header_integer(std::string_view data, size_t& at, long long& value) {
  while (at < data.size() && pdf_white_space(data[at])) ++at;
  const size_t start = at;
  bool negative = false;
  if (at < data.size() && (data[at] == '-' || data[at] == '+')) negative = data[at++] == '-';
  value = 0;
  while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
    if (value < (1ll << 40)) value = value * 10 + (data[at] - '0');
    ++at;
  }
  if (negative) value = -value;
  return at > start;
}

// Charges one object stream as qpdf resolves it: its header's pairs, and
// for each object whose cross-reference entry names this stream, the
// objects at its offset (the last pair of an object number counts).
bool charge_object_stream(int number, QPDFObjectHandle stream, const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                          ParseBudget& budget) {
  long long count = 0, first = 0;
  if (!object_stream_layout(stream, count, first)) return !budget.spent();
  std::string data;
  const StreamRead read = read_stream(stream, qpdf_dl_specialized, data);
  if (read == StreamRead::over_cap || read == StreamRead::out_of_memory) {
    budget.charge(budget.cap() + 1);
    return false;
  }
  if (read != StreamRead::ok) return !budget.spent();
  std::map<long long, long long> offsets;
  size_t at = 0;
  long long pairs = 0;
  for (; pairs < count; ++pairs) {
    long long object = 0, offset = 0;
    if (!header_integer(data, at, object) || !header_integer(data, at, offset)) break;
    offsets[object] = offset;
    if (!budget.charge(2)) return false;
  }
  std::map<long long, uint64_t> objects_by_offset;
  for (const auto& [object, offset] : offsets) {
    if (object <= 0 || object > INT32_MAX) continue;
    const auto entry = xref.find(QPDFObjGen(static_cast<int>(object), 0));
    if (entry == xref.end() || entry->second.getType() != 2 || entry->second.getObjStreamNumber() != number)
      continue;
    const long long start = first + offset;
    if (start < 0 || static_cast<unsigned long long>(start) >= data.size()) continue;
    auto known = objects_by_offset.find(start);
    if (known == objects_by_offset.end()) {
      const uint64_t left = budget.cap() - std::min(budget.cap(), budget.charged());
      known = objects_by_offset.emplace(start, objects_at(data, static_cast<size_t>(start), left + 1)).first;
    }
    if (!budget.charge(known->second)) return false;
  }
  return true;
}

// The references ("n g R") an object written at `offset` of the file
// holds, read from its bytes up to its `stream` or `endobj` keyword without
// qpdf; `stream` says which. False when the object does not end within
// kMaxRawObject bytes.
constexpr size_t kMaxRawObject = 64 << 10;
bool raw_references(BudgetInput& input, uint64_t offset, std::vector<QPDFObjGen>& out, size_t& scanned,
                    bool& stream) {
  std::string bytes(kMaxRawObject, '\0');
  bytes.resize(input.peek(offset, bytes.data(), bytes.size()));
  scanned = bytes.size();
  // The last two words, to see "n g" before an R; the "n g obj" opening
  // is read as words too and ends before the first R can follow it.
  std::string word, previous, before;
  size_t string_depth = 0;
  bool escape = false, comment = false, hex = false, in_word = false;
  const auto is_integer = [](const std::string& w) {
    return !w.empty() && w.size() < 11 && w.find_first_not_of("0123456789") == std::string::npos;
  };
  const auto end_word = [&]() -> bool {
    if (!in_word) return false;
    in_word = false;
    if (word == "stream" || word == "endobj") {
      stream = word == "stream";
      return true;
    }
    if (word == "R" && is_integer(previous) && is_integer(before))
      out.emplace_back(std::stoi(before), std::stoi(previous));
    before = std::move(previous);
    previous = std::move(word);
    word.clear();
    return false;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (comment) {
      comment = c != '\r' && c != '\n';
      continue;
    }
    if (string_depth > 0) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '(')
        ++string_depth;
      else if (c == ')')
        --string_depth;
      continue;
    }
    if (hex) {
      hex = c != '>';
      continue;
    }
    const bool white = pdf_white_space(c);
    const bool delimiter = pdf_delimiter(c);
    if (white || delimiter) {
      if (end_word()) return true;
      if (delimiter) {
        // A delimiter parts words: "7 0 R/Filter" is a reference too.
        previous.clear();
        before.clear();
      }
      if (c == '%') comment = true;
      if (c == '(') string_depth = 1;
      if (c == '<') {
        if (i + 1 < bytes.size() && bytes[i + 1] == '<')
          ++i;
        else
          hex = true;
      }
      if (c == '/') {
        // A name is a word of its own, never part of a reference.
        while (i + 1 < bytes.size() && !pdf_white_space(bytes[i + 1]) && !pdf_delimiter(bytes[i + 1])) ++i;
      }
      continue;
    }
    in_word = true;
    word += c;
    if (word.size() > 64) word.resize(64);
  }
  return end_word();
}

// Makes sure that reading the object `og` with qpdf parses no object of
// an object stream not charged yet: qpdf resolves the references of a
// stream's dictionary (its /Length, /Filter, /DecodeParms) while it reads
// the stream, and an object stream's /N and /First are read here, so each
// object stream the references of a stream lead into is charged first,
// and the streams written in the file that they lead to are looked at in
// the same way (reading an object that is not a stream resolves nothing).
// False when the budget is spent, an object cannot be read from its bytes
// or the references go deeper than kMaxReferenceDepth.
constexpr int kMaxReferenceDepth = 32;
bool charge_object_stream_at(int number, QPDF& qpdf, BudgetInput& input,
                             const std::map<QPDFObjGen, QPDFXRefEntry>& xref, ParseBudget& budget,
                             std::set<int>& charged, std::set<QPDFObjGen>& seen, int depth);

bool prepare_object(QPDFObjGen og, QPDF& qpdf, BudgetInput& input, const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                    ParseBudget& budget, std::set<int>& charged, std::set<QPDFObjGen>& seen, int depth) {
  if (depth > kMaxReferenceDepth) return budget.charge(budget.cap() + 1);
  if (!seen.insert(og).second) return !budget.spent();
  const auto entry = xref.find(og);
  if (entry == xref.end()) return !budget.spent();
  if (entry->second.getType() == 2)
    return charge_object_stream_at(entry->second.getObjStreamNumber(), qpdf, input, xref, budget, charged, seen,
                                   depth + 1);
  if (entry->second.getType() != 1) return !budget.spent();
  std::vector<QPDFObjGen> references;
  size_t scanned = 0;
  bool stream = false;
  const bool ended =
      raw_references(input, static_cast<uint64_t>(entry->second.getOffset()), references, scanned, stream);
  // The look costs its bytes, as the objects qpdf reads cost theirs.
  if (!budget.charge(scanned / 64 + 1)) return false;
  if (!ended) return budget.charge(budget.cap() + 1);
  if (!stream) return true;
  for (const QPDFObjGen& reference : references)
    if (!prepare_object(reference, qpdf, input, xref, budget, charged, seen, depth + 1)) return false;
  return true;
}

bool charge_object_stream_at(int number, QPDF& qpdf, BudgetInput& input,
                             const std::map<QPDFObjGen, QPDFXRefEntry>& xref, ParseBudget& budget,
                             std::set<int>& charged, std::set<QPDFObjGen>& seen, int depth) {
  if (charged.count(number)) return !budget.spent();
  // An object stream is itself written in the file; one named inside
  // another object stream is not one qpdf takes, and is not read here.
  const auto entry = xref.find(QPDFObjGen(number, 0));
  if (entry == xref.end() || entry->second.getType() != 1) return !budget.spent();
  if (!prepare_object(QPDFObjGen(number, 0), qpdf, input, xref, budget, charged, seen, depth)) return false;
  charged.insert(number);
  return charge_object_stream(number, qpdf.getObjectByID(number, 0), xref, budget);
}

}  // namespace

std::shared_ptr<InputSource> budget_file_input(const std::string& name, UniqueFd file, uint64_t size,
                                               std::shared_ptr<ParseBudget> budget) {
  return std::make_shared<BudgetInput>(name, InputBytes(std::move(file), size), std::move(budget));
}

std::shared_ptr<InputSource> budget_bytes_input(const std::string& name, const std::string& bytes,
                                                std::shared_ptr<ParseBudget> budget) {
  return std::make_shared<BudgetInput>(name, InputBytes(std::string_view(bytes)), std::move(budget));
}

bool charge_object_streams(QPDF& qpdf, InputSource& input, ParseBudget& budget) {
  auto* ours = dynamic_cast<BudgetInput*>(&input);
  if (!ours) throw std::logic_error("object streams are charged through a budget input");
  const std::map<QPDFObjGen, QPDFXRefEntry> xref = qpdf.getXRefTable();
  std::set<int> streams;
  for (const auto& [og, entry] : xref)
    if (entry.getType() == 2) streams.insert(entry.getObjStreamNumber());
  std::set<int> charged;
  std::set<QPDFObjGen> seen;
  for (const int number : streams) {
    if (budget.spent()) return false;
    if (!charge_object_stream_at(number, qpdf, *ours, xref, budget, charged, seen, 0)) return false;
  }
  return !budget.spent();
}

}  // namespace vx::pdf::detail
