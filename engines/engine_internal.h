// Small helpers shared by the sources of the engine manager (engine_*.cpp).
// Internal to engines/; stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/text/text_convert.h"

namespace vx::engine_internal {

// The size of the message buffer of an engine call, in characters.
inline constexpr size_t kMessageBufferSize = 100000;

// An exception's what() as UTF-16.
inline std::u16string error_text(const std::exception& error) { return utf8_to_utf16(error.what()); }

// Decimal digits, with a "-" when negative.
inline std::u16string number(int64_t value) { return utf8_to_utf16(std::to_string(value)); }

}  // namespace vx::engine_internal
