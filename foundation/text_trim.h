// Trimming as the foundation does it: every character at or below U+0020
// goes at both ends. Internal helper of the conversions; stateless.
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

inline std::u16string trim_copy(std::u16string_view s) { return std::u16string(trim_view(s)); }

}  // namespace vx
