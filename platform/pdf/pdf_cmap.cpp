// The CMap of a Type 0 font (see pdf_cmap.h): a small reader of the
// codespace and CID mappings of an embedded CMap stream.
#include "platform/pdf/pdf_cmap.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace vx::pdf::detail {

namespace {

// Turns the bytes of a shown string into flags of the CIDs they select. Construction reads the
// encoding, base CMap first, through a tokenizer that feeds two stores: the codespace ranges,
// which decide how many bytes a code takes, and the runs, which give its CID. Decoding then only
// looks codes up in both. Once the reader has marked a CMap as not known, nothing later in the
// reading takes that back. The limits here bound the memory and time one CMap can cost.
constexpr size_t kMaxCMapBytes = 1u << 20;
// Real CMaps have a few codespace ranges and up to some ten thousand
// mappings.
constexpr size_t kMaxSpaces = 256;
constexpr size_t kMaxMappings = 100'000;
constexpr size_t kCidFlags = 65536;

bool cmap_identity_name(QPDFObjectHandle name) {
  return name.isNameAndEquals("/Identity-H") || name.isNameAndEquals("/Identity-V");
}

// The tokens of a CMap program the reader uses: hex strings (their bytes),
// names, integers and operator words; everything else is skipped.
struct CMapToken {
  enum Kind { hex, name, number, word } kind = word;
  std::string text;  // the bytes of a hex string, the name without "/", the word
  long long value = 0;
};

class CMapTokens {
 public:
  explicit CMapTokens(std::string_view text) : text_(text) {}

  // Fills `token` and moves past it; false at the end of the text. `value` is set for numbers only
  // and otherwise keeps what an earlier token left.
  bool next(CMapToken& token) {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '%') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else if (c == '<' && at_ + 1 < text_.size() && text_[at_ + 1] != '<') {
        token.kind = CMapToken::hex;
        token.text.clear();
        ++at_;
        int nibbles = 0, byte = 0;
        for (; at_ < text_.size() && text_[at_] != '>'; ++at_) {
          const int v = hex_value(text_[at_]);
          // White space between the digits is passed over, so <00 41> reads as <0041>.
          if (v < 0) continue;
          byte = byte * 16 + v;
          if (++nibbles == 2) {
            token.text.push_back(static_cast<char>(byte));
            nibbles = 0;
            byte = 0;
          }
        }
        // An odd last digit counts as if a 0 followed: <123> gives the bytes 12 and 30.
        if (nibbles == 1) token.text.push_back(static_cast<char>(byte * 16));
        ++at_;
        return true;
      } else if (c == '/' || std::isalpha(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                 c == '-') {
        const size_t start = c == '/' ? at_ + 1 : at_;
        at_ = start;
        while (at_ < text_.size() && !delimiter(text_[at_])) ++at_;
        token.text.assign(text_.substr(start, at_ - start));
        if (c == '/') {
          token.kind = CMapToken::name;
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
          token.kind = CMapToken::number;
          token.value = 0;
          // Digits are dropped once the value reaches 2^40, so it cannot overflow, yet it stays
          // above the 32-bit limit that callers clamp to.
          for (char d : token.text)
            if (std::isdigit(static_cast<unsigned char>(d)) && token.value < (1LL << 40))
              token.value = token.value * 10 + (d - '0');
          if (c == '-') token.value = -token.value;
        } else {
          token.kind = CMapToken::word;
        }
        return true;
      } else {
        ++at_;
      }
    }
    return false;
  }

 private:
  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static bool delimiter(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '(' || c == ')' || c == '{' || c == '}' || c == '%';
  }

  std::string_view text_;
  size_t at_ = 0;
};

// A code of one to four bytes as a number.
bool cmap_code(const std::string& bytes, uint32_t& code) {
  // Five bytes or more would not fit the 32-bit code.
  if (bytes.empty() || bytes.size() > 4) return false;
  code = 0;
  for (unsigned char b : bytes) code = (code << 8) | b;
  return true;
}

}  // namespace

CidCMap::CidCMap(QPDFObjectHandle encoding) { read(encoding, 0); }

void CidCMap::read(QPDFObjectHandle encoding, int depth) {
  // Ends a chain of /UseCMap streams that is too long or leads back to itself: depths 0 to 4 are
  // read, a sixth level makes the CMap not known.
  if (depth > 4) {
    known_ = false;
    return;
  }
  if (cmap_identity_name(encoding)) {
    identity_ = true;
    spaces_.push_back({0, 0xFFFF, 2});
    return;
  }
  if (!encoding.isStream()) {
    known_ = false;
    return;
  }
  QPDFObjectHandle base = encoding.getDict().getKey("/UseCMap");
  // The base goes first because map() lets later mappings replace earlier ones, so this stream's
  // own entries win over those of its base.
  if (!base.isNull()) read(base, depth + 1);
  std::string text;
  const StreamRead read = read_stream(encoding, qpdf_dl_specialized, text, nullptr, kMaxCMapBytes);
  // Added before the result is checked, so whatever text a failed read left is counted too.
  bytes_read_ += text.size();
  if (read != StreamRead::ok) {
    known_ = false;
    return;
  }
  read_stream_text(text);
}

void CidCMap::read_stream_text(std::string_view text) {
  CMapTokens tokens(text);
  CMapToken token;
  std::vector<CMapToken> operands;
  while (tokens.next(token)) {
    // Operands stand before their operator in a CMap, so they are held until a word arrives and
    // dropped after it.
    if (token.kind != CMapToken::word) {
      if (operands.size() < 8) operands.push_back(token);
      continue;
    }
    if (token.text == "usecmap") {
      if (!operands.empty() && operands.back().kind == CMapToken::name &&
          (operands.back().text == "Identity-H" || operands.back().text == "Identity-V")) {
        identity_ = true;
        spaces_.push_back({0, 0xFFFF, 2});
      } else {
        known_ = false;
      }
    } else if (token.text == "begincodespacerange" || token.text == "begincidrange" || token.text == "begincidchar") {
      const bool space = token.text == "begincodespacerange", range = token.text == "begincidrange";
      const std::string end = space ? "endcodespacerange" : range ? "endcidrange" : "endcidchar";
      std::vector<CMapToken> entry;
      while (tokens.next(token) && !(token.kind == CMapToken::word && token.text == end)) {
        entry.push_back(token);
        // Codespace ranges and single characters come as two tokens, CID ranges as three. <0020>
        // <007E> 1 maps the codes 0x20 to 0x7E to the CIDs 1 to 95. An entry of the wrong kinds is
        // dropped whole.
        const size_t want = space ? 2 : range ? 3 : 2;
        if (entry.size() < want) continue;
        uint32_t low = 0, high = 0;
        const bool ok = entry[0].kind == CMapToken::hex && cmap_code(entry[0].text, low);
        const int bytes = static_cast<int>(entry[0].text.size());
        if (space && ok && entry[1].kind == CMapToken::hex && cmap_code(entry[1].text, high) &&
            spaces_.size() < kMaxSpaces)
          spaces_.push_back({low, high, bytes});
        if (range && ok && entry[1].kind == CMapToken::hex && cmap_code(entry[1].text, high) &&
            entry[2].kind == CMapToken::number && entry[2].value >= 0)
          map(bytes, low, high, static_cast<uint32_t>(std::min<long long>(entry[2].value, 0xFFFFFFFF)));
        if (!space && !range && ok && entry[1].kind == CMapToken::number && entry[1].value >= 0)
          map(bytes, low, low, static_cast<uint32_t>(std::min<long long>(entry[1].value, 0xFFFFFFFF)));
        entry.clear();
      }
    }
    operands.clear();
  }
  // Without a codespace range, its own or its base's, strings cannot be split into codes.
  if (spaces_.empty()) known_ = false;
}

// Keeps the runs of one code length disjoint, which cid_of() relies on when it looks at a single
// run. Each call adds at most two runs on balance, so the count of calls also bounds the size of
// the maps.
void CidCMap::map(int bytes, uint32_t low, uint32_t high, uint32_t cid) {
  if (bytes < 1 || bytes > 4 || high < low || mapped_ >= kMaxMappings) return;
  ++mapped_;
  std::map<uint32_t, Run>& runs = runs_[bytes - 1];
  // The runs that overlap low..high lose that part: one that starts
  // before keeps its head (and its tail past high), the others their tail.
  auto it = runs.lower_bound(low);
  if (it != runs.begin()) {
    auto before = std::prev(it);
    if (before->second.high >= low) {
      const Run run = before->second;
      // With 10..50 mapped from CID 100, mapping 20..30 leaves 10..19 here and puts 31..50 back
      // from CID 121. low - 1 cannot wrap, as this run starts below low.
      before->second.high = low - 1;
      if (run.high > high) runs[high + 1] = Run{run.high, run.cid + (high + 1 - before->first)};
    }
  }
  it = runs.lower_bound(low);
  while (it != runs.end() && it->first <= high) {
    const uint32_t first = it->first;
    const Run run = it->second;
    it = runs.erase(it);
    if (run.high > high) {
      runs[high + 1] = Run{run.high, run.cid + (high + 1 - first)};
      // The runs are disjoint, so one that reaches past high is the last that can overlap.
      break;
    }
  }
  runs[low] = Run{high, cid};
}

uint32_t CidCMap::cid_of(uint32_t code, int bytes) const {
  const std::map<uint32_t, Run>& runs = runs_[bytes - 1];
  // The only run that can hold the code is the last one starting at or before it, which is the one
  // ahead of upper_bound. `bytes` has to be 1 to 4, as it picks the map.
  auto it = runs.upper_bound(code);
  if (it != runs.begin()) {
    --it;
    if (code <= it->second.high) return it->second.cid + (code - it->first);
  }
  // Identity applies only after the runs, so an embedded mapping overrides it.
  return identity_ && bytes == 2 ? code : 0;
}

void CidCMap::decode(std::string_view bytes, std::vector<bool>& cids) const {
  // Grows the flags but does not clear them, so calls for several strings add up in one vector.
  if (cids.size() < kCidFlags) cids.resize(kCidFlags);
  int shortest = 4;
  for (const Span& s : spaces_) shortest = std::min(shortest, s.bytes);
  size_t at = 0;
  while (at < bytes.size()) {
    uint32_t code = 0;
    int matched = 0;
    // Lengths are tried from one byte up, so the shortest code that fits a codespace range wins.
    for (int n = 1; n <= 4 && at + n <= bytes.size() && !matched; ++n) {
      code = (code << 8) | static_cast<unsigned char>(bytes[at + n - 1]);
      for (const Span& s : spaces_)
        if (s.bytes == n && code >= s.low && code <= s.high) {
          matched = n;
          break;
        }
    }
    if (!matched) {
      cids[0] = true;
      // Skips the shortest code length, which is at least 1, so the loop moves on. With two-byte
      // Identity, the bytes 00 41 05 give CID 65, then CID 0 for the lone 05.
      at += static_cast<size_t>(shortest);
      continue;
    }
    const uint32_t cid = cid_of(code, matched);
    // A CID beyond the 65,536 flags is recorded as CID 0.
    cids[cid < kCidFlags ? cid : 0] = true;
    at += static_cast<size_t>(matched);
  }
}

}  // namespace vx::pdf::detail
