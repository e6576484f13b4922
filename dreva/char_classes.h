// The character classes of the text classification tools, as tables of
// UTF-16 code units: digits, lower- and upper-case letters of the Latin,
// Latin-1, Latin Extended-A, Greek and Cyrillic ranges, number signs,
// separators, brackets, dashes and the OCR look-alikes of digits. Used by
// TvxStringTools and the integer converter. Constants; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx::dreva {

bool is_digit(char16_t c);
bool is_lower_letter(char16_t c);
bool is_upper_letter(char16_t c);
bool is_letter(char16_t c);

// Every `from` in `s` becomes `to`.
void replace_all(std::u16string& s, char16_t from, char16_t to);

// Whether c is one of the characters of `set`.
inline bool is_one_of(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

inline constexpr std::u16string_view kNumberChars = u" '()+,-./0123456789X\\x\u00B1";
inline constexpr std::u16string_view kValidNumberSigns = u" '()+,-./X\\x";
inline constexpr std::u16string_view kInnerOnlyNumberSigns = u",./X\\x";
inline constexpr std::u16string_view kAlphaNumericSigns = u" #+,-./:\\_";
inline constexpr std::u16string_view kThousandMarks = u" ',.";
inline constexpr std::u16string_view kSeparatorChars = u"*+,-./:;=\\_|~\u00B7";
inline constexpr std::u16string_view kLineChars = u"-=_";
inline constexpr std::u16string_view kSplitterChars = u"/:=\\|";
inline constexpr std::u16string_view kOpeningBrackets = u"(<[{";
inline constexpr std::u16string_view kClosingBrackets = u")>]}";
inline constexpr std::u16string_view kSublineChars = u"gpqy";
inline constexpr std::u16string_view kLowChars = u",-._acegmnopqrsuvwxyz";
inline constexpr std::u16string_view kBarChars = u" /I\\l|";
inline constexpr std::u16string_view kDashForms = u"-\u00AD\u2010\u2011\u2012\u2013\u2014\u2015\u2043";
inline constexpr std::u16string_view kOcrDigitLike = u" ',-.0123456789_";
inline constexpr std::u16string_view kOcrDigitLookAlikes = u"!IOQfio\u00D3\u00D6\u00F3\u00F6";
// Removed by RemoveSeparators; the blank is handled by the caller.
inline constexpr std::u16string_view kRemovableSeparators = u"*,-./:;\\|~";

}  // namespace vx::dreva
