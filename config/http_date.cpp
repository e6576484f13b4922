/*
 * Formats a time with invariant settings and appends GMT without any zone conversion, so callers
 * must pass UTC.
 */
#include "config/http_date.h"

#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"

namespace vx {

std::string http_date(TDateTime utc) {
  static const TFormatSettings english = TFormatSettings::Invariant();
  return utf16_to_ansi(FormatDateTime(u"ddd, dd mmm yyyy hh:nn:ss", utc, english)) + " GMT";
}

}  // namespace vx
