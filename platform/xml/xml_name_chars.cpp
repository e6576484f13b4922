#include "platform/xml/xml_name_chars.h"

#include <cstdint>

namespace vx {
namespace {

bool is_name_start_char(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(uint32_t c) {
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

}  // namespace

size_t invalid_name_char(std::string_view name, bool utf8) {
  if (name.empty()) return 0;
  for (size_t i = 0, length = 1; i < name.size(); i += length) {
    const uint32_t c = utf8 ? decode_utf8(name, i, length) : static_cast<unsigned char>(name[i]);
    if (!(i == 0 ? is_name_start_char(c) : is_name_char(c))) return i;
  }
  return std::string_view::npos;
}

}  // namespace vx
