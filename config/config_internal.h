// Small text helpers shared by several sources of config/ (the mail tools,
// the remote query, the service registry, the net tools). Internal to
// config/; stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/text/text_convert.h"

namespace vx::config_internal {

// "Not found" of the string searches (the same for every string type).
inline constexpr size_t npos = std::u16string::npos;

inline std::string utf8(const std::u16string& text) { return utf16_to_utf8(text); }

// An exception's what() as UTF-16.
inline std::u16string error_text(const std::exception& error) { return utf8_to_utf16(error.what()); }

// Decimal digits, with a "-" when negative.
inline std::u16string number(int64_t value) { return utf8_to_utf16(std::to_string(value)); }

}  // namespace vx::config_internal
