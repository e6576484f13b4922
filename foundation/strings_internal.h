// Helpers shared by the source files of TvxStrings (strings_*.cpp).
// Stateless; safe on any thread.
#pragma once

#include <string_view>

namespace vx {

// A regular-expression match counts as found when something other than
// characters at or below U+0020 is in it.
inline bool is_found(std::u16string_view match) {
  for (char16_t c : match)
    if (c > u' ') return true;
  return false;
}

}  // namespace vx
