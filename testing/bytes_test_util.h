// Bytes in test failure messages: hex_bytes("\x0B\x00") gives "0B 00", so a
// binary form is compared and printed as readable hexadecimal pairs.
// Test-only; stateless.
#pragma once

#include <string>
#include <string_view>

namespace vx::test {

inline std::string hex_bytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace vx::test
