// The class library's date-time value (TDateTime) and time stamp (TTimeStamp)
// with exact conversions, calendar arithmetic and Unix time. Decoding rounds a
// value to the nearest millisecond, so what is encoded decodes unchanged.
// Used by the date helpers of every subsystem. Stateless; safe on any thread.
#pragma once

#include <cstdint>

// Days since 30 December 1899 plus the fraction of the day. A negative value
// holds the day in its integer part and the time of day in the absolute value
// of its fraction: -1.25 is 29 December 1899 06:00.
using TDateTime = double;
using TDate = TDateTime;
using TTime = TDateTime;

// Milliseconds since midnight and day number (1 January of the year 1 is day
// 1). A valid stamp has Date >= 1 and 0 <= Time < 86400000.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
  friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

inline constexpr int32_t MSecsPerDay = 86400000;
inline constexpr int32_t DateDelta = 693594;          // day number of 30.12.1899
inline constexpr double UnixDateDelta = 25569.0;      // value of 01.01.1970

// --- Time stamps ------------------------------------------------------------

// Rounds to the nearest millisecond (halves to even). A value whose day does
// not fit the stamp (or NaN, infinity) gives the invalid stamp {0, 0}.
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
// Raises EConvertError ("'<Date>.<Time>' is not a valid timestamp") for an
// invalid stamp.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
// Date * 86400000 + Time; raises EConvertError for an invalid stamp.
int64_t TimeStampToMSecs(const TTimeStamp& TimeStamp);
// Inverse of TimeStampToMSecs (Time always 0..86399999).
TTimeStamp MSecsToTimeStamp(int64_t MSecs);

// --- Encoding and decoding --------------------------------------------------

// Year 1..9999, a real month and day; else false and Date untouched.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date);
// Hour < 24, Min < 60, Sec < 60, MSec < 1000, none negative.
bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time);
bool TryEncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour,
                       int32_t AMinute, int32_t ASecond, int32_t AMilliSecond,
                       TDateTime& AValue);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);
TDateTime EncodeDateTime(int32_t AYear, int32_t AMonth, int32_t ADay, int32_t AHour,
                         int32_t AMinute, int32_t ASecond, int32_t AMilliSecond);

// A value before 1 January of the year 1 decodes to all zeros.
void DecodeDate(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime DateTime, uint16_t& Hour, uint16_t& Min, uint16_t& Sec,
                uint16_t& MSec);
void DecodeDateTime(TDateTime AValue, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay,
                    uint16_t& AHour, uint16_t& AMinute, uint16_t& ASecond,
                    uint16_t& AMilliSecond);
// Also gives the weekday (1 = Sunday); returns whether the year is a leap year.
bool DecodeDateFully(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day,
                     uint16_t& DOW);

// --- Calendar ---------------------------------------------------------------

bool IsLeapYear(int32_t Year);
// 0 for a month outside 1..12.
uint16_t DaysInAMonth(int32_t AYear, int32_t AMonth);
// 1 = Sunday ... 7 = Saturday.
uint16_t DayOfWeek(TDateTime DateTime);
// ISO 8601: 1 = Monday ... 7 = Sunday.
uint16_t DayOfTheWeek(TDateTime AValue);
// ISO 8601 week number 1..53; AYear receives the year the week belongs to.
uint16_t WeekOfTheYear(TDateTime AValue);
uint16_t WeekOfTheYear(TDateTime AValue, uint16_t& AYear);
// Monday 00:00 of the ISO week of AValue.
TDateTime StartOfTheWeek(TDateTime AValue);

// The day (time 00:00) and the time of day (0 <= t < 1) of a value, after
// rounding it to the millisecond, as decoding does.
TDateTime DateOf(TDateTime AValue);
TDateTime TimeOf(TDateTime AValue);
bool SameDate(TDateTime A, TDateTime B);

// --- Arithmetic (exact, in milliseconds; negative values handled) -----------

// Same day of the month or the month's last day; keeps the time of day.
// Raises EConvertError when the result leaves the years 1..9999.
TDateTime IncMonth(TDateTime DateTime, int32_t NumberOfMonths = 1);
// These raise EConvertError when the result lies before the year 1.
TDateTime IncDay(TDateTime AValue, int32_t ANumberOfDays = 1);
TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours = 1);
TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes = 1);
TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds = 1);

// Whole spans between two values, never negative, partial units dropped.
int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen);
int64_t SecondsBetween(TDateTime ANow, TDateTime AThen);
int32_t DaysBetween(TDateTime ANow, TDateTime AThen);

// --- Unix time (no time-zone conversion) ------------------------------------

// Whole seconds since 1970-01-01 00:00, truncated towards zero.
int64_t DateTimeToUnix(TDateTime AValue);
TDateTime UnixToDateTime(int64_t AValue);
int64_t DateTimeToUnixMSecs(TDateTime AValue);
TDateTime UnixMSecsToDateTime(int64_t AValue);

namespace vx {

// Milliseconds on one continuous scale (TimeStampToMSecs of the value's
// stamp), for values that may lie before the year 1 too.
int64_t date_time_to_linear_msecs(TDateTime value);
// Inverse of date_time_to_linear_msecs; no range check.
TDateTime linear_msecs_to_date_time(int64_t msecs);

}  // namespace vx
