#include "platform/xml/xml_name_chars.h"

#include <array>
#include <cstdint>

namespace vx {
namespace {

constexpr bool is_name_start_char(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool is_name_char(uint32_t c) {
  return is_name_start_char(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The character at i of valid UTF-8 and its length in bytes.
uint32_t decode_utf8(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&text](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
  const uint32_t lead = byte(i);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (i + length > text.size()) {
    length = text.size() - i;
    return 0;  // no name character
  }
  uint32_t c = lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) c = c << 6 | (byte(i + k) & 0x3F);
  return c;
}

// ASCII characters by a table: bit 1 may begin a name, bit 2 may follow
// in one. Almost every name is ASCII and is checked without a decode.
constexpr uint8_t kAsciiStart = 1, kAsciiFollow = 2;
constexpr auto kAsciiNameChars = [] {
  std::array<uint8_t, 128> table{};
  for (uint32_t c = 0; c < 128; ++c)
    table[c] = static_cast<uint8_t>((is_name_start_char(c) ? kAsciiStart : 0) | (is_name_char(c) ? kAsciiFollow : 0));
  return table;
}();

}  // namespace

size_t invalid_name_char(std::string_view name, bool utf8) {
  if (name.empty()) return 0;
  size_t ascii = 0;
  for (uint8_t needed = kAsciiStart; ascii < name.size(); ++ascii, needed = kAsciiFollow) {
    const auto c = static_cast<unsigned char>(name[ascii]);
    if (c >= 0x80) break;
    if (!(kAsciiNameChars[c] & needed)) return ascii;
  }
  for (size_t i = ascii, length = 1; i < name.size(); i += length) {
    const uint32_t c = utf8 ? decode_utf8(name, i, length) : static_cast<unsigned char>(name[i]);
    if (!(i == 0 ? is_name_start_char(c) : is_name_char(c))) return i;
  }
  return std::string_view::npos;
}

}  // namespace vx
