// The work of parsing decoded content (see pdf_internal.h): one pass over
// the bytes with the content syntax's tokens, before qpdf's parser builds an
// object for each of them, and the budget of a document's content scans.
#include <algorithm>
#include <string_view>

#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdf_syntax_chars.h"

namespace vx::pdf::detail {

namespace {

// The end of an inline image's data that starts at `from`: the "EI" that
// stands between white space (or the content's end), as qpdf finds it.
size_t limits_inline_image_end(std::string_view content, size_t from) {
  for (size_t at = content.find("EI", from); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    const bool before = at > from && pdf_white_space(static_cast<unsigned char>(content[at - 1]));
    const bool after = at + 2 == content.size() || pdf_white_space(static_cast<unsigned char>(content[at + 2]));
    if (before && after) return at + 2;
  }
  return content.size();
}

}  // namespace

bool content_parse_work(std::string_view content, uint32_t max_depth, uint64_t max_units, uint32_t& depth,
                        ContentWork& work) {
  const size_t n = content.size();
  work = ContentWork{};
  work.bytes = n;
  work.units = kContentReadWork + n / kContentBytesPerUnit;
  if (work.units > max_units) return false;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(content[i]);
    if (pdf_white_space(c)) {
      ++i;
      continue;
    }
    if (c == '%') {
      while (i < n && content[i] != '\n' && content[i] != '\r') ++i;
      continue;
    }
    const size_t start = i;
    if (c == ']' || c == '}' || c == ')') {
      if (c == ']' && depth > 0) --depth;
      ++i;
    } else if (c == '>' && i + 1 < n && content[i + 1] == '>') {
      if (depth > 0) --depth;
      i += 2;
    } else {
      // Every other token is one object: a string, a name, a number, an
      // operator, or the start of an array or a dictionary. qpdf holds an
      // object's enclosing arrays and dictionaries until the outermost is
      // complete, so a nested object costs its depth more.
      work.units += 1 + static_cast<uint64_t>(depth);
      if (work.units > max_units) return false;
      if (c == '[' || (c == '<' && i + 1 < n && content[i + 1] == '<')) {
        if (++depth > max_depth) return false;
        i += c == '[' ? 1 : 2;
      } else if (c == '(') {
        // A literal string: balanced parentheses, a backslash escapes one
        // byte. Its body holds no object.
        int64_t open = 0;
        for (; i < n; ++i) {
          if (content[i] == '\\') {
            ++i;
          } else if (content[i] == '(') {
            ++open;
          } else if (content[i] == ')' && --open == 0) {
            ++i;
            break;
          }
        }
        work.object_bytes += 1;
        continue;
      } else if (c == '<') {
        const size_t close = content.find('>', i);
        i = close == std::string_view::npos ? n : close + 1;
        work.object_bytes += 1;
        continue;
      } else {
        ++i;
        while (i < n && !pdf_white_space(static_cast<unsigned char>(content[i])) &&
               !pdf_delimiter(static_cast<unsigned char>(content[i])))
          ++i;
        // An inline image's data is bytes, not tokens.
        if (content.substr(start, i - start) == "ID") {
          work.object_bytes += i - start;
          i = limits_inline_image_end(content, i + 1);
          continue;
        }
      }
    }
    work.object_bytes += i - start;
  }
  work.object_bytes = std::min<uint64_t>(work.object_bytes, n);
  work.idle_units = (n - work.object_bytes) / kContentBytesPerUnit;
  return true;
}

uint64_t ContentBudget::stored_bytes(QPDFObjectHandle stream) {
  const QPDFObjGen id = stream.getObjGen();
  const auto known = stored_.find(id);
  if (known != stored_.end()) return known->second;
  // Counted, not held.
  CappedSink counter(UINT64_MAX, false);
  try {
    stream.pipeStreamData(&counter, nullptr, 0, qpdf_dl_none, false, false);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // a damaged stream: what was read counts
  }
  stored_.emplace(id, counter.size);
  return counter.size;
}

uint64_t ContentBudget::left(uint64_t earning) const {
  const PdfLimits limits = pdf_limits();
  const uint64_t paid = earned_ > UINT64_MAX - earning ? UINT64_MAX : earned_ + earning;
  const uint64_t total = limits.content_work_floor > UINT64_MAX - paid ? UINT64_MAX : limits.content_work_floor + paid;
  const uint64_t allowed = std::min(total, limits.max_content_work);
  return allowed > spent_ ? allowed - spent_ : 0;
}

uint64_t ContentBudget::room(QPDFObjectHandle stream) {
  if (exceeded_) return 0;
  // A first parse earns at most the per-byte rate of all its stored bytes.
  double earning = 0;
  if (stream.isStream() && !paid_.count(stream.getObjGen()))
    earning = static_cast<double>(pdf_limits().content_work_per_byte) * static_cast<double>(stored_bytes(stream));
  return left(earning >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(earning));
}

bool ContentBudget::charge_parse(QPDFObjectHandle stream, const ContentWork& work) {
  if (exceeded_) return false;
  double earning = 0;
  if (stream.isStream() && !paid_.count(stream.getObjGen()) && work.bytes > 0) {
    // The stored bytes in the share of the bytes that make objects earn
    // the rate; the rest earn what the idle bytes cost, at most the rate.
    const double rate = static_cast<double>(pdf_limits().content_work_per_byte) *
                        static_cast<double>(stored_bytes(stream));
    const double share = static_cast<double>(work.object_bytes) / static_cast<double>(work.bytes);
    earning = rate * share + std::min(static_cast<double>(work.idle_units), rate * (1 - share));
  }
  const uint64_t earned = earning >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(earning);
  if (work.units > left(earned)) {
    exceeded_ = true;
    return false;
  }
  if (stream.isStream()) paid_.insert(stream.getObjGen());
  spent_ += work.units;
  earned_ = earned_ > UINT64_MAX - earned ? UINT64_MAX : earned_ + earned;
  return true;
}

bool ContentBudget::charge(uint64_t units) {
  if (exceeded_ || units > left(0)) {
    exceeded_ = true;
    return false;
  }
  spent_ += units;
  return true;
}

}  // namespace vx::pdf::detail
