// The class library's path functions on Linux paths ("/" is the only
// delimiter): folder part, file-name part, extension. Used by the file
// toolkit and everything that takes paths apart. Stateless; safe on any
// thread.
#pragma once

#include <string>

namespace vx {

// The text up to and including the last "/" ("" when there is none).
inline std::u16string extract_file_path(const std::u16string& path) {
  size_t p = path.rfind(u'/');
  return p == std::u16string::npos ? std::u16string() : path.substr(0, p + 1);
}

// The text after the last "/".
inline std::u16string extract_file_name(const std::u16string& path) {
  size_t p = path.rfind(u'/');
  return p == std::u16string::npos ? path : path.substr(p + 1);
}

// The file-name part from its last "." on, dot included; "" without a dot.
inline std::u16string extract_file_ext(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace vx
