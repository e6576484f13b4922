// Script binding of TvxDateTime: every public class method, one line each;
// date-time results go back as dates. The form of ShortDateFormat that takes
// a format-settings object is not bound: scripts have no such object.
#include "foundation/vx_date_time.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using S = const std::u16string&;
using WideList = const std::vector<std::u16string>&;
using AnsiList = const std::vector<std::string>&;

// Fills the class table with one Method call for each script name. ResultIsDate() takes no name,
// so it applies to the Method just before it in the chain; a new method inserted between the two
// would take over the mark, and the earlier one would lose it.
void bind_date_time(ClassBinder<TvxDateTime>& c) {
  // Names the record's two fields for scripts, through pointers to the C++ members.
  c.Record<TTimeStamp>(u"TTimeStamp").Field(u"Time", &TTimeStamp::Time).Field(u"Date", &TTimeStamp::Date);

  // StrToDateExt, StrToDateTimeExt and ShortDateFormat are overloaded, so a bare address would be
  // ambiguous; each cast picks one form by its exact signature. Both forms go under the same
  // script name, one taking lists of wide strings and the other lists of 8-bit strings.
  // ShortDateFormat returns text and so carries no date mark.
  c.Method(u"StrToDate", &TvxDateTime::StrToDate)
      .ResultIsDate()
      .Method(u"StrToDateExt", static_cast<TDate (*)(S, WideList, TDate)>(&TvxDateTime::StrToDateExt))
      .ResultIsDate()
      .Method(u"StrToDateExt", static_cast<TDate (*)(S, AnsiList, TDate)>(&TvxDateTime::StrToDateExt))
      .ResultIsDate()
      .Method(u"StrToTimeExt", &TvxDateTime::StrToTimeExt)
      .ResultIsDate()
      .Method(u"StrToDateTimeExt", static_cast<TDateTime (*)(S, WideList, WideList, TDateTime)>(&TvxDateTime::StrToDateTimeExt))
      .ResultIsDate()
      .Method(u"StrToDateTimeExt", static_cast<TDateTime (*)(S, AnsiList, AnsiList, TDateTime)>(&TvxDateTime::StrToDateTimeExt))
      .ResultIsDate()
      .Method(u"ShortDateFormat", static_cast<std::u16string (*)()>(&TvxDateTime::ShortDateFormat))
      .Method(u"ShortDateFormat", static_cast<std::u16string (*)(S)>(&TvxDateTime::ShortDateFormat))
      .Method(u"StrToDateTime_YYYYMMDDHHNNSS", &TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS)
      .ResultIsDate()
      .Method(u"StrToDateTime_YYYYMMDD", &TvxDateTime::StrToDateTime_YYYYMMDD)
      .ResultIsDate()
      .Method(u"StrToDate_ISO", &TvxDateTime::StrToDate_ISO)
      .ResultIsDate()
      .Method(u"StrToDateTime_ISO", &TvxDateTime::StrToDateTime_ISO)
      .ResultIsDate()
      .Method(u"GetDayNumberFromStr", &TvxDateTime::GetDayNumberFromStr)
      .Method(u"StrIsToday", &TvxDateTime::StrIsToday);

  // Marked and unmarked methods alternate in this chain, so check the mark on both neighbours when
  // moving an entry.
  c.Method(u"TimeStampToStr", &TvxDateTime::TimeStampToStr)
      .Method(u"StrToTimeStamp", &TvxDateTime::StrToTimeStamp)
      .Method(u"TimeStampStrToDateTime", &TvxDateTime::TimeStampStrToDateTime)
      .ResultIsDate()
      .Method(u"DateTimeToTimeStampStr", &TvxDateTime::DateTimeToTimeStampStr)
      .Method(u"CreateTimeStampStr", &TvxDateTime::CreateTimeStampStr)
      .Method(u"CreateGMTTimeStampStr", &TvxDateTime::CreateGMTTimeStampStr)
      .Method(u"DateTimeToISO8601Str", &TvxDateTime::DateTimeToISO8601Str)
      .Method(u"ISO8601ToDateTime", &TvxDateTime::ISO8601ToDateTime)
      .ResultIsDate()
      .Method(u"DateTimeToISOStr", &TvxDateTime::DateTimeToISOStr)
      .Method(u"GetQuarter", &TvxDateTime::GetQuarter)
      .Method(u"SecToTimeExt", &TvxDateTime::SecToTimeExt)
      .Method(u"SecToLangTime", &TvxDateTime::SecToLangTime)
      .Method(u"LocaleDateTimeToGMT", &TvxDateTime::LocaleDateTimeToGMT)
      .ResultIsDate()
      .Method(u"GMTToLocaleDateTime", &TvxDateTime::GMTToLocaleDateTime)
      .ResultIsDate()
      .Method(u"GMTNow", &TvxDateTime::GMTNow)
      .ResultIsDate()
      .Method(u"WeekToDate", &TvxDateTime::WeekToDate)
      .ResultIsDate()
      .Method(u"UnixTimeToDateTime", &TvxDateTime::UnixTimeToDateTime)
      .ResultIsDate();
}

}  // namespace

// The table is a function-local static: bind_date_time runs once, on the first call, and later
// calls reuse the result. DefineIn runs on every call, because each engine needs its own
// definition of the class.
void RegisterTvxDateTimeClass(Engine& engine) {
  static const auto table = MakeClassTable<TvxDateTime>(u"TvxDateTime", {}, bind_date_time);
  table->DefineIn(engine);
}
