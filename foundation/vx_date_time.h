// TvxDateTime: the system's date and time helpers published to scripts:
// dates, times and date-times read from texts against lists of candidate
// formats, the locale's short date pattern, fixed-position readers and day
// names (date_parsing.cpp); time-stamp texts, ISO 8601 and compact stamps,
// local time and UTC, week and quarter arithmetic and duration texts
// (time_stamps.cpp). Stateless; safe on any thread. "Now" comes from the
// clock seam (platform/datetime/clock.h), the zone from the C library (TZ).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"

class TvxDateTime {
 public:
  // --- Reading dates and times ---------------------------------------------

  // The date of Str in the process locale's short date format, else Default.
  static TDate StrToDate(const std::u16string& Str, TDate Default);
  // Each format gives a separator (what is left after removing d, m, y; "."
  // when nothing is) and a field order; the first format whose separator is
  // in the trimmed Str and whose date scan succeeds wins. "yyyymmdd" (exactly
  // so) reads eight digits. Never raises; Default when nothing converts.
  static TDate StrToDateExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                            TDate Default);
  static TDate StrToDateExt(const std::u16string& Str, const std::vector<std::string>& Formats,
                            TDate Default);
  // The same for times: separator after removing h, n, s, z (":" when
  // nothing is left); "hhnnss" reads six digits.
  static TTime StrToTimeExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                            TTime Default);
  // Every date format with every time format, dates in the outer loop.
  static TDateTime StrToDateTimeExt(const std::u16string& Str, const std::vector<std::u16string>& DateFormats,
                                    const std::vector<std::u16string>& TimeFormats, TDateTime Default);
  static TDateTime StrToDateTimeExt(const std::u16string& Str, const std::vector<std::string>& DateFormats,
                                    const std::vector<std::string>& TimeFormats, TDateTime Default);

  // The short date pattern as literal text ("dd.MM.yyyy"): of the process
  // locale, of a settings record, or of a language code (two or three
  // letters, looked up in the language table; raises Exception "LCID for
  // locale XX not found!" for an unknown code) or a locale name ("de-DE").
  static std::u16string ShortDateFormat();
  static std::u16string ShortDateFormat(TFormatSettings& LocaleFormat);
  static std::u16string ShortDateFormat(const std::u16string& Locale);

  // Fixed positions; missing or non-numeric parts count as 0. Raises
  // EConvertError when the numbers form no valid date and time.
  static TDateTime StrToDateTime_YYYYMMDDHHNNSS(const std::u16string& Str);
  // Raises EConvertError for a part that is no number or an invalid date.
  static TDate StrToDateTime_YYYYMMDD(const std::u16string& Str);
  // "yyyy-mm-dd" (and "hh:nn:ss"), else 0.
  static TDate StrToDate_ISO(const std::u16string& Str);
  static TDateTime StrToDateTime_ISO(const std::u16string& Str);
  // 1 (Sunday) .. 7 (Saturday) for the start of an English or German day
  // name; 0 when none matches.
  static int32_t GetDayNumberFromStr(const std::string& DayName);
  static bool StrIsToday(const std::string& DayName);

  // --- Time stamps and fixed texts -----------------------------------------

  // "000B4645h02932E00h", or "#738885#43200000" with CompMode.
  static std::string TimeStampToStr(TTimeStamp Stamp, bool CompMode);
  // Reads either form (any other date text through the format lists); false
  // and the stamp (0, 0) only when even that fallback raises.
  static bool StrToTimeStamp(const std::u16string& StampStr, TTimeStamp& TimeStamp);
  // Raises EConvertError when the text yields no valid stamp.
  static TDateTime TimeStampStrToDateTime(const std::u16string& StampStr);
  static std::string DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode);
  // "yyyymmddhhnnsszzz" of the local time / of UTC.
  static std::u16string CreateTimeStampStr();
  static std::u16string CreateGMTTimeStampStr();
  // "yyyy-mm-dd" for a whole day, "hh:nn:ss" for a time alone, else
  // "yyyy-mm-ddThh:nn:ss.zzzZ" (the value as it is, no zone conversion).
  static std::u16string DateTimeToISO8601Str(TDateTime MyDateTime);
  // A time ("12:30:15.5": the digits after the point are milliseconds), a
  // date with an optional time, or "yyyy-mm-ddThh:nn:ss[.f][Z|+hh:mm]"
  // converted to UTC. 0 on failure, or EConvertError with ARaiseExceptions.
  static TDateTime ISO8601ToDateTime(const std::u16string& ADateTime, bool ARaiseExceptions);
  // "yyyy-mm-dd hh:nn:ss".
  static std::u16string DateTimeToISOStr(TDateTime MyDateTime);
  // 1..4 for the current local date.
  static int32_t GetQuarter();
  // "hh:nn:ss", "1 day hh:nn:ss", "N days hh:nn:ss".
  static std::string SecToTimeExt(int32_t S);
  // "1 day, 2 hours, 3 minutes and 4 seconds"; empty for 0.
  static std::string SecToLangTime(uint32_t S);
  // Shifted by the UTC bias in force now (not at the converted date).
  static TDateTime LocaleDateTimeToGMT(TDateTime AValue);
  static TDateTime GMTToLocaleDateTime(TDateTime AValue);
  static TDateTime GMTNow();
  // The Monday of ISO week Week, searched from the week of 1 January of
  // Year; raises EConvertError for a Year outside 1..9999 or a search that
  // leaves the calendar.
  static TDateTime WeekToDate(int32_t Week, int32_t Year);
  // Seconds, or milliseconds above 999999999999; no zone conversion.
  static TDateTime UnixTimeToDateTime(int64_t UnixTime);
};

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
