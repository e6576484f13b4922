/*
 * Converts between floating-point date-times, stamps of day number and milliseconds, calendar
 * fields and Unix time. A value is first rounded to a whole-millisecond stamp by
 * DateTimeToTimeStamp, and the calendar and arithmetic work is then done on integers. compose
 * turns a day and a time of day back into a value. Two scales must be kept apart: the value
 * itself, whose fraction counts away from zero on negative days, and the linear millisecond scale,
 * on which plain addition and subtraction are right.
 */
#include "platform/datetime/date_time.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/datetime/floor_div.h"
#include "platform/rtl/exception.h"

namespace {

constexpr int64_t kMSecsPerDay = MSecsPerDay;
// Day number of 1 January 1970.
constexpr int64_t kUnixEpochDay = DateDelta + 25569;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps it out of the month formula.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Division truncates towards zero, so negative years are
  // shifted by 399 first to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March: the months start at 0, 31, 61, 92 and so on. For 1 January 1970 the
  // shifted month is 10, which gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int32_t month;
  int32_t day;
};

// Inverse of days_from_civil, using the same eras and years that start in March.
Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term acts only on day 146096, the
  // era's final day, which would otherwise fall into year 400 instead of 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int32_t d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  // Shifted months 0 to 9 are March to December; 10 and 11 are January and February, for which the
  // next line adds the year back.
  const int32_t m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

int64_t day_number(int64_t y, int64_t m, int64_t d) { return days_from_civil(y, m, d) + kUnixEpochDay; }

Civil civil_from_day_number(int64_t day) { return civil_from_days(day - kUnixEpochDay); }

// Nearest whole number, halves to even, independent of the thread's rounding
// mode. Only called with |x| < 2^62.
int64_t round_half_even(double x) {
  // Rounding down first leaves a difference from 0 up to 1 for negative values too: 2.5 gives 2,
  // 3.5 gives 4 and -2.5 goes from -3 up to -2.
  const double f = std::floor(x);
  const double diff = x - f;  // exact
  int64_t r = static_cast<int64_t>(f);
  if (diff > 0.5 || (diff == 0.5 && (r & 1) != 0)) ++r;
  return r;
}

bool is_valid(const TTimeStamp& s) { return s.Date >= 1 && s.Time >= 0 && s.Time < MSecsPerDay; }

[[noreturn]] void raise_invalid_stamp(const TTimeStamp& s) {
  throw EConvertError("'" + std::to_string(s.Date) + "." + std::to_string(s.Time) +
                      "' is not a valid timestamp");
}

[[noreturn]] void raise_date_encode() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void raise_time_encode() { throw EConvertError("Invalid argument to time encode"); }

// The value of a day (relative to 30.12.1899) and a time of day, with the
// class library's sign rule for days before 30.12.1899.
TDateTime compose(int64_t days, int64_t time_msecs) {
  // On negative days the time is subtracted so that it ends up in the absolute fraction: day -2 at
  // 18:00 is -172800000 - 64800000 ms, which gives -2.75.
  const int64_t m = days >= 0 ? days * kMSecsPerDay + time_msecs : days * kMSecsPerDay - time_msecs;
  return static_cast<double>(m) / static_cast<double>(kMSecsPerDay);
}

// Goes through a stamp so that a result before day 1 raises EConvertError;
// linear_msecs_to_date_time is the unchecked way.
TDateTime checked_linear_to_date_time(int64_t msecs) {
  return TimeStampToDateTime(MSecsToTimeStamp(msecs));
}

}  // namespace

// --- Time stamps ------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  const double scaled = DateTime * static_cast<double>(kMSecsPerDay);
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  // Written as a negated comparison so that NaN, for which every comparison is false, is turned
  // away too.
  if (!(std::fabs(scaled) < kLimit)) return {};
  // Rounding comes before the split into day and time, so a value just under midnight moves to the
  // next day instead of giving a Time of 86400000.
  const int64_t m = round_half_even(scaled);
  // Truncating division and the absolute remainder undo the sign rule of compose: -1.25 is
  // -108000000 ms, which gives day -1 and 21600000 ms, or 06:00.
  const int64_t date = m / kMSecsPerDay + DateDelta;
  if (date < std::numeric_limits<int32_t>::min() || date > std::numeric_limits<int32_t>::max()) return {};
  TTimeStamp s;
  s.Date = static_cast<int32_t>(date);
  s.Time = static_cast<int32_t>(std::llabs(m % kMSecsPerDay));
  return s;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  if (!is_valid(TimeStamp)) raise_invalid_stamp(TimeStamp);
  return compose(static_cast<int64_t>(TimeStamp.Date) - DateDelta, TimeStamp.Time);
}

int64_t TimeStampToMSecs(const TTimeStamp& TimeStamp) {
  if (!is_valid(TimeStamp)) raise_invalid_stamp(TimeStamp);
  return static_cast<int64_t>(TimeStamp.Date) * kMSecsPerDay + TimeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(int64_t MSecs) {
  // Rounds down so that Time is never negative: -1 ms becomes Date -1 with Time 86399999.
  const int64_t date = vx::floor_div(MSecs, kMSecsPerDay);
  TTimeStamp s;
  s.Date = static_cast<int32_t>(date);
  s.Time = static_cast<int32_t>(MSecs - date * kMSecsPerDay);
  return s;
}

// --- Encoding and decoding --------------------------------------------------

bool IsLeapYear(int32_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

uint16_t DaysInAMonth(int32_t AYear, int32_t AMonth) {
  static constexpr uint16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12) return 0;
  return kDays[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
    return false;
  Date = static_cast<double>(day_number(Year, Month, Day) - DateDelta);
  return true;
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time) {
  if (Hour < 0 || Hour >= 24 || Min < 0 || Min >= 60 || Sec < 0 || Sec >= 60 || MSec < 0 || MSec >= 1000)
    return false;
  const int64_t ms = ((static_cast<int64_t>(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec;
  Time = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute,
                       int32_t ASecond, int32_t AMilliSecond, TDateTime& AValue) {
  // The parts go into locals, so AValue stays untouched when either of them is invalid.
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, date) || !TryEncodeTime(AHour, AMinute, ASecond, AMilliSecond, time))
    return false;
  const int64_t ms = ((static_cast<int64_t>(AHour) * 60 + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
  // Adding the two fractions would break on negative days: -1 and 0.25 would give -0.75, which is
  // 18:00 of day 0, instead of -1.25.
  AValue = compose(static_cast<int64_t>(date), ms);
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime result = 0;
  if (!TryEncodeDate(Year, Month, Day, result)) raise_date_encode();
  return result;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) raise_time_encode();
  return result;
}

TDateTime EncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour, int32_t AMinute,
                         int32_t ASecond, int32_t AMilliSecond) {
  TDateTime date = 0;
  // The date is checked alone first, so a failure of the combined call below can only come from
  // the time.
  if (!TryEncodeDate(AYear, AMonth, ADay, date)) raise_date_encode();
  TDateTime result = 0;
  if (!TryEncodeDateTime(AYear, AMonth, ADay, AHour, AMinute, ASecond, AMilliSecond, result))
    raise_time_encode();
  return result;
}

bool DecodeDateFully(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& DOW) {
  const TTimeStamp s = DateTimeToTimeStamp(DateTime);
  // This also catches the {0, 0} stamp of values that cannot be represented, such as NaN.
  if (s.Date <= 0) {
    Year = Month = Day = DOW = 0;
    return false;
  }
  const Civil c = civil_from_day_number(s.Date);
  // Day numbers above 2^31 do not exist, so the year stays below 65536.
  Year = static_cast<uint16_t>(c.year);
  Month = static_cast<uint16_t>(c.month);
  Day = static_cast<uint16_t>(c.day);
  // Day 1 is a Monday, so 1 % 7 + 1 gives 2, counting from Sunday as 1. Date is positive here, so
  // a plain remainder is enough.
  DOW = static_cast<uint16_t>(s.Date % 7 + 1);
  return IsLeapYear(static_cast<int32_t>(c.year));
}

void DecodeDate(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  uint16_t dow = 0;
  DecodeDateFully(DateTime, Year, Month, Day, dow);
}

void DecodeTime(TDateTime DateTime, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  const int32_t t = DateTimeToTimeStamp(DateTime).Time;
  // For 12:30:15.250, t is 45015250: 12 whole hours, 750 minutes leaving 30, 45015 seconds leaving
  // 15, and 250 ms.
  Hour = static_cast<uint16_t>(t / 3600000);
  Min = static_cast<uint16_t>(t / 60000 % 60);
  Sec = static_cast<uint16_t>(t / 1000 % 60);
  MSec = static_cast<uint16_t>(t % 1000);
}

void DecodeDateTime(TDateTime AValue, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay, uint16_t& AHour,
                    uint16_t& AMinute, uint16_t& ASecond, uint16_t& AMilliSecond) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMinute, ASecond, AMilliSecond);
}

// --- Calendar ---------------------------------------------------------------

uint16_t DayOfWeek(TDateTime DateTime) {
  const int64_t day = DateTimeToTimeStamp(DateTime).Date;
  // A remainder that rounds down keeps the result in 1 to 7 for days before day 1 as well: day 0
  // gives 1 and day -1 gives 7.
  return static_cast<uint16_t>(day - vx::floor_div(day, 7) * 7 + 1);
}

uint16_t DayOfTheWeek(TDateTime AValue) {
  // Moving back by one day makes Monday, day 1, the start of the cycle.
  const int64_t day = static_cast<int64_t>(DateTimeToTimeStamp(AValue).Date) - 1;
  return static_cast<uint16_t>(day - vx::floor_div(day, 7) * 7 + 1);
}

uint16_t WeekOfTheYear(TDateTime AValue, uint16_t& AYear) {
  const int64_t day = DateTimeToTimeStamp(AValue).Date;
  // The week belongs to the year of its Thursday.
  const int64_t thursday = day - DayOfTheWeek(AValue) + 4;
  const Civil c = civil_from_day_number(thursday);
  AYear = static_cast<uint16_t>(c.year);
  // Counts whole weeks from 1 January to that Thursday. Sunday 1 January 2023 has its Thursday on
  // 29 December 2022, 362 days into the year, so it lies in week 52 of 2022.
  return static_cast<uint16_t>((thursday - day_number(c.year, 1, 1)) / 7 + 1);
}

uint16_t WeekOfTheYear(TDateTime AValue) {
  uint16_t year = 0;
  return WeekOfTheYear(AValue, year);
}

TDateTime StartOfTheWeek(TDateTime AValue) {
  const int64_t day = DateTimeToTimeStamp(AValue).Date;
  // A whole day has no fraction, so the sign rule does not matter and a plain difference is
  // enough.
  return static_cast<double>(day - DayOfTheWeek(AValue) + 1 - DateDelta);
}

TDateTime DateOf(TDateTime AValue) {
  return static_cast<double>(static_cast<int64_t>(DateTimeToTimeStamp(AValue).Date) - DateDelta);
}

TDateTime TimeOf(TDateTime AValue) {
  return static_cast<double>(DateTimeToTimeStamp(AValue).Time) / static_cast<double>(kMSecsPerDay);
}

bool SameDate(TDateTime A, TDateTime B) { return DateTimeToTimeStamp(A).Date == DateTimeToTimeStamp(B).Date; }

// --- Arithmetic -------------------------------------------------------------

TDateTime IncMonth(TDateTime DateTime, int32_t NumberOfMonths) {
  const TTimeStamp s = DateTimeToTimeStamp(DateTime);
  if (s.Date <= 0) raise_date_encode();
  const Civil c = civil_from_day_number(s.Date);
  // Counts months from zero so that years carry by division: January 2024 plus 1 is 24289, which
  // gives year 2024 and month 2. Going back from January gives 24287, December 2023.
  const int64_t months = c.year * 12 + (c.month - 1) + NumberOfMonths;
  const int64_t year = vx::floor_div(months, 12);
  const int32_t month = static_cast<int32_t>(months - year * 12 + 1);
  if (year < 1 || year > 9999) raise_date_encode();
  // A day the target month lacks becomes its last day, so 31 January 2024 plus one month is 29
  // February.
  const int32_t day = std::min<int32_t>(c.day, DaysInAMonth(static_cast<int32_t>(year), month));
  return compose(day_number(year, month, day) - DateDelta, s.Time);
}

TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds) {
  // The sum is formed on the linear scale because adding fractions fails on negative days: -1.25
  // (06:00) plus 12 hours must give -1.75 (18:00), not -0.75.
  return checked_linear_to_date_time(vx::date_time_to_linear_msecs(AValue) + ANumberOfMilliSeconds);
}

TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds) {
  return IncMilliSecond(AValue, ANumberOfSeconds * 1000);
}

TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes) {
  return IncMilliSecond(AValue, ANumberOfMinutes * 60000);
}

TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours) {
  return IncMilliSecond(AValue, ANumberOfHours * 3600000);
}

TDateTime IncDay(TDateTime AValue, int32_t ANumberOfDays) {
  return IncMilliSecond(AValue, static_cast<int64_t>(ANumberOfDays) * kMSecsPerDay);
}

int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  return std::llabs(vx::date_time_to_linear_msecs(ANow) - vx::date_time_to_linear_msecs(AThen));
}

int64_t SecondsBetween(TDateTime ANow, TDateTime AThen) { return MilliSecondsBetween(ANow, AThen) / 1000; }

int32_t DaysBetween(TDateTime ANow, TDateTime AThen) {
  // Counts full 24-hour spans, not midnights passed: 23:00 to 01:00 of the next day gives 0.
  return static_cast<int32_t>(MilliSecondsBetween(ANow, AThen) / kMSecsPerDay);
}

// --- Unix time --------------------------------------------------------------

int64_t DateTimeToUnixMSecs(TDateTime AValue) {
  return vx::date_time_to_linear_msecs(AValue) - kUnixEpochDay * kMSecsPerDay;
}

int64_t DateTimeToUnix(TDateTime AValue) { return DateTimeToUnixMSecs(AValue) / 1000; }

TDateTime UnixMSecsToDateTime(int64_t AValue) {
  // Beyond some 290000 years the stamp cannot hold the value anyway.
  constexpr int64_t kLimit = int64_t{1} << 62;
  if (AValue > kLimit || AValue < -kLimit) return UnixDateDelta + static_cast<double>(AValue) / kMSecsPerDay;
  return vx::linear_msecs_to_date_time(AValue + kUnixEpochDay * kMSecsPerDay);
}

TDateTime UnixToDateTime(int64_t AValue) {
  // The limit is divided by 1000 so that the multiplication below stays within 2^62 and cannot
  // overflow.
  constexpr int64_t kLimit = (int64_t{1} << 62) / 1000;
  if (AValue > kLimit || AValue < -kLimit) return UnixDateDelta + static_cast<double>(AValue) / 86400.0;
  return UnixMSecsToDateTime(AValue * 1000);
}

namespace vx {

int64_t date_time_to_linear_msecs(TDateTime value) {
  // A value that no stamp can hold comes back as {0, 0} and therefore gives 0 here, like midnight
  // of day 0.
  const TTimeStamp s = DateTimeToTimeStamp(value);
  return static_cast<int64_t>(s.Date) * kMSecsPerDay + s.Time;
}

TDateTime linear_msecs_to_date_time(int64_t msecs) {
  // Rounding down leaves a remainder of 0 to 86399999 even for negative input, as compose expects
  // of a time of day.
  const int64_t day = vx::floor_div(msecs, kMSecsPerDay);
  return compose(day - DateDelta, msecs - day * kMSecsPerDay);
}

}  // namespace vx
