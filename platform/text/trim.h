// Trimming as the whole program does it: every character at or below U+0020
// (for 8-bit text: every byte at or below 0x20) goes at both ends.
// Shared by every layer that trims (variants, strings, conversions, config
// texts); stateless, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

inline std::u16string_view trim_view(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

inline std::string_view trim_view(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline std::u16string trim_copy(std::u16string_view s) { return std::u16string(trim_view(s)); }
inline std::string trim_copy(std::string_view s) { return std::string(trim_view(s)); }

}  // namespace vx
