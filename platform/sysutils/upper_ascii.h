// ASCII upper case of one UTF-16 code unit, for the date and time parsers and
// formatters of platform/sysutils (format letters and month names compare
// case-insensitively in ASCII). Stateless; safe on any thread.
#pragma once

namespace vx {

// a-z as A-Z; every other unit stays.
inline char16_t upper_ascii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

}  // namespace vx
