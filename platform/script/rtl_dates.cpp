// The run-time library's date routines; "now" comes from the clock seam.
#include <cmath>

#include "platform/datetime/clock.h"
#include "platform/datetime/date_time.h"
#include "platform/script/rtl_internal.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/date_time_scan.h"

namespace vx::script::rtl {

namespace {

using Ctx = CallContext;

// Tags the number as a date, so the script receives a date value and not a plain real.
void ret_date(Ctx& c, double d) { c.ReturnOutputArg(Variant::FromDate(d)); }
// Converts through to_date, so an argument need not already be of the date kind; what can be
// converted is up to Variant.
double date(Ctx& c, int i) { return c.GetInputArg(i).to_date(); }
int32_t i32(Ctx& c, int i) { return c.GetInputArgAsInteger(i); }

// The fields are 16 bits wide to match the output parameters of DecodeDate and DecodeTime. The
// handlers widen them to 32 bits before giving them to a script.
struct Parts {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};
// Decodes both halves even when the caller wants one field, so DecodeDate, DecodeTime and the
// YearOf to SecondOf routines share one path.
Parts parts_of(double d) {
  Parts p;
  DecodeDate(d, p.year, p.month, p.day);
  DecodeTime(d, p.hour, p.minute, p.second, p.msec);
  return p;
}

}  // namespace

void add_dates(Engine& e) {
  def(e, u"Now", 0, 0, [](Ctx& c) { ret_date(c, Now()); });
  def(e, u"Date", 0, 0, [](Ctx& c) { ret_date(c, Date()); });
  def(e, u"Time", 0, 0, [](Ctx& c) { ret_date(c, Time()); });
  def(e, u"EncodeDate", 3, 0, [](Ctx& c) { ret_date(c, EncodeDate(i32(c, 0), i32(c, 1), i32(c, 2))); });
  def(e, u"EncodeTime", 4, 0, [](Ctx& c) { ret_date(c, EncodeTime(i32(c, 0), i32(c, 1), i32(c, 2), i32(c, 3))); });
  def(e, u"DecodeDate", 4, 0, [](Ctx& c) {
    // The input date is read before the outputs are written, so a script may pass the same
    // variable for the date and for a part. The indexes written here must match those given to
    // SetVarArgs.
    Parts p = parts_of(date(c, 0));
    c.SetInputArg(1, Variant(static_cast<int32_t>(p.year)));
    c.SetInputArg(2, Variant(static_cast<int32_t>(p.month)));
    c.SetInputArg(3, Variant(static_cast<int32_t>(p.day)));
  }).SetVarArgs({1, 2, 3});
  def(e, u"DecodeTime", 5, 0, [](Ctx& c) {
    // Argument 0 is the input and 1 to 4 receive the parts: 13:05:07.250 gives 13, 5, 7 and 250.
    Parts p = parts_of(date(c, 0));
    c.SetInputArg(1, Variant(static_cast<int32_t>(p.hour)));
    c.SetInputArg(2, Variant(static_cast<int32_t>(p.minute)));
    c.SetInputArg(3, Variant(static_cast<int32_t>(p.second)));
    c.SetInputArg(4, Variant(static_cast<int32_t>(p.msec)));
  }).SetVarArgs({1, 2, 3, 4});
  def(e, u"DayOfWeek", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(DayOfWeek(date(c, 0))))); });
  // The step may be left out and is then 1. The argument count has to be tested first, since
  // argument 1 does not exist in the short form. A step of -1 asks for the month before.
  def(e, u"IncMonth", 2, 1, [](Ctx& c) { ret_date(c, IncMonth(date(c, 0), c.InputArgCount() > 1 ? i32(c, 1) : 1)); });
  def(e, u"IncDay", 2, 1, [](Ctx& c) { ret_date(c, IncDay(date(c, 0), c.InputArgCount() > 1 ? i32(c, 1) : 1)); });
  def(e, u"IsLeapYear", 1, 0, [](Ctx& c) { ret(c, Variant(IsLeapYear(i32(c, 0)))); });
  def(e, u"DaysBetween", 2, 0, [](Ctx& c) { ret(c, Variant(DaysBetween(date(c, 0), date(c, 1)))); });
  // This and the five routines after it return plain integers, while DateOf and TimeOf return date
  // values that can be passed on to the other date routines.
  def(e, u"YearOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).year))); });
  def(e, u"MonthOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).month))); });
  def(e, u"DayOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).day))); });
  def(e, u"HourOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).hour))); });
  def(e, u"MinuteOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).minute))); });
  def(e, u"SecondOf", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(parts_of(date(c, 0)).second))); });
  def(e, u"DateOf", 1, 0, [](Ctx& c) { ret_date(c, DateOf(date(c, 0))); });
  def(e, u"TimeOf", 1, 0, [](Ctx& c) { ret_date(c, TimeOf(date(c, 0))); });
  // The format comes first and the date second, the reverse of what the one-argument routines
  // might suggest.
  def(e, u"FormatDateTime", 2, 0, [](Ctx& c) { ret(c, Variant(FormatDateTime(c.GetInputArgAsString(0), date(c, 1)))); });
  def(e, u"DateToStr", 1, 0, [](Ctx& c) { ret(c, Variant(DateToStr(date(c, 0)))); });
  def(e, u"TimeToStr", 1, 0, [](Ctx& c) { ret(c, Variant(TimeToStr(date(c, 0)))); });
  def(e, u"DateTimeToStr", 1, 0, [](Ctx& c) { ret(c, Variant(DateTimeToStr(date(c, 0)))); });
  def(e, u"StrToDate", 1, 0, [](Ctx& c) { ret_date(c, StrToDate(c.GetInputArgAsString(0))); });
  def(e, u"StrToTime", 1, 0, [](Ctx& c) { ret_date(c, StrToTime(c.GetInputArgAsString(0))); });
  def(e, u"StrToDateTime", 1, 0, [](Ctx& c) { ret_date(c, StrToDateTime(c.GetInputArgAsString(0))); });
  // Returned as a plain number, not through ret_date, because a tick count is no date.
  def(e, u"GetTickCount", 0, 0, [](Ctx& c) { ret(c, Variant(vx::tick_count())); });
}

}  // namespace vx::script::rtl
