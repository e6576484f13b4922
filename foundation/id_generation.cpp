#include "foundation/id_generation_internal.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace vx {
namespace {

TGUID new_random_guid() {
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += static_cast<size_t>(n);
  }
  TGUID g;
  std::memcpy(&g.D1, bytes, 4);
  std::memcpy(&g.D2, bytes + 4, 2);
  std::memcpy(&g.D3, bytes + 6, 2);
  std::memcpy(g.D4, bytes + 8, 8);
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);     // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);    // RFC 4122 variant
  return g;
}

constexpr char kHex[] = "0123456789ABCDEF";

char* put_hex(char* out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHex[value & 0xF];
    value >>= 4;
  }
  return out + digits;
}

// Writes the 32 digits of `g`, with the dashes of the GUID text when asked.
char* put_guid_digits(char* out, const TGUID& g, bool dashes) {
  out = put_hex(out, g.D1, 8);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D2, 4);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D3, 4);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D4[0], 2);
  out = put_hex(out, g.D4[1], 2);
  if (dashes) *out++ = '-';
  for (int i = 2; i < 8; ++i) out = put_hex(out, g.D4[i], 2);
  return out;
}

}  // namespace

std::string guid_to_text(const TGUID& id) {
  std::string text(38, '\0');
  text[0] = '{';
  put_guid_digits(text.data() + 1, id, true);
  text[37] = '}';
  return text;
}

std::string create_guid_str() { return guid_to_text(new_random_guid()); }

std::string create_id() {
  std::string id(32, '\0');
  put_guid_digits(id.data(), new_random_guid(), false);
  return id;
}

}  // namespace vx
