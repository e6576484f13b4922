// UTF-8 made one UTF-16 code unit at a time (a surrogate half becomes three
// bytes of its own, as the original platform wrote it), and the reader that
// takes such bytes as well as ordinary UTF-8. Used where that byte form is
// part of a format: compressed config-string values, the change-protection
// hash and the HTML clipboard data. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Every code unit by itself: below U+0080 one byte, below U+0800 two, else
// three (lone and paired surrogate halves alike).
std::string utf16_units_to_utf8(std::u16string_view text);

// Ordinary UTF-8 (four-byte sequences become surrogate pairs) and encoded
// surrogate halves, each back to its code unit; any other invalid sequence
// gives U+FFFD per byte.
std::u16string utf8_units_to_utf16(std::string_view bytes);

}  // namespace vx
