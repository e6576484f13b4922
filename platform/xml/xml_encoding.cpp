/*
 * Checks and converts the raw bytes of XML documents. On the way in, first_invalid_sequence finds
 * the first ill-formed spot in a given Unicode form, and declared_foreign_encoding extracts an
 * encoding name that foreign_encoding_to_utf8 can hand to ICU. On the way out, utf8_xml_to_latin1
 * narrows UTF-8 text to single bytes. The functions share no state; failures come back as an
 * offset, an empty name, or false with a message.
 */
#include "platform/xml/xml_encoding.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The start of the name decides, whatever its case: "UTF-16LE" becomes "utf-16le" and matches. The
// parameter is a copy, so lowering it leaves the caller's spelling intact.
bool read_by_parser(std::string name) {
  for (char& c : name) c = ascii_lower(c);
  return name.starts_with("utf") || name.starts_with("ucs") || name.starts_with("iso-10646");
}

// The length of the well-formed UTF-8 sequence at s[i] (Unicode table
// 3-7: no overlong form, no surrogate, nothing beyond U+10FFFF); 0 when
// there is none.
size_t utf8_sequence_length(const unsigned char* s, size_t n, size_t i) {
  const unsigned char lead = s[i];
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would encode a value under U+0800, which has a shorter form;
    // after ED one above 9F would give a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // The same limits for four bytes: F0 needs at least 90 to reach U+10000, and F4 with more than
    // 8F would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first so that a sequence cut off by the end of the input is refused
  // before s[i + 1] is read.
  if (n - i < length || s[i + 1] < low || s[i + 1] > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
  return length;
}

size_t first_invalid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII 32 bytes, then eight bytes at a time.
    while (n - i >= 32) {
      // Copying with memcpy allows reading at an unaligned offset.
      uint64_t blocks[4];
      std::memcpy(blocks, s + i, sizeof blocks);
      // A byte outside ASCII has its top bit set, so one test on the combined words covers all 32
      // bytes. The smaller steps below then close in on the byte that stopped the run.
      if ((blocks[0] | blocks[1] | blocks[2] | blocks[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (n - i >= 8) {
      uint64_t block;
      std::memcpy(&block, s + i, 8);
      if (block & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t length = utf8_sequence_length(s, n, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Assembles a unit from its most significant byte down, independent of the machine's own byte
// order. The little-endian bytes 3C 00 are read as s[1], then s[0], giving 0x003C.
uint32_t unit_at(const unsigned char* s, size_t size, bool big_endian) {
  uint32_t value = 0;
  for (size_t k = 0; k < size; ++k) value |= uint32_t{s[big_endian ? k : size - 1 - k]} << (8 * (size - 1 - k));
  return value;
}

size_t first_invalid_utf16(std::string_view bytes, bool big_endian) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; i += 2) {
    // A single byte left at the end cannot form a unit; its own offset is reported.
    if (n - i < 2) return i;
    const uint32_t unit = unit_at(s + i, 2, big_endian);
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    // Either a trailing surrogate without a leading one before it, or a leading one with no room
    // for its partner.
    if (unit > 0xDBFF || n - i < 4) return i;
    const uint32_t trail = unit_at(s + i + 2, 2, big_endian);
    if (trail < 0xDC00 || trail > 0xDFFF) return i;
    // Skips the second half of a valid pair; with the loop's own step, D83D DE00 advances four
    // bytes.
    i += 2;
  }
  return std::string_view::npos;
}

size_t first_invalid_utf32(std::string_view bytes, bool big_endian) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n; i += 4) {
    if (n - i < 4) return i;
    const uint32_t value = unit_at(s + i, 4, big_endian);
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// The caller names the form; nothing is detected here. The result is a byte offset, or npos when
// the whole input is well-formed, as empty input is. A byte-order mark counts as an ordinary
// character.
size_t first_invalid_sequence(std::string_view bytes, XmlUnicodeForm form) {
  switch (form) {
    case XmlUnicodeForm::utf8: return first_invalid_utf8(bytes);
    case XmlUnicodeForm::utf16le: return first_invalid_utf16(bytes, false);
    case XmlUnicodeForm::utf16be: return first_invalid_utf16(bytes, true);
    case XmlUnicodeForm::utf32le: return first_invalid_utf32(bytes, false);
    case XmlUnicodeForm::utf32be: return first_invalid_utf32(bytes, true);
  }
  return std::string_view::npos;
}

// An empty result means either that no encoding is declared in readable form or that
// read_by_parser accepts the declared one. Otherwise the name comes back with its case as written,
// e.g. windows-1252.
std::string declared_foreign_encoding(std::string_view bytes) {
  // A declaration, if any, stands at the very start; no byte-order mark or
  // multi-byte form reaches this test (they do not begin with "<?xml").
  if (!bytes.starts_with("<?xml")) return {};
  // Limits the search to the declaration, so that the word "encoding" in the document's content is
  // not taken for it.
  std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  auto skip_blanks = [&] {
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                       declaration[at] == '\r' || declaration[at] == '\n'))
      ++at;
  };
  skip_blanks();
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  skip_blanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  // The closing quote must be of the same kind as the opening one.
  char quote = declaration[at++];
  size_t end = declaration.find(quote, at);
  if (end == std::string_view::npos) return {};
  std::string name(declaration.substr(at, end - at));
  return read_by_parser(name) ? std::string() : name;
}

bool foreign_encoding_to_utf8(std::string_view bytes, const std::string& encoding, std::string& utf8,
                              std::string& error) {
  // Keeps the buffer size below within 32 bits: at the limit of 1073741823 bytes, twice that plus
  // one is exactly 2147483647 units.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
    error = "document too large to convert from \"" + encoding + "\"";
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status) || !converter) {
    error = "unknown encoding \"" + encoding + "\"";
    return false;
  }
  // By default ICU puts a substitute character in place of bad bytes and goes on; the stop
  // callback turns them into a failure that can be reported.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string text(bytes.size() * 2 + 1, u'\0');
  status = U_ZERO_ERROR;
  const char* source = bytes.data();
  UChar* target = text.data();
  // The call moves source and target forward as it works. The flush argument true marks the input
  // as complete, so a character cut off at the end counts as an error.
  ucnv_toUnicode(converter.get(), &target, target + text.size(), &source, bytes.data() + bytes.size(), nullptr, true,
                 &status);
  if (U_FAILURE(status)) {
    // The source stands after the bytes that stopped the conversion.
    char invalid[32];
    // Holds the buffer's capacity going in and the number of offending bytes coming out.
    int8_t invalid_length = sizeof invalid;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(converter.get(), invalid, &invalid_length, &ignored);
    // With source 12 bytes in and 2 invalid bytes, the reported offset is 10.
    const ptrdiff_t at = (source - bytes.data()) - (U_SUCCESS(ignored) ? invalid_length : 0);
    error = "bytes not valid in the encoding \"" + encoding + "\" at offset " + std::to_string(at < 0 ? 0 : at);
    return false;
  }
  text.resize(static_cast<size_t>(target - text.data()));
  // The output is assigned only here, so a failed conversion leaves the caller's utf8 unchanged.
  utf8 = utf16_to_utf8(text);
  return true;
}

// Expects well-formed UTF-8, since the lead byte alone decides how many bytes are taken. ASCII
// passes through unchanged, including an encoding declaration.
std::string utf8_xml_to_latin1(std::string_view utf8) {
  static constexpr std::string_view kCdataOpen = "<![CDATA[";
  static constexpr std::string_view kCdataClose = "]]>";
  std::string out;
  out.reserve(utf8.size());
  bool in_cdata = false;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      // Section state matters because character references are not recognised inside CDATA. An
      // opening marker within a section is plain text and is therefore not looked for there.
      if (!in_cdata && utf8.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
        in_cdata = true;
        out += kCdataOpen;
        i += kCdataOpen.size();
        continue;
      }
      if (in_cdata && utf8.compare(i, kCdataClose.size(), kCdataClose) == 0) {
        in_cdata = false;
        out += kCdataClose;
        i += kCdataClose.size();
        continue;
      }
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // Keeps the payload bits of the lead byte. For C3 BC that is 3, and the loop makes it 3 * 64 +
    // 60 = 252, written as the single byte FC.
    uint32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Latin-1 gives the code points up to U+00FF the byte of the same value.
    if (code <= 0xFF) {
      out += static_cast<char>(code);
      continue;
    }
    const std::string reference = "&#" + std::to_string(code) + ";";
    // Within a section the reference has to stand outside: the section is closed, the reference
    // written (8364 for the euro sign) and a new section opened, so in_cdata stays true.
    out += in_cdata ? std::string(kCdataClose) + reference + std::string(kCdataOpen) : reference;
  }
  return out;
}

}  // namespace vx
