// Small text helpers shared by the two source files of TvxStringAnalyser.
// Internal; stateless and safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/trim.h"

namespace vx::analyser {

// The first match of `pattern` in `text` that is not blank; empty when none
// (also when a match runs into the engine's limits).
std::u16string first_found(std::u16string_view pattern, std::u16string_view text);
// The text with one blank added at each end.
std::u16string padded(const std::u16string& text);

inline std::u16string int_text(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// OCR look-alikes of digits, pairwise.
inline constexpr char16_t kLookAlikeLetters[] = u"O,o,Ó,Ò,L,l,I";
inline constexpr char16_t kLookAlikeDigits[] = u"0,0,0,0,1,1,1";

}  // namespace vx::analyser
