// The URL-parameter code's own copy of TvxDateTime (vx::url::TvxDateTime),
// used for the "buildtime" stamps of its parameter lists. It behaves as
// ::TvxDateTime except that it has no ISO 8601, ISO shortcut, week and Unix
// methods, its StrToDateExt / StrToTimeExt know no "yyyymmdd" / "hhnnss"
// rule, and its StrToDateTime_YYYYMMDDHHNNSS raises for a part that is no
// number. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vx_date_time.h"

namespace vx::url {

class TvxDateTime {
 public:
  static TDate StrToDate(const std::u16string& Str, TDate Default);
  static TDate StrToDateExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                            TDate Default);
  static TDate StrToDateExt(const std::u16string& Str, const std::vector<std::string>& Formats,
                            TDate Default);
  static TTime StrToTimeExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                            TTime Default);
  static TDateTime StrToDateTimeExt(const std::u16string& Str, const std::vector<std::u16string>& DateFormats,
                                    const std::vector<std::u16string>& TimeFormats, TDateTime Default);
  static TDateTime StrToDateTimeExt(const std::u16string& Str, const std::vector<std::string>& DateFormats,
                                    const std::vector<std::string>& TimeFormats, TDateTime Default);
  static std::u16string ShortDateFormat();
  static std::u16string ShortDateFormat(TFormatSettings& LocaleFormat);
  static std::u16string ShortDateFormat(const std::u16string& Locale);
  // Raises EConvertError for a part that is no integer or an invalid date.
  static TDateTime StrToDateTime_YYYYMMDDHHNNSS(const std::u16string& Str);
  static TDate StrToDateTime_YYYYMMDD(const std::u16string& Str);
  static TDate StrToDate_ISO(const std::u16string& Str);
  static int32_t GetDayNumberFromStr(const std::string& DayName);
  static bool StrIsToday(const std::string& DayName);

  static std::string TimeStampToStr(TTimeStamp Stamp, bool CompMode);
  static bool StrToTimeStamp(const std::u16string& StampStr, TTimeStamp& TimeStamp);
  static TDateTime TimeStampStrToDateTime(const std::u16string& StampStr);
  static std::string DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode);
  static std::u16string CreateTimeStampStr();
  static std::u16string CreateGMTTimeStampStr();
  static std::u16string DateTimeToISOStr(TDateTime MyDateTime);
  static int32_t GetQuarter();
  static std::string SecToTimeExt(int32_t S);
  static std::string SecToLangTime(uint32_t S);
  static TDateTime LocaleDateTimeToGMT(TDateTime AValue);
  static TDateTime GMTToLocaleDateTime(TDateTime AValue);
  static TDateTime GMTNow();
};

}  // namespace vx::url
