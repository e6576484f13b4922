// Searching UTF-16 text with the standard upper-case folding, without
// folding a copy of the text first, and exact in-place replacement. Helpers
// of the foundation's text sources (positions, replacing), also used by the
// runtime's SQL checks.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/case_fold.h"

namespace vx {

// The standard upper-case folding of one code unit, without the table
// lookup for ASCII.
inline char16_t fold_unit(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return fold_upper(c);
}

// 0-based index of the first occurrence of `needle` in `hay` at `from` or
// later, both sides folded; `needle` must be folded already (UpperCaseCopy).
// npos when none or when `needle` is empty.
inline size_t find_folded(std::u16string_view hay, std::u16string_view needle, size_t from) {
  size_t n = needle.size();
  if (n == 0 || n > hay.size()) return std::u16string_view::npos;
  char16_t first = needle[0];
  for (size_t i = from, last = hay.size() - n; i <= last; ++i) {
    if (fold_unit(hay[i]) != first) continue;
    size_t j = 1;
    while (j < n && fold_unit(hay[i + j]) == needle[j]) ++j;
    if (j == n) return i;
  }
  return std::u16string_view::npos;
}

// Every occurrence of `from` in `text` replaced by `to`, left to right, the
// search going on after each replaced occurrence (TvxStrings::ReplaceW in
// place). Nothing happens for an empty `from`.
void replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to);

}  // namespace vx
