/*
 * Checks the date-time functions against fixed calendar facts and by converting values there and
 * back. Most tests loop over a table of cases and write dates as Parts, which encode() and
 * decode() translate to and from a TDateTime. That value counts days from 30.12.1899; below zero
 * the integer part still names the day while the fraction, without its sign, is the time of day.
 * Many cases therefore sit on either side of day zero, where plain arithmetic on the double gives
 * another moment. The tests share no state and can run in any order.
 */
#include "platform/datetime/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "platform/rtl/exception.h"

// GoogleTest finds this printer through argument-dependent lookup, so it stands in the global
// namespace beside the type and not in the unnamed one below.
void PrintTo(const TTimeStamp& s, std::ostream* os) { *os << "{Time " << s.Time << ", Date " << s.Date << "}"; }

namespace {

// The fields are plain ints so that a case can also hold parts that are out of range, such as hour
// -1 or year 10000, and pass them on unchanged.
struct Parts {
  int year, month, day, hour, minute, second, msec;
  friend bool operator==(const Parts&, const Parts&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Parts& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.msec);
    return os << buf;
  }
};

Parts decode(TDateTime v) {
  uint16_t y, m, d, h, n, s, z;
  DecodeDateTime(v, y, m, d, h, n, s, z);
  return {y, m, d, h, n, s, z};
}

// Raises EConvertError for parts that form no valid date or time;
// InvalidArgumentsRaiseConvertError depends on that.
TDateTime encode(const Parts& p) {
  return EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
}

// Takes a plain function pointer, so only lambdas without captures fit. Any other exception type
// passes through and fails the calling test.
std::string convert_error_of(void (*f)()) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST(TimeStamp, RoundTripsEveryDayOfTheCalendar) {
  // Year 1 to 9999, each day with a different millisecond of the day.
  int failures = 0;
  // Day 3652059 is 31.12.9999. The loop ends at the fifth failure, so that a broken conversion
  // doesn't print millions of messages.
  for (int32_t day = 1; day <= 3652059 && failures < 5; ++day) {
    // The product needs 64 bits: from day 271182 on, day * 7919 exceeds the int32_t range. Day 1
    // gets millisecond 7932.
    const TTimeStamp s{static_cast<int32_t>((static_cast<int64_t>(day) * 7919 + 13) % MSecsPerDay), day};
    const TTimeStamp back = DateTimeToTimeStamp(TimeStampToDateTime(s));
    if (!(back == s)) {
      ++failures;
      ADD_FAILURE() << "stamp " << testing::PrintToString(s) << " came back as " << testing::PrintToString(back);
    }
  }
}

TEST(TimeStamp, RoundTripsEveryMillisecondStepOfADay) {
  // Days 693593, 693594 and 693595 give values below, at and above day zero, where the sign
  // handling changes.
  for (int32_t day : {1, 693593, 693594, 693595, 738885, 2958465}) {
    int failures = 0;
    // Steps of 997 ms take 86660 samples a day and drift across the second boundaries instead of
    // hitting the same fraction each time.
    for (int32_t ms = 0; ms < MSecsPerDay && failures < 5; ms += 997) {
      // The mirrored time covers the day from its end as well: ms = 0 tests both 0 and 86399999,
      // the last valid millisecond.
      for (int32_t t : {ms, MSecsPerDay - 1 - ms}) {
        const TTimeStamp s{t, day};
        const TTimeStamp back = DateTimeToTimeStamp(TimeStampToDateTime(s));
        if (!(back == s)) {
          ++failures;
          ADD_FAILURE() << "stamp " << testing::PrintToString(s) << " came back as "
                        << testing::PrintToString(back);
        }
      }
    }
  }
}

TEST(TimeStamp, KnownValues) {
  // The stamp's Date is 693594 plus the integer part of the value, and its Time is the unsigned
  // fraction in milliseconds. For -1.25 that is 693594 - 1 = 693593 and 0.25 * 86400000 =
  // 21600000.
  struct Case {
    TDateTime value;
    TTimeStamp stamp;
  } cases[] = {
      {EncodeDateTime(2023, 12, 31, 12, 0, 0, 0), {0x2932E00, 0xB4645}},  // 43200000, 738885
      {0.0, {0, 0xA955A}},                                                 // 693594
      {EncodeDate(1, 1, 1), {0, 1}},
      {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), {86399999, 3652059}},
      {-1.25, {21600000, 693593}},  // 29.12.1899 06:00
      {-0.5, {43200000, 693594}},   // the integer part -0 is day 0
      {-1.0, {0, 693593}},
      {-693593.0, {0, 1}},
      {2.75, {64800000, 693596}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToTimeStamp(c.value), c.stamp) << "value " << c.value;
    if (c.value != -0.5) {  // -0.5 and 0.5 share their stamp
      // Compared without tolerance: the conversion has to produce the very same double.
      EXPECT_EQ(TimeStampToDateTime(c.stamp), c.value) << "value " << c.value;
    }
  }
}

TEST(TimeStamp, RoundsToTheNearestMillisecond) {
  // One millisecond as a fraction of a day, the unit of the values.
  const double ms = 1.0 / MSecsPerDay;
  EXPECT_EQ(DateTimeToTimeStamp(0.5 + 0.4 * ms), (TTimeStamp{43200000, 693594}));
  EXPECT_EQ(DateTimeToTimeStamp(0.5 + 0.6 * ms), (TTimeStamp{43200001, 693594}));
  EXPECT_EQ(DateTimeToTimeStamp(1.0 - 0.4 * ms), (TTimeStamp{0, 693595}));  // rounds into the next day
  // Below zero a larger magnitude means a later time of day, so subtracting 0.6 ms moves 06:00
  // forward and rounds up to 21600001.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25 - 0.6 * ms), (TTimeStamp{21600001, 693593}));
}

TEST(TimeStamp, ValuesOutsideTheStampGiveTheInvalidStamp) {
  // Such input raises nothing here. Valid dates start at 1, so the result {0, 0} can't be mistaken
  // for a real stamp, and TimeStampToDateTime rejects it.
  for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(DateTimeToTimeStamp(v), (TTimeStamp{0, 0})) << v;
}

TEST(TimeStamp, InvalidStampRaisesConvertError) {
  // The message shows Date, a dot, then Time. A valid Time runs from 0 to 86399999, so 86400000 is
  // the first one too large, and Date has to be at least 1.
  struct Case {
    TTimeStamp stamp;
    const char* message;
  } cases[] = {
      {{0, 0}, "'0.0' is not a valid timestamp"},
      {{86400000, 738885}, "'738885.86400000' is not a valid timestamp"},
      {{-1, 738885}, "'738885.-1' is not a valid timestamp"},
      {{0, -5}, "'-5.0' is not a valid timestamp"},
  };
  for (const auto& c : cases) {
    try {
      TimeStampToDateTime(c.stamp);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // TimeStampToMSecs applies the same check, so a bad stamp can't turn into a plausible count.
    EXPECT_THROW(TimeStampToMSecs(c.stamp), EConvertError) << c.message;
  }
}

TEST(TimeStamp, MillisecondsRoundTrip) {
  const TTimeStamp s{45015250, 738885};
  // The count is Date * 86400000 + Time; 45015250 is 12:30:15.250.
  EXPECT_EQ(TimeStampToMSecs(s), int64_t{738885} * MSecsPerDay + 45015250);
  EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(s)), s);
  // A count shorter than one day yields Date 0 without an error in this direction.
  EXPECT_EQ(MSecsToTimeStamp(MSecsPerDay - 1), (TTimeStamp{MSecsPerDay - 1, 0}));
}

TEST(EncodeDecode, RoundTripsExactly) {
  const Parts cases[] = {
      {2023, 12, 31, 12, 30, 15, 250}, {2023, 12, 31, 23, 59, 59, 999}, {2024, 2, 29, 0, 0, 0, 1},
      {1, 1, 1, 0, 0, 0, 0},           {9999, 12, 31, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 0},
      {1899, 12, 29, 6, 0, 0, 0},      {1600, 2, 29, 13, 14, 15, 161},  {1899, 12, 30, 18, 0, 0, 123},
      {1970, 1, 1, 0, 0, 0, 0},        {2000, 2, 29, 7, 7, 7, 7},       {1066, 10, 14, 9, 41, 33, 3},
  };
  // Most times have no exact binary fraction, so decoding has to round. Near the year 9999
  // neighbouring doubles lie about 0.04 ms apart, which still leaves the nearest millisecond
  // unambiguous.
  for (const auto& p : cases) EXPECT_EQ(decode(encode(p)), p) << p;
}

TEST(EncodeDecode, NegativeValuesKeepTheTimeInTheFraction) {
  EXPECT_EQ(encode({1899, 12, 29, 6, 0, 0, 0}), -1.25);
  // 28.12.1899 is day -2 and 18:00 is 0.75 of a day, which gives -2.75. Adding 0.75 to -2 would
  // give -1.25, which is 06:00 on the 29th.
  EXPECT_EQ(encode({1899, 12, 28, 18, 0, 0, 0}), -2.75);
  EXPECT_EQ(decode(-2.75), (Parts{1899, 12, 28, 18, 0, 0, 0}));
  // Both -0.25 and 0.25 mean 06:00 on day zero, so this value decodes but encoding its parts gives
  // 0.25.
  EXPECT_EQ(decode(-0.25), (Parts{1899, 12, 30, 6, 0, 0, 0}));
  EXPECT_EQ(decode(-693593.5), (Parts{1, 1, 1, 12, 0, 0, 0}));
  // A value before the calendar decodes to all zeros and raises nothing, unlike encoding such
  // parts.
  EXPECT_EQ(decode(-693594.0), (Parts{0, 0, 0, 0, 0, 0, 0}));  // before the year 1
}

TEST(EncodeDecode, DecodeDateFullyGivesWeekdayAndLeapYear) {
  uint16_t y, m, d, dow;
  // The return value tells whether the year is a leap year; the weekday comes back in the last
  // argument, counted from 1 for Sunday.
  EXPECT_TRUE(DecodeDateFully(EncodeDate(2024, 3, 1), y, m, d, dow));
  EXPECT_EQ(dow, 6);  // Friday
  EXPECT_FALSE(DecodeDateFully(EncodeDate(2023, 12, 31), y, m, d, dow));
  EXPECT_EQ(dow, 1);  // Sunday
}

TEST(EncodeDecode, InvalidArgumentsRaiseConvertError) {
  struct Case {
    Parts p;
    const char* message;
  } cases[] = {
      {{2023, 2, 29, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{1900, 2, 29, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{0, 1, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{10000, 1, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{75536, 1, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},  // not wrapped to 16 bits
      {{2023, 13, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{2023, 0, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{2023, 4, 31, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{2023, 4, 0, 0, 0, 0, 0}, "Invalid argument to date encode"},
      {{2023, 4, 1, 24, 0, 0, 0}, "Invalid argument to time encode"},
      {{2023, 4, 1, 0, 60, 0, 0}, "Invalid argument to time encode"},
      {{2023, 4, 1, 0, 0, 60, 0}, "Invalid argument to time encode"},
      {{2023, 4, 1, 0, 0, 0, 1000}, "Invalid argument to time encode"},
      {{2023, 4, 1, -1, 0, 0, 0}, "Invalid argument to time encode"},
      {{2023, 2, 30, 25, 0, 0, 0}, "Invalid argument to date encode"},  // date checked first
  };
  for (const auto& c : cases) {
    try {
      encode(c.p);
      ADD_FAILURE() << "no error for " << c.p;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.p;
    }
    // The 42 is a marker: on failure TryEncodeDateTime has to return false and leave its output
    // untouched.
    TDateTime v = 42;
    EXPECT_FALSE(TryEncodeDateTime(c.p.year, c.p.month, c.p.day, c.p.hour, c.p.minute, c.p.second, c.p.msec, v))
        << c.p;
    EXPECT_EQ(v, 42) << c.p;
  }
  // The separate date and time encoders report the same messages as the combined one.
  EXPECT_EQ(convert_error_of([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
  EXPECT_EQ(convert_error_of([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  struct Case {
    int year;
    // A year divisible by 100 is a leap year only if 400 divides it too, hence 2000 and 1600 but
    // not 1900.
    bool leap;
  } leap_cases[] = {{2000, true}, {1900, false}, {2024, true}, {2023, false}, {1600, true}, {4, true}, {1, false}};
  for (const auto& c : leap_cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInAMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
  }
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(DaysInAMonth(2023, m), lengths[m - 1]) << m;
  // A month outside 1 to 12 gives 0 days instead of an exception.
  EXPECT_EQ(DaysInAMonth(2023, 13), 0);
}

TEST(Calendar, Weekdays) {
  // Both numberings describe the same day, so a Sunday is 1 in the first and 7 in the second. The
  // case one millisecond before midnight makes sure the time doesn't push the weekday on.
  struct Case {
    TDateTime value;
    int day_of_week;      // 1 = Sunday
    int day_of_the_week;  // 1 = Monday
  } cases[] = {
      {EncodeDate(2023, 12, 31), 1, 7},
      {EncodeDateTime(2024, 1, 1, 23, 59, 59, 999), 2, 1},
      {0.0, 7, 6},     // 30.12.1899, a Saturday
      {-1.25, 6, 5},   // 29.12.1899 06:00
      {EncodeDate(1, 1, 1), 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayOfWeek(c.value), c.day_of_week) << c.value;
    EXPECT_EQ(DayOfTheWeek(c.value), c.day_of_the_week) << c.value;
  }
}

TEST(Calendar, IsoWeeks) {
  // An ISO week belongs to the year that holds its Thursday. 1.1.2021 is a Friday whose Thursday
  // was 31.12.2020, so it falls in week 53 of 2020; 30.12.2024 is a Monday whose Thursday is
  // 2.1.2025, so it opens week 1 of 2025.
  struct Case {
    Parts date;
    int week;
    int week_year;
    Parts monday;
  } cases[] = {
      {{2021, 1, 1, 15, 0, 0, 0}, 53, 2020, {2020, 12, 28, 0, 0, 0, 0}},
      {{2021, 1, 4, 0, 0, 0, 0}, 1, 2021, {2021, 1, 4, 0, 0, 0, 0}},
      {{2021, 1, 10, 23, 0, 0, 0}, 1, 2021, {2021, 1, 4, 0, 0, 0, 0}},
      {{2024, 12, 30, 0, 0, 0, 0}, 1, 2025, {2024, 12, 30, 0, 0, 0, 0}},
      {{2023, 1, 1, 0, 0, 0, 0}, 52, 2022, {2022, 12, 26, 0, 0, 0, 0}},
      {{2020, 12, 31, 0, 0, 0, 0}, 53, 2020, {2020, 12, 28, 0, 0, 0, 0}},
      {{2023, 6, 15, 0, 0, 0, 0}, 24, 2023, {2023, 6, 12, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    uint16_t year = 0;
    EXPECT_EQ(WeekOfTheYear(encode(c.date), year), c.week) << c.date;
    EXPECT_EQ(year, c.week_year) << c.date;
    EXPECT_EQ(WeekOfTheYear(encode(c.date)), c.week) << c.date;
    // The start of the week is Monday at midnight, so the time of day has to be dropped too.
    EXPECT_EQ(decode(StartOfTheWeek(encode(c.date))), c.monday) << c.date;
  }
}

TEST(Calendar, DateOfTimeOfAndSameDate) {
  EXPECT_EQ(DateOf(encode({2023, 12, 31, 12, 30, 15, 250})), EncodeDate(2023, 12, 31));
  EXPECT_EQ(decode(TimeOf(encode({2023, 12, 31, 12, 30, 15, 250}))), (Parts{1899, 12, 30, 12, 30, 15, 250}));
  EXPECT_EQ(DateOf(-1.25), -1.0);
  // The time is returned as a positive fraction even for a negative value.
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  // Lies 0.4 ms before midnight. DateOf and TimeOf have to round to the millisecond before they
  // split the value; cutting off the fraction would give day 0 and disagree with decoding.
  const double almost_one = 1.0 - 0.4 / MSecsPerDay;  // decodes as 31.12.1899 00:00:00.000
  EXPECT_EQ(DateOf(almost_one), 1.0);
  EXPECT_EQ(TimeOf(almost_one), 0.0);
  EXPECT_TRUE(SameDate(EncodeDate(2023, 12, 31), encode({2023, 12, 31, 23, 59, 59, 999})));
  EXPECT_FALSE(SameDate(EncodeDate(2023, 12, 31), EncodeDate(2024, 1, 1)));
  EXPECT_TRUE(SameDate(-0.25, 0.75));  // both 30.12.1899
}

TEST(Arithmetic, IncMonthKeepsTimeAndClampsTheDay) {
  // A day that the target month lacks becomes that month's last day: 31 January plus one month is
  // 29 February in 2024 and 28 February in 2023.
  struct Case {
    Parts from;
    int months;
    Parts to;
  } cases[] = {
      {{2024, 1, 31, 8, 15, 0, 5}, 1, {2024, 2, 29, 8, 15, 0, 5}},
      {{2023, 1, 31, 0, 0, 0, 0}, 1, {2023, 2, 28, 0, 0, 0, 0}},
      {{2023, 3, 31, 0, 0, 0, 0}, -1, {2023, 2, 28, 0, 0, 0, 0}},
      {{2023, 12, 15, 23, 59, 59, 999}, 1, {2024, 1, 15, 23, 59, 59, 999}},
      {{2023, 1, 15, 0, 0, 0, 0}, -13, {2021, 12, 15, 0, 0, 0, 0}},
      {{2023, 1, 15, 0, 0, 0, 0}, 0, {2023, 1, 15, 0, 0, 0, 0}},
      {{1900, 1, 29, 6, 0, 0, 0}, -1, {1899, 12, 29, 6, 0, 0, 0}},  // into the negative values
  };
  for (const auto& c : cases) EXPECT_EQ(decode(IncMonth(encode(c.from), c.months)), c.to) << c.from;
  // Without a count the step is one month.
  EXPECT_EQ(decode(IncMonth(encode({2023, 5, 31, 0, 0, 0, 0}))), (Parts{2023, 6, 30, 0, 0, 0, 0}));
  // Results outside the years 1 to 9999 raise an error and are not clamped.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
}

TEST(Arithmetic, IncrementsAreExactAndCrossDayZero) {
  const TDateTime base = encode({2023, 12, 31, 12, 30, 15, 250});
  struct Case {
    TDateTime value;
    Parts expected;
  } cases[] = {
      {IncMilliSecond(base, 1), {2023, 12, 31, 12, 30, 15, 251}},
      {IncMilliSecond(base, -250), {2023, 12, 31, 12, 30, 15, 0}},
      {IncSecond(base, 45), {2023, 12, 31, 12, 31, 0, 250}},
      {IncMinute(base, 30), {2023, 12, 31, 13, 0, 15, 250}},
      {IncHour(base, 12), {2024, 1, 1, 0, 30, 15, 250}},
      {IncDay(base, 1), {2024, 1, 1, 12, 30, 15, 250}},
      {IncDay(base, -365), {2022, 12, 31, 12, 30, 15, 250}},
      {IncHour(-1.25, 24), {1899, 12, 30, 6, 0, 0, 0}},
      {IncHour(0.25, -24), {1899, 12, 29, 6, 0, 0, 0}},
      {IncHour(0.25, -7), {1899, 12, 29, 23, 0, 0, 0}},
      {IncMinute(-0.25, 60), {1899, 12, 30, 7, 0, 0, 0}},  // -0.25 is 30.12.1899 06:00
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.value), c.expected) << c.expected;
  // Plain subtraction would give 0.25 - 1 = -0.75, which means 18:00 on day zero. The right result
  // is 06:00 on the day before, -1.25.
  EXPECT_EQ(IncHour(0.25, -24), -1.25);
  // Steps through every millisecond remainder; at i = 750 the expected value wraps from 999 to 0.
  // ASSERT ends the test at the first mismatch.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(decode(IncMilliSecond(base, i)).msec, (250 + i) % 1000) << i;
  EXPECT_THROW(IncDay(EncodeDate(1, 1, 1), -1), EConvertError);
}

TEST(Arithmetic, SpansBetweenValues) {
  const TDateTime a = encode({2023, 12, 31, 12, 30, 15, 250});
  // 999 ms after a, just short of a full second. The spans ignore the order of their arguments and
  // count only completed units.
  const TDateTime b = encode({2023, 12, 31, 12, 30, 16, 249});
  EXPECT_EQ(MilliSecondsBetween(a, b), 999);
  EXPECT_EQ(MilliSecondsBetween(b, a), 999);
  EXPECT_EQ(SecondsBetween(a, b), 0);
  EXPECT_EQ(SecondsBetween(a, IncMilliSecond(b, 1)), 1);
  EXPECT_EQ(DaysBetween(a, IncMilliSecond(IncDay(a, 3), -1)), 2);
  EXPECT_EQ(DaysBetween(a, IncDay(a, 3)), 3);
  // The doubles differ by 1.5, although the moments are exactly one day apart.
  EXPECT_EQ(DaysBetween(-1.25, 0.25), 1);  // 29.12.1899 06:00 to 30.12.1899 06:00
  EXPECT_EQ(MilliSecondsBetween(-0.25, 0.25), 0);
}

TEST(UnixTime, ConvertsBothWays) {
  struct Case {
    Parts utc;
    int64_t unix_msecs;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{2001, 9, 9, 1, 46, 40, 0}, 1000000000000},
      {{2023, 12, 31, 12, 30, 15, 250}, 1704025815250},
      {{1969, 12, 31, 23, 59, 59, 0}, -1000},
      {{1800, 1, 1, 6, 0, 0, 0}, -5364640800000},  // a negative date-time value
      {{1, 1, 1, 0, 0, 0, 0}, -62135596800000},
      {{9999, 12, 31, 23, 59, 59, 999}, 253402300799999},
  };
  for (const auto& c : cases) {
    const TDateTime v = encode(c.utc);
    EXPECT_EQ(DateTimeToUnixMSecs(v), c.unix_msecs) << c.utc;
    EXPECT_EQ(UnixMSecsToDateTime(c.unix_msecs), v) << c.utc;
    // Only whole seconds survive the conversion to seconds and back, so the case ending in 250 ms
    // is left out.
    if (c.unix_msecs % 1000 == 0) {
      EXPECT_EQ(DateTimeToUnix(v), c.unix_msecs / 1000) << c.utc;
      EXPECT_EQ(UnixToDateTime(c.unix_msecs / 1000), v) << c.utc;
    }
  }
  EXPECT_EQ(DateTimeToUnix(encode({2023, 12, 31, 12, 30, 15, 999})), 1704025815);
  // The instant is -500 ms; rounding down would give -1.
  EXPECT_EQ(DateTimeToUnix(encode({1969, 12, 31, 23, 59, 59, 500})), 0);  // truncated towards zero
}

}  // namespace
