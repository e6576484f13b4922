#include "platform/xml/xml_well_formed.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/xml/xml_name_chars.h"

namespace vx {
namespace {

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The Char production of XML 1.0.
bool is_xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string code_point_text(uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The bytes a scan for the end of plain text stops at: markup, references,
// a possible "]]>", control characters and the lead byte of U+FFFE and
// U+FFFF in UTF-8.
using ByteSet = std::array<bool, 256>;

ByteSet text_stops(bool utf8) {
  ByteSet stops{};
  for (int b = 0; b < 0x20; ++b) stops[b] = !is_xml_blank(static_cast<char>(b));
  stops['<'] = stops['&'] = stops[']'] = true;
  if (utf8) stops[0xEF] = true;
  return stops;
}

// Sixteen bytes at a time: long plain texts (Base64 files, indented
// markup) are most of an invoice, so the scans test a block of bytes at
// once and go to the first byte that needs a look (GCC vector extensions,
// SSE2 on x86-64, NEON on ARM).
using Block = unsigned char __attribute__((vector_size(16)));
using Marks = signed char __attribute__((vector_size(16)));  // what comparing blocks gives: 0 or -1 per byte
constexpr size_t kBlockBytes = sizeof(Block);
static_assert(std::endian::native == std::endian::little, "first_marked reads the lanes in little-endian order");

Block load_block(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

// The index of the first marked byte, or kBlockBytes for none; without a
// branch on where the mark is (the scans stop at unforeseeable places).
size_t first_marked(Marks marks) {
#if defined(__SSE2__)
  // One bit per byte; bit 16 set ends the count at kBlockBytes.
  using Bytes = char __attribute__((vector_size(16)));
  const unsigned bits =
      static_cast<unsigned>(__builtin_ia32_pmovmskb128(std::bit_cast<Bytes>(marks))) | (1u << kBlockBytes);
  return static_cast<size_t>(std::countr_zero(bits));
#else
  uint64_t low, high;
  std::memcpy(&low, &marks, 8);
  std::memcpy(&high, reinterpret_cast<const char*>(&marks) + 8, 8);
  const int in_low = std::countr_zero(low), in_high = std::countr_zero(high);  // 64 for none
  return static_cast<size_t>(low != 0 ? in_low : 64 + in_high) / 8;
#endif
}

// The end of the blanks from i on in text[0, size). Blanks are below "!":
// most bytes leave at the first test.
inline __attribute__((always_inline)) size_t blanks_end(const char* text, size_t size, size_t i) {
  // Mostly one space between attributes, or none.
  if (i + 1 < size && text[i] == ' ' && static_cast<unsigned char>(text[i + 1]) > ' ') return i + 1;
  while (i < size && static_cast<unsigned char>(text[i]) <= ' ' && is_xml_blank(text[i])) ++i;
  return i;
}

bool is_ascii_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// The end of the ASCII name characters (letters, digits, "_", ":", "-",
// ".") from i on in text[0, size): a block at a time, since almost every
// element and attribute name is made of them.
inline __attribute__((always_inline)) size_t ascii_name_end(const char* text, size_t size, size_t i) {
  // Compared as signed bytes (what SSE2 compares): bytes from 0x80 on are
  // below every name character. "-", ".", the digits and ":" are the
  // range 0x2D-0x3A less "/".
  // A range is one comparison once moved (wrapping, unsigned) to the
  // bottom of the signed bytes.
  const auto in_range = [](Block b, unsigned char first, unsigned char count) {
    return std::bit_cast<Marks>(Block(b + static_cast<unsigned char>(0x80 - first))) <
           static_cast<signed char>(-128 + count);
  };
  const auto others = [&in_range](Block b) {
    const Marks s = std::bit_cast<Marks>(b);
    return ~Marks(in_range(b | 0x20, 'a', 26) | (in_range(b, '-', ':' - '-' + 1) & (s != '/')) | (s == '_'));
  };
  for (; i + kBlockBytes <= size; i += kBlockBytes) {
    const size_t run = first_marked(others(load_block(text + i)));
    if (run != kBlockBytes) return i + run;
  }
  for (; i < size; ++i) {
    const char c = text[i];
    if (!(is_ascii_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.')) break;
  }
  return i;
}

// The attribute names of one start tag, to find a repeated one. While
// few, a name whose bit (of its size and first and last byte) no earlier
// name set is new without a comparison; beyond, a hash set.
class TagAttributeNames {
 public:
  void clear() {
    few_count_ = 0;
    bits_ = 0;
    if (!many_.empty()) many_.clear();
  }
  // False when the tag already has an attribute of that name (not empty).
  bool add(std::string_view name) {
    if (few_count_ < kFew) {
      const uint64_t bit = uint64_t{1} << ((name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 +
                                            static_cast<unsigned char>(name.back())) &
                                           63);
      bool repeated = false;
      if (bits_ & bit)
        for (size_t k = 0; k < few_count_ && !repeated; ++k) repeated = few(k) == name;
      bits_ |= bit;
      // Kept as two words each: a name is mostly in two registers here, and
      // a whole view stored from them and then loaded as one would wait.
      few_data_[few_count_] = name.data();
      few_size_[few_count_] = name.size();
      ++few_count_;
      return !repeated;
    }
    if (many_.empty())
      for (size_t k = 0; k < kFew; ++k) many_.insert(few(k));
    return many_.insert(name).second;
  }

 private:
  static constexpr size_t kFew = 16;
  std::string_view few(size_t k) const { return {few_data_[k], few_size_[k]}; }
  std::array<const char*, kFew> few_data_;
  std::array<size_t, kFew> few_size_;
  size_t few_count_ = 0;
  uint64_t bits_ = 0;
  std::unordered_set<std::string_view> many_;
};

class WellFormedScan {
 public:
  WellFormedScan(std::string_view text, XmlReadAs read_as)
      : text_(text), utf8_(read_as != XmlReadAs::single_byte), read_as_(read_as) {}

  bool run(std::string& error) {
    const bool ok = check_characters() && check_markup();
    if (!ok) error = error_;
    return ok;
  }

 private:
  bool fail(const std::string& what, size_t at) {
    error_ = what + " at offset " + std::to_string(at);
    return false;
  }

  bool starts_with(size_t at, std::string_view what) const { return text_.substr(at, what.size()) == what; }

  // The first offset from i on whose byte is in stops (the size of the
  // text for none); marks_of marks the same bytes of a block. Names, tags
  // and values are mostly a block or two long: the blocks go first.
  template <class MarksOf>
  size_t skip_to(size_t i, const ByteSet& stops, MarksOf marks_of) const {
    while (i + kBlockBytes <= text_.size()) {
      const size_t skipped = first_marked(marks_of(load_block(text_.data() + i)));
      if (skipped != kBlockBytes) return i + skipped;
      i += kBlockBytes;
    }
    while (i < text_.size() && !stops[static_cast<unsigned char>(text_[i])]) ++i;
    return i;
  }

  // Every character of the text is one of the Char production; the UTF-8 is
  // known to be valid, so only control characters and U+FFFE / U+FFFF need
  // a look.
  bool check_characters() {
    static const ByteSet kUtf8 = [] {
      ByteSet s = text_stops(true);
      s['<'] = s['&'] = s[']'] = false;
      return s;
    }();
    static const ByteSet kSingle = [] {
      ByteSet s = text_stops(false);
      s['<'] = s['&'] = s[']'] = false;
      return s;
    }();
    const ByteSet& stops = utf8_ ? kUtf8 : kSingle;
    // What the table stops at: controls other than the blanks, and 0xEF in
    // UTF-8 (none of them in most documents, so four blocks are tested at
    // once).
    const auto marks_of = [utf8 = utf8_](const char* at) {
      const Block b = load_block(at);
      Marks marks = (b < 0x20) & (b != '\t') & (b != '\n') & (b != '\r');
      if (utf8) marks |= b == 0xEF;
      return marks;
    };
    // First a coarser test of four blocks: no byte below 0x20 at all (and
    // no 0xEF in UTF-8), as in markup without line breaks.
    const auto coarse = [utf8 = utf8_](const char* at) {
      const auto lower = [](Block a, Block b) { return a < b ? a : b; };
      const Block lowest = lower(lower(load_block(at), load_block(at + kBlockBytes)),
                                 lower(load_block(at + 2 * kBlockBytes), load_block(at + 3 * kBlockBytes)));
      Marks marks = lowest < 0x20;
      if (utf8)
        marks |= (load_block(at) == 0xEF) | (load_block(at + kBlockBytes) == 0xEF) |
                 (load_block(at + 2 * kBlockBytes) == 0xEF) | (load_block(at + 3 * kBlockBytes) == 0xEF);
      return marks;
    };
    for (size_t i = 0; i < text_.size(); ++i) {
      while (i + 4 * kBlockBytes <= text_.size()) {
        const char* at = text_.data() + i;
        if (first_marked(coarse(at)) != kBlockBytes &&
            first_marked(marks_of(at) | marks_of(at + kBlockBytes) | marks_of(at + 2 * kBlockBytes) |
                         marks_of(at + 3 * kBlockBytes)) != kBlockBytes)
          break;
        i += 4 * kBlockBytes;
      }
      if (i >= text_.size()) break;
      if (i + kBlockBytes <= text_.size()) {
        const size_t skipped = first_marked(marks_of(text_.data() + i));
        i += skipped;
        if (skipped == kBlockBytes) {
          --i;  // the loop's step goes on from the next block
          continue;
        }
      }
      const auto b = static_cast<unsigned char>(text_[i]);
      if (!stops[b]) continue;
      if (b < 0x20) return fail("character " + code_point_text(b) + " is not allowed", i);
      // 0xEF in UTF-8: U+FFFE and U+FFFF are EF BF BE and EF BF BF.
      if (i + 2 < text_.size() && static_cast<unsigned char>(text_[i + 1]) == 0xBF &&
          (static_cast<unsigned char>(text_[i + 2]) & 0xFE) == 0xBE)
        return fail(
            "character " + code_point_text(0xFFFE + (static_cast<unsigned char>(text_[i + 2]) & 1)) + " is not allowed",
            i);
    }
    return true;
  }

  bool check_markup() {
    // A UTF-8 byte-order mark (or the U+FEFF a UTF-16 one became) goes
    // before the declaration.
    start_ = utf8_ && starts_with(0, "\xEF\xBB\xBF") ? 3 : 0;
    size_t at = start_;
    while (at < text_.size()) {
      if (text_[at] != '<') {
        if (!check_text(at)) return false;
        continue;
      }
      bool ok;
      const char kind = at + 1 < text_.size() ? text_[at + 1] : '\0';
      if (kind == '?')
        ok = check_processing_instruction(at);
      else if (kind == '/')
        ok = check_end_tag(at);
      else if (kind != '!')
        ok = check_start_tag(at);
      else if (starts_with(at, "<!--"))
        ok = check_comment(at);
      else if (starts_with(at, "<![CDATA["))
        ok = check_cdata(at);
      else
        ok = fail("markup declarations are not allowed", at);
      if (!ok) return false;
    }
    return true;
  }

  // Text up to the next "<": references and no "]]>".
  bool check_text(size_t& at) {
    static constexpr ByteSet kStops = [] {
      ByteSet s{};
      s['<'] = s['&'] = s[']'] = true;
      return s;
    }();
    const auto stops = [](Block b) { return Marks((b == '<') | (b == '&') | (b == ']')); };
    size_t i = at;  // kept in a register, not in at, while scanning
    while (i < text_.size()) {
      // Most texts (the blanks between tags, codes, amounts) end in their
      // first block; longer ones (Base64 files) go four blocks at a time.
      if (i + kBlockBytes <= text_.size()) {
        const size_t skipped = first_marked(stops(load_block(text_.data() + i)));
        i += skipped;
        if (skipped == kBlockBytes) {
          while (i + 4 * kBlockBytes <= text_.size()) {
            const char* block = text_.data() + i;
            if (first_marked(stops(load_block(block)) | stops(load_block(block + kBlockBytes)) |
                             stops(load_block(block + 2 * kBlockBytes)) |
                             stops(load_block(block + 3 * kBlockBytes))) != kBlockBytes)
              break;
            i += 4 * kBlockBytes;
          }
          i = skip_to(i, kStops, stops);
          if (i >= text_.size()) break;
        }
      }
      const char c = text_[i];
      if (!kStops[static_cast<unsigned char>(c)]) {
        ++i;
      } else if (c == '<') {
        at = i;
        return true;
      } else if (c == '&') {
        if (depth_ == 0) return fail("references are not allowed outside the document element", i);
        if (!check_reference(i)) return false;
      } else if (starts_with(i, "]]>")) {
        return fail("\"]]>\" is not allowed in text", i);
      } else {
        ++i;
      }
    }
    at = i;
    return true;
  }

  // A reference at at ("&..."): a character of the Char production, or
  // one of the five predefined entities. Moves at past its ";".
  bool check_reference(size_t& at) {
    const size_t begin = at;
    size_t i = at + 1;
    if (i < text_.size() && text_[i] == '#') {
      ++i;
      const bool hex = i < text_.size() && text_[i] == 'x';
      if (hex) ++i;
      const size_t digits = i;
      uint32_t value = 0;
      for (; i < text_.size(); ++i) {
        const char c = text_[i];
        int digit;
        if (c >= '0' && c <= '9')
          digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
          digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
          digit = c - 'A' + 10;
        else
          break;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        if (value > 0x10FFFF) value = 0x110000;  // stays out of range, never wraps
      }
      if (i == digits || i >= text_.size() || text_[i] != ';') return fail("malformed character reference", begin);
      if (!is_xml_char(value))
        return fail("character reference to a character that is not allowed (" +
                        (value > 0x10FFFF ? std::string("beyond U+10FFFF") : code_point_text(value)) + ")",
                    begin);
      at = i + 1;
      return true;
    }
    // A name runs to the ";"; what cannot be part of one ends the search.
    for (; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == ';' || is_xml_blank(c) || c == '<' || c == '&' || c == '"' || c == '\'' || c == '>') break;
    }
    if (i >= text_.size() || text_[i] != ';' || i == begin + 1) return fail("\"&\" that begins no reference", begin);
    const std::string_view name = text_.substr(begin + 1, i - begin - 1);
    if (name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot")
      return fail("undeclared entity \"" + std::string(name) + "\"", begin);
    at = i + 1;
    return true;
  }

  // "<?target ...?>"; the target "xml" (in any case) only for the
  // declaration at the start.
  bool check_processing_instruction(size_t& at) {
    const size_t end = text_.find("?>", at + 2);
    if (end == std::string_view::npos) return fail("processing instruction without its end", at);
    size_t name_end = at + 2;
    while (name_end < end && !is_xml_blank(text_[name_end])) ++name_end;
    const std::string_view target = text_.substr(at + 2, name_end - at - 2);
    const bool xml =
        target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l';
    if (xml && (at != start_ || target != "xml"))
      return fail("the XML declaration is allowed only at the start of the document", at);
    if (xml) {
      std::string what;
      size_t where = at;
      if (!check_xml_declaration(text_, at, end, read_as_, what, where)) return fail(what, where);
    } else if (const size_t bad = invalid_name_char(target, utf8_); bad != std::string_view::npos) {
      return fail("invalid character in a processing instruction target", at + 2 + bad);
    }
    at = end + 2;
    return true;
  }

  bool check_comment(size_t& at) {
    const size_t dashes = text_.find("--", at + 4);
    if (dashes == std::string_view::npos) return fail("comment without its end", at);
    if (dashes + 2 >= text_.size() || text_[dashes + 2] != '>')
      return fail("\"--\" is not allowed in a comment", dashes);
    at = dashes + 3;
    return true;
  }

  bool check_cdata(size_t& at) {
    const size_t end = text_.find("]]>", at + 9);
    if (end == std::string_view::npos) return fail("CDATA section without its end", at);
    at = end + 3;
    return true;
  }

  bool check_end_tag(size_t& at) {
    static constexpr ByteSet kEnd = [] {
      ByteSet s{};
      s['>'] = true;
      return s;
    }();
    const size_t end = skip_to(at + 2, kEnd, [](Block b) { return Marks(b == '>'); });
    if (end >= text_.size()) return fail("end tag without its end", at);
    if (depth_ > 0) --depth_;
    at = end + 1;
    return true;
  }

  void skip_blanks(size_t& i) const { i = blanks_end(text_.data(), text_.size(), i); }

  // The end of the name that begins at i: the first byte in ends (the size
  // of the text for none), as skip_to finds it. plain tells a name of ASCII
  // name characters that begins with a name start character, which needs
  // no further check; others go to invalid_name_char.
  template <class MarksOf>
  size_t name_end(size_t i, const ByteSet& ends, MarksOf marks_of, bool& plain) const {
    const size_t end = ascii_name_end(text_.data(), text_.size(), i);
    if (end < text_.size() && !ends[static_cast<unsigned char>(text_[end])]) {
      plain = false;
      return skip_to(end, ends, marks_of);
    }
    plain = end > i && is_ascii_name_start(text_[i]);
    return end;
  }

  // "<name attribute="value" ...>" or "... />": attribute names once
  // each, values without "<" and with valid references.
  bool check_start_tag(size_t& at) {
    // Bytes that end an element name, and an attribute name besides "=".
    static constexpr ByteSet kNameEnds = [] {
      ByteSet s{};
      s[' '] = s['\t'] = s['\r'] = s['\n'] = s['>'] = s['/'] = true;
      return s;
    }();
    static constexpr ByteSet kAttributeNameEnds = [] {
      ByteSet s = kNameEnds;
      s['='] = true;
      return s;
    }();
    static constexpr ByteSet kValueStops = [] {
      ByteSet s{};
      s['"'] = s['\''] = s['<'] = s['&'] = true;
      return s;
    }();
    const auto name_ends = [](Block b) {
      return Marks((b == ' ') | (b == '\t') | (b == '\r') | (b == '\n') | (b == '>') | (b == '/'));
    };
    const size_t begin = at;
    bool plain = false;
    size_t i = at + 1;
    if (const size_t repeated = repeated_name(kElementPlace, i, kNameEnds); repeated != 0) {
      i += repeated;
      plain = true;
    } else {
      i = name_end(i, kNameEnds, name_ends, plain);
      remember_name(kElementPlace, at + 1, plain ? i - at - 1 : 0);
    }
    if (i == begin + 1) return fail("malformed start tag", begin);
    if (const size_t bad =
            plain ? std::string_view::npos : invalid_name_char(text_.substr(begin + 1, i - begin - 1), utf8_);
        bad != std::string_view::npos)
      return fail("invalid character in an element name", begin + 1 + bad);
    names_.clear();
    for (size_t place = 0;; ++place) {
      skip_blanks(i);
      if (i >= text_.size()) return fail("start tag without its end", begin);
      if (text_[i] == '>') {
        ++depth_;
        at = i + 1;
        return true;
      }
      if (text_[i] == '/' && starts_with(i, "/>")) {
        at = i + 2;
        return true;
      }
      const size_t name_begin = i;
      if (const size_t repeated = place < kKeptNames ? repeated_name(place, i, kEquals) : 0; repeated != 0) {
        i += repeated;
        plain = true;
      } else {
        i = name_end(
            i, kAttributeNameEnds, [&name_ends](Block b) { return Marks(name_ends(b) | (b == '=')); }, plain);
        if (place < kKeptNames) remember_name(place, name_begin, plain ? i - name_begin : 0);
      }
      const std::string_view name(text_.data() + name_begin, i - name_begin);  // i is within the text
      if (i < text_.size() && text_[i] != '=') skip_blanks(i);
      if (name.empty() || i >= text_.size() || text_[i] != '=') return fail("malformed attribute", name_begin);
      if (const size_t bad = plain ? std::string_view::npos : invalid_name_char(name, utf8_);
          bad != std::string_view::npos)
        return fail("invalid character in an attribute name", name_begin + bad);
      ++i;
      if (i < text_.size() && text_[i] != '"') skip_blanks(i);
      if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) return fail("malformed attribute", name_begin);
      const char quote = text_[i++];
      // Both quotes stop the scan; the other one is passed over below.
      const auto value_stops = [](Block b) { return Marks((b == '"') | (b == '\'') | (b == '<') | (b == '&')); };
      for (i = skip_to(i, kValueStops, value_stops); i < text_.size() && text_[i] != quote;
           i = skip_to(i, kValueStops, value_stops)) {
        if (text_[i] == '<') return fail("\"<\" is not allowed in an attribute value", i);
        if (text_[i] == '&') {
          if (!check_reference(i)) return false;
        } else {
          ++i;
        }
      }
      if (i >= text_.size()) return fail("attribute value without its end", name_begin);
      ++i;
      if (!names_.add(name)) return fail("duplicate attribute \"" + std::string(name) + "\"", name_begin);
    }
  }

  // Start tags mostly repeat the element name and the attribute names of
  // the start tag before (the zones of a page, the lines of an invoice):
  // the plain names of earlier tags are kept by their place (the element
  // name, then the attributes in order), short ones only, and a name at i
  // of the same bytes followed by a byte in ends is the same plain name
  // without a scan. Gives its size, or 0 when it is none.
  size_t repeated_name(size_t place, size_t i, const ByteSet& ends) const {
    const size_t size = kept_name_size_[place];
    const size_t at = kept_name_at_[place];
    if (size == 0 || i + kBlockBytes > text_.size() || at + kBlockBytes > text_.size()) return 0;
    const Marks different =
        std::bit_cast<Marks>(load_block(text_.data() + i)) != std::bit_cast<Marks>(load_block(text_.data() + at));
    return first_marked(different) >= size && ends[static_cast<unsigned char>(text_[i + size])] ? size : 0;
  }
  // Keeps the plain name of size bytes at at for its place (0: none).
  void remember_name(size_t place, size_t at, size_t size) {
    kept_name_at_[place] = at;
    kept_name_size_[place] = size < kBlockBytes ? size : 0;
  }

  // The places of the attribute names kept, then that of the element name.
  static constexpr size_t kKeptNames = 16;
  static constexpr size_t kElementPlace = kKeptNames;
  static constexpr ByteSet kEquals = [] {
    ByteSet s{};
    s['='] = true;
    return s;
  }();
  std::array<size_t, kKeptNames + 1> kept_name_at_{};
  std::array<size_t, kKeptNames + 1> kept_name_size_{};

  std::string_view text_;
  bool utf8_;
  XmlReadAs read_as_;
  size_t start_ = 0;
  // Elements open at the scan's place: 0 before and after the document
  // element.
  size_t depth_ = 0;
  TagAttributeNames names_;
  std::string error_;
};

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool check_well_formed(std::string_view text, XmlReadAs read_as, std::string& error) {
  return WellFormedScan(text, read_as).run(error);
}

std::string xml_unicode_to_utf8(std::string_view bytes, XmlUnicodeForm form) {
  auto byte = [&bytes](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::string out;
  out.reserve(bytes.size());
  switch (form) {
    case XmlUnicodeForm::utf8:
      return std::string(bytes);
    case XmlUnicodeForm::utf16le:
    case XmlUnicodeForm::utf16be: {
      const bool le = form == XmlUnicodeForm::utf16le;
      auto unit = [&](size_t i) { return le ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1); };
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
          c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
          i += 2;
        }
        append_utf8(out, c);
      }
      break;
    }
    case XmlUnicodeForm::utf32le:
    case XmlUnicodeForm::utf32be: {
      const bool le = form == XmlUnicodeForm::utf32le;
      for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        append_utf8(out, le ? byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24
                            : byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3));
      break;
    }
  }
  return out;
}

}  // namespace vx
