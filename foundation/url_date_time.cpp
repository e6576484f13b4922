/*
 * Hands date and time calls on to ::TvxDateTime, most of them with their arguments unchanged. The
 * separate date and time readers with format lists, and the YYYYMMDDHHNNSS reader, go to date_core
 * themselves and pass a flag of their own; this is where the class can differ from the global one.
 * Nothing is stored between calls, so they may come in any order.
 */
#include "foundation/url_date_time.h"

#include "foundation/date_time_internal.h"

namespace vx::url {

using Main = ::TvxDateTime;

// Main is declared with a leading :: because inside vx::url the plain name TvxDateTime means this
// class, and a forward to it would call itself without end.
TDate TvxDateTime::StrToDate(const std::u16string& Str, TDate Default) { return Main::StrToDate(Str, Default); }

TDate TvxDateTime::StrToDateExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                                TDate Default) {
  // The final false must stay the same in both StrToDateExt overloads, or one text would read
  // differently depending on the string type of the format list.
  return date_core::str_to_date_ext(Str, Formats, Default, false);
}

TDate TvxDateTime::StrToDateExt(const std::u16string& Str, const std::vector<std::string>& Formats,
                                TDate Default) {
  // Only the formats are widened; from there on the narrow overload takes the same path as the
  // UTF-16 one.
  return date_core::str_to_date_ext(Str, date_core::widen_formats(Formats), Default, false);
}

TTime TvxDateTime::StrToTimeExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                                TTime Default) {
  return date_core::str_to_time_ext(Str, Formats, Default, false);
}

TDateTime TvxDateTime::StrToDateTimeExt(const std::u16string& Str, const std::vector<std::u16string>& DateFormats,
                                        const std::vector<std::u16string>& TimeFormats, TDateTime Default) {
  // Goes through Main and not through the StrToDateExt and StrToTimeExt above, so the flag they
  // pass has no effect on combined texts.
  return Main::StrToDateTimeExt(Str, DateFormats, TimeFormats, Default);
}

TDateTime TvxDateTime::StrToDateTimeExt(const std::u16string& Str, const std::vector<std::string>& DateFormats,
                                        const std::vector<std::string>& TimeFormats, TDateTime Default) {
  return Main::StrToDateTimeExt(Str, DateFormats, TimeFormats, Default);
}

std::u16string TvxDateTime::ShortDateFormat() { return Main::ShortDateFormat(); }
std::u16string TvxDateTime::ShortDateFormat(TFormatSettings& LocaleFormat) {
  return Main::ShortDateFormat(LocaleFormat);
}
std::u16string TvxDateTime::ShortDateFormat(const std::u16string& Locale) { return Main::ShortDateFormat(Locale); }

TDateTime TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(const std::u16string& Str) {
  // Bypasses Main because the header promises an error here for a part that is no integer, which
  // sets this reader apart from the global class.
  return date_core::str_to_yyyymmddhhnnss(Str, true);
}
TDate TvxDateTime::StrToDateTime_YYYYMMDD(const std::u16string& Str) { return Main::StrToDateTime_YYYYMMDD(Str); }
TDate TvxDateTime::StrToDate_ISO(const std::u16string& Str) {
  // Calls this class's own StrToDateExt, with 0 as the Default; the spelled-out vector type
  // selects the UTF-16 overload.
  return StrToDateExt(Str, std::vector<std::u16string>{u"yyyy-mm-dd"}, 0);
}
int32_t TvxDateTime::GetDayNumberFromStr(const std::string& DayName) { return Main::GetDayNumberFromStr(DayName); }
bool TvxDateTime::StrIsToday(const std::string& DayName) { return Main::StrIsToday(DayName); }

std::string TvxDateTime::TimeStampToStr(TTimeStamp Stamp, bool CompMode) {
  return Main::TimeStampToStr(Stamp, CompMode);
}
bool TvxDateTime::StrToTimeStamp(const std::u16string& StampStr, TTimeStamp& TimeStamp) {
  return Main::StrToTimeStamp(StampStr, TimeStamp);
}
TDateTime TvxDateTime::TimeStampStrToDateTime(const std::u16string& StampStr) {
  return Main::TimeStampStrToDateTime(StampStr);
}
std::string TvxDateTime::DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode) {
  return Main::DateTimeToTimeStampStr(MyDateTime, CompMode);
}
std::u16string TvxDateTime::CreateTimeStampStr() { return Main::CreateTimeStampStr(); }
std::u16string TvxDateTime::CreateGMTTimeStampStr() { return Main::CreateGMTTimeStampStr(); }
std::u16string TvxDateTime::DateTimeToISOStr(TDateTime MyDateTime) { return Main::DateTimeToISOStr(MyDateTime); }
int32_t TvxDateTime::GetQuarter() { return Main::GetQuarter(); }
std::string TvxDateTime::SecToTimeExt(int32_t S) { return Main::SecToTimeExt(S); }
std::string TvxDateTime::SecToLangTime(uint32_t S) { return Main::SecToLangTime(S); }
TDateTime TvxDateTime::LocaleDateTimeToGMT(TDateTime AValue) { return Main::LocaleDateTimeToGMT(AValue); }
TDateTime TvxDateTime::GMTToLocaleDateTime(TDateTime AValue) { return Main::GMTToLocaleDateTime(AValue); }
TDateTime TvxDateTime::GMTNow() { return Main::GMTNow(); }

}  // namespace vx::url
