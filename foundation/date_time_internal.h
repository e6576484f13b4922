// The date and time reading behind TvxDateTime and its URL variant
// (url_date_time.h); internal to foundation. Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/datetime/date_time.h"

namespace vx::date_core {

// The reading behind both TvxDateTime classes; special_formats enables the
// "yyyymmdd" / "hhnnss" rules.
TDate str_to_date_ext(const std::u16string& str, const std::vector<std::u16string>& formats, TDate fallback,
                      bool special_formats);
TTime str_to_time_ext(const std::u16string& str, const std::vector<std::u16string>& formats, TTime fallback,
                      bool special_formats);
std::vector<std::u16string> widen_formats(const std::vector<std::string>& formats);
// strict: every part must be an integer (EConvertError otherwise).
TDateTime str_to_yyyymmddhhnnss(const std::u16string& str, bool strict);

}  // namespace vx::date_core
