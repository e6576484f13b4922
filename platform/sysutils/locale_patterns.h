// The Windows default date and time patterns of the locales the system meets
// most, in the class library's notation ("dd.MM.yyyy", "hh:mm:ss", AMPM for
// the 12-hour marker), used by the format settings in place of ICU's
// patterns where Windows writes dates differently. Constant data; safe on
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

struct LocalePatterns {
  std::u16string_view Name;  // BCP 47 name, e.g. "de-DE"
  std::u16string_view ShortDate;
  std::u16string_view LongDate;  // empty: ICU's pattern is kept
  std::u16string_view ShortTime;
  std::u16string_view LongTime;
};

// The patterns of a locale name ("de-DE", "de_DE"); a bare language ("de")
// or a region the table lacks ("de-LU") takes the language's first row.
// Null when the language is not in the table.
const LocalePatterns* find_windows_date_patterns(std::string_view name);

}  // namespace vx
