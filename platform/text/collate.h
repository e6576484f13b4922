// Locale-aware comparison of texts (the platform's AnsiCompareStr /
// AnsiCompareText), on an ICU collator of the process locale. Used by the
// sorted string lists. One collator per thread; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// <0, 0 or >0 as `a` sorts before, with or after `b`. Ignoring case
// compares at secondary strength (accents still count). Texts equal for the
// collator but different in code units are ordered by code units, so only
// identical texts compare equal.
int collate(std::u16string_view a, std::u16string_view b, bool ignore_case);
// The same for 8-bit text in the ANSI code page.
int collate_ansi(std::string_view a, std::string_view b, bool ignore_case);

// A key that two texts share exactly when collate() calls them equal: the
// collator's sort key followed by the text the tie is broken on (upper-cased
// when ignoring case), for hashing texts by the rule of collate().
std::string collation_key(std::u16string_view text, bool ignore_case);

}  // namespace vx
