/*
 * Checks the script-facing date helpers against exact results for parsing, stamp texts, ISO 8601,
 * calendar arithmetic and locale patterns. The fixture pins the three outside inputs, which are
 * zone, clock and default format settings, before each body and releases them afterwards, so
 * results that depend on "now" can be written as literals. Where the class of the same name in
 * vx::url is tested too, it gets the same input as the script-facing one, which fixes where the
 * two agree and where they differ. Most comparisons are exact on the floating-point day count;
 * only the zone shifts allow a tolerance.
 */
#include "foundation/vx_date_time.h"

#include <gtest/gtest.h>

#include "foundation/url_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/datetime/time_zone.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Every test runs in both zones with the clock at 2025-06-15 10:00 UTC and
// the invariant (en-US) settings as the process default.
class DateTimeTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The expectations rest on these values: the year 2025 completes a date without a year, June
  // gives quarter 2 and Berlin's summer offset, and the 15th is a Sunday. Changing the instant
  // means recalculating all of those.
  void SetUp() override {
    zone_ = std::make_unique<vx::ScopedTimeZone>(GetParam());
    clock_ = std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(EncodeDateTime(2025, 6, 15, 10, 0, 0, 0)));
    SetDefaultFormatSettings(TFormatSettings::Invariant());
  }
  // The default settings are process-wide, so they must be reset here or later tests in the same
  // program would inherit the invariant ones. The rest is undone in the reverse order of SetUp.
  void TearDown() override {
    ResetDefaultFormatSettings();
    clock_.reset();
    zone_.reset();
  }
  std::unique_ptr<vx::ScopedTimeZone> zone_;
  std::unique_ptr<vx::ScopedClock> clock_;
};

// Test name suffixes may hold only letters, digits and underscores, so "Europe/Berlin" cannot
// serve as one. The lambda looks only at the first letter; a further zone needs its own branch,
// because suffixes must be unique.
INSTANTIATE_TEST_SUITE_P(Zones, DateTimeTest, ::testing::Values("Europe/Berlin", "UTC"),
                         [](const auto& info) { return std::string(info.param[0] == 'E' ? "Berlin" : "Utc"); });

TEST_P(DateTimeTest, TimeStampTextsBothWays) {
  TDateTime noon = EncodeDateTime(2023, 12, 31, 12, 0, 0, 0);
  // The date part comes first, then the milliseconds since midnight, each as eight hex digits:
  // B4645h is day 738885 and 2932E00h is 43200000, twelve hours.
  EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(noon, false), "000B4645h02932E00h");
  EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(noon, true), "#738885#43200000");
  // Date-time 0 is not stamp 0: its day number is 693594, or A955Ah.
  EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(0, false), "000A955Ah00000000h");
  EXPECT_EQ(TvxDateTime::TimeStampStrToDateTime(u"000B4645h02932E00h"), noon);
  EXPECT_EQ(TvxDateTime::TimeStampStrToDateTime(u" #738885#43200000 "), noon);
  // Hex digits are read in either case, and text after the second "h" is ignored.
  EXPECT_EQ(TvxDateTime::TimeStampStrToDateTime(u"000b4645h02932e00hTRAILING"), noon);
  EXPECT_EQ(vx::url::TvxDateTime::TimeStampStrToDateTime(u"000B4645h02932E00h"), noon);
  // The initializer gives the time first and the date second, the reverse of the text order, so -1
  // comes out in front. Negative parts appear as 32-bit two's complement in the hex form and with
  // a sign in the compact one.
  TTimeStamp negative{-5, -1};
  EXPECT_EQ(TvxDateTime::TimeStampToStr(negative, false), "FFFFFFFFhFFFFFFFBh");
  EXPECT_EQ(TvxDateTime::TimeStampToStr(negative, true), "#-1#-5");
  TTimeStamp back;
  EXPECT_TRUE(TvxDateTime::StrToTimeStamp(u"FFFFFFFFhFFFFFFFBh", back));
  EXPECT_EQ(back, negative);
}

TEST_P(DateTimeTest, TimeStampFallbackAndInvalidStamps) {
  TTimeStamp ts;
  // Reading the stamp and converting it are separate steps: "#0#0" is well formed and gives (0,
  // 0), but day 0 is no valid date, so only the conversion raises.
  EXPECT_TRUE(TvxDateTime::StrToTimeStamp(u"#0#0", ts));
  EXPECT_EQ(ts, (TTimeStamp{0, 0}));
  EXPECT_THROW(TvxDateTime::TimeStampStrToDateTime(u"#0#0"), EConvertError);
  EXPECT_EQ(TvxDateTime::TimeStampStrToDateTime(u"2023-12-31"), EncodeDate(2023, 12, 31));
  EXPECT_EQ(TvxDateTime::TimeStampStrToDateTime(u"31.12.2023 14:05:00"), EncodeDateTime(2023, 12, 31, 14, 5, 0, 0));
  // Text without a date still succeeds, because the format lists fall back to date-time 0. The
  // stamp is then day 693594, which differs from the (0, 0) of a real failure.
  EXPECT_TRUE(TvxDateTime::StrToTimeStamp(u"no date at all", ts));
  EXPECT_EQ(ts, DateTimeToTimeStamp(0));
  // The inner stamp of the fallback is invalid: its error is caught.
  EXPECT_FALSE(TvxDateTime::StrToTimeStamp(u"#x##0#0", ts));
  // The stamp still held day 693594 from the call before, so this shows that a failure overwrites
  // it.
  EXPECT_EQ(ts, (TTimeStamp{0, 0}));
}

TEST_P(DateTimeTest, StrToDateExtFormats) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> formats;
    TDate expected;
  };
  // This is the day before date 0, so a returned default cannot be mistaken for a zero result or
  // for an expected date below.
  const TDate dflt = -1;
  // Two-digit years change century between 54 (2054) and 55 (1955), and a missing year is taken
  // from the fixed clock. The eight-digit rule needs the format in lower case. With a blank
  // separator, repeated blanks count as one, but a trailing non-number still fails.
  const Case cases[] = {
      {u"31.12.2023", {u"yyyy-mm-dd", u"dd.mm.yyyy"}, EncodeDate(2023, 12, 31)},
      {u"2023-12-31", {u"dd.mm.yyyy"}, dflt},
      {u"31.12.23", {u"dd.mm.yyyy"}, EncodeDate(2023, 12, 31)},
      {u"31.12.54", {u"dd.mm.yyyy"}, EncodeDate(2054, 12, 31)},
      {u"31.12.55", {u"dd.mm.yyyy"}, EncodeDate(1955, 12, 31)},
      {u"31.12", {u"dd.mm.yyyy"}, EncodeDate(2025, 12, 31)},
      {u"20231231", {u"yyyymmdd"}, EncodeDate(2023, 12, 31)},
      {u"20231231", {u"YYYYMMDD"}, dflt},
      {u"12/31/2023", {u"mm/dd/yyyy"}, EncodeDate(2023, 12, 31)},
      {u" 2023-12-31 ", {u"yyyy-mm-dd"}, EncodeDate(2023, 12, 31)},
      {u"31.12.2023", {}, dflt},
      {u"31.02.2023", {u"dd.mm.yyyy"}, dflt},
      {u"31.12.20231", {u"dd.mm.yyyy"}, dflt},
      {u"31 12 2023", {u"dd mm yyyy"}, EncodeDate(2023, 12, 31)},  // a blank separator
      {u"31  12 2023", {u"dd mm yyyy"}, EncodeDate(2023, 12, 31)},
      {u"31 12", {u"dd mm yyyy"}, EncodeDate(2025, 12, 31)},
      {u"31 12 x", {u"dd mm yyyy"}, dflt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxDateTime::StrToDateExt(c.text, c.formats, dflt), c.expected) << u8(c.text);
  // The vector type is spelled out to select the overload that takes narrow format strings.
  EXPECT_EQ(TvxDateTime::StrToDateExt(u"31.12.2023", std::vector<std::string>{"dd.mm.yyyy"}, dflt),
            EncodeDate(2023, 12, 31));
  // The internal copy has no eight-digit rule.
  EXPECT_EQ(vx::url::TvxDateTime::StrToDateExt(u"20231231", std::vector<std::u16string>{u"yyyymmdd"}, dflt), dflt);
}

TEST_P(DateTimeTest, TimeAndDateTimeFormats) {
  EXPECT_EQ(TvxDateTime::StrToTimeExt(u"123456", {u"hhnnss"}, -1), EncodeTime(12, 34, 56, 0));
  EXPECT_EQ(vx::url::TvxDateTime::StrToTimeExt(u"123456", {u"hhnnss"}, -1), -1);
  // The fraction is not covered by the format, so the whole text is refused rather than cut to
  // 12:34:56.
  EXPECT_EQ(TvxDateTime::StrToTimeExt(u"12:34:56.789", {u"hh:nn:ss"}, -1), -1);
  EXPECT_EQ(TvxDateTime::StrToTimeExt(u"3:04 PM", {u"hh:nn"}, -1), EncodeTime(15, 4, 0, 0));
  EXPECT_EQ(TvxDateTime::StrToDateTimeExt(u"2023-12-31T08:15:00", {u"yyyy-mm-dd"}, {u"hh:nn:ss"}, -1),
            EncodeDateTime(2023, 12, 31, 8, 15, 0, 0));
  EXPECT_EQ(TvxDateTime::StrToDateTime_ISO(u"2023-12-31 08:15:00"), EncodeDateTime(2023, 12, 31, 8, 15, 0, 0));
  EXPECT_EQ(TvxDateTime::StrToDate_ISO(u"31.12.2023"), 0);
  EXPECT_EQ(TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(u"20231231"), EncodeDate(2023, 12, 31));
  // The absent day counts as 0, which forms no valid date. In the line above, only the time was
  // absent, and zeros there mean midnight.
  EXPECT_THROW(TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(u"202312"), EConvertError);
  EXPECT_THROW(vx::url::TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(u"20231231"), EConvertError);
  EXPECT_EQ(TvxDateTime::StrToDateTime_YYYYMMDD(u"20231231"), EncodeDate(2023, 12, 31));
  EXPECT_THROW(TvxDateTime::StrToDateTime_YYYYMMDD(u"2023xx31"), EConvertError);
}

TEST_P(DateTimeTest, Iso8601Texts) {
  // Digits after the point are a count of milliseconds, not a decimal fraction: "5" gives 5 ms and
  // "500" gives 500 ms.
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"12:30:15.5", false), EncodeTime(12, 30, 15, 5));
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"12:30:15.500", false), EncodeTime(12, 30, 15, 500));
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"2023-12-31 12:30", false), EncodeDateTime(2023, 12, 31, 12, 30, 0, 0));
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"2023-12-31T12:00:00.000Z", false),
            EncodeDateTime(2023, 12, 31, 12, 0, 0, 0));
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"2023-12-31T12:00:00+01:00", false),
            EncodeDateTime(2023, 12, 31, 11, 0, 0, 0));
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(u"garbage", false), 0);
  EXPECT_THROW(TvxDateTime::ISO8601ToDateTime(u"garbage", true), EConvertError);
  EXPECT_EQ(TvxDateTime::DateTimeToISO8601Str(EncodeDate(2023, 12, 31)), u"2023-12-31");
  // Zero has neither a day nor a time part; it is written as a date, not as "00:00:00".
  EXPECT_EQ(TvxDateTime::DateTimeToISO8601Str(0), u"1899-12-30");
  EXPECT_EQ(TvxDateTime::DateTimeToISO8601Str(EncodeTime(12, 30, 15, 250)), u"12:30:15");
  TDateTime both = EncodeDateTime(2023, 12, 31, 12, 0, 0, 0);
  EXPECT_EQ(TvxDateTime::DateTimeToISO8601Str(both), u"2023-12-31T12:00:00.000Z");
  // The round trip is exact because the writer adds "Z" without shifting the value and the reader
  // takes "Z" as offset zero.
  EXPECT_EQ(TvxDateTime::ISO8601ToDateTime(TvxDateTime::DateTimeToISO8601Str(both), true), both);
  EXPECT_EQ(TvxDateTime::DateTimeToISOStr(both), u"2023-12-31 12:00:00");
}

TEST_P(DateTimeTest, UnixWeeksQuartersAndDurations) {
  // One above the limit for seconds, so the number is read as milliseconds: 1000000000 seconds
  // after 1970.
  EXPECT_EQ(TvxDateTime::UnixTimeToDateTime(1000000000000), EncodeDateTime(2001, 9, 9, 1, 46, 40, 0));
  // The largest value still read as seconds lies far beyond year 9999, so no encoded date can
  // express it. The expected value is calculated as a plain day count instead.
  EXPECT_EQ(TvxDateTime::UnixTimeToDateTime(999999999999), 999999999999 / 86400.0 + UnixDateDelta);
  // 1 January 2021 is a Friday in week 53 of 2020, so week 1 starts on the 4th. Week 0 then gives
  // the Monday before that, 28 December.
  EXPECT_EQ(TvxDateTime::WeekToDate(1, 2021), EncodeDate(2021, 1, 4));
  EXPECT_EQ(TvxDateTime::WeekToDate(0, 2021), EncodeDate(2020, 12, 28));
  EXPECT_EQ(TvxDateTime::WeekToDate(53, 2020), EncodeDate(2020, 12, 28));
  EXPECT_THROW(TvxDateTime::WeekToDate(1, 0), EConvertError);
  // 1 January 9999 lies in week 53 of 9998.
  EXPECT_EQ(TvxDateTime::WeekToDate(53, 9999), EncodeDate(9998, 12, 28));
  EXPECT_EQ(TvxDateTime::GetQuarter(), 2);
  // 90061 is 86400 + 3600 + 60 + 1, one of each unit.
  EXPECT_EQ(TvxDateTime::SecToTimeExt(90061), "1 day 01:01:01");
  EXPECT_EQ(TvxDateTime::SecToTimeExt(3661), "01:01:01");
  EXPECT_EQ(TvxDateTime::SecToTimeExt(180000), "2 days 02:00:00");
  EXPECT_EQ(TvxDateTime::SecToTimeExt(59), "00:00:59");
  EXPECT_EQ(TvxDateTime::SecToLangTime(93784), "1 day, 2 hours, 3 minutes and 4 seconds");
  // Units that are zero are left out, and "and" joins the last two that remain.
  EXPECT_EQ(TvxDateTime::SecToLangTime(7260), "2 hours and 1 minute");
  EXPECT_EQ(TvxDateTime::SecToLangTime(86400), "1 day");
  EXPECT_EQ(TvxDateTime::SecToLangTime(61), "1 minute and 1 second");
  EXPECT_EQ(TvxDateTime::SecToLangTime(0), "");
}

TEST_P(DateTimeTest, UtcBiasFollowsTheZone) {
  bool berlin = std::string(GetParam()) == "Europe/Berlin";
  TDateTime local = EncodeDateTime(2023, 12, 31, 12, 0, 0, 0);
  // June: Berlin is two hours ahead of UTC.
  TDateTime expected_gmt = berlin ? EncodeDateTime(2023, 12, 31, 10, 0, 0, 0) : local;
  // The date is in December, when Berlin is one hour ahead, yet the shift is two hours because the
  // offset of the June clock applies. The tolerance of 1e-9 days is below 0.1 ms and absorbs
  // rounding in the day fraction.
  EXPECT_NEAR(TvxDateTime::LocaleDateTimeToGMT(local), expected_gmt, 1e-9);
  EXPECT_NEAR(TvxDateTime::GMTToLocaleDateTime(expected_gmt), local, 1e-9);
  EXPECT_NEAR(TvxDateTime::GMTNow(), EncodeDateTime(2025, 6, 15, 10, 0, 0, 0), 1e-9);
  EXPECT_EQ(TvxDateTime::CreateGMTTimeStampStr(), u"20250615100000000");
  EXPECT_EQ(TvxDateTime::CreateTimeStampStr(), berlin ? u"20250615120000000" : u"20250615100000000");
}

TEST_P(DateTimeTest, LocalePatternsAndDayNames) {
  try {
    TvxDateTime::ShortDateFormat(u"xx");
    // Without this line the test would pass silently if the unknown code were accepted.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"LCID for locale XX not found!");
  }
  EXPECT_EQ(TvxDateTime::ShortDateFormat(u"de"), u"dd.MM.yyyy");
  EXPECT_EQ(TvxDateTime::ShortDateFormat(u"DEU"), u"dd.MM.yyyy");
  EXPECT_EQ(TvxDateTime::ShortDateFormat(u"fr-FR"), u"dd/MM/yyyy");
  EXPECT_EQ(TvxDateTime::ShortDateFormat(u"en-US"), u"M/d/yyyy");
  EXPECT_EQ(TvxDateTime::ShortDateFormat(), u"M/d/yyyy");
  struct Case {
    std::string name;
    int32_t day;
  };
  // Matching ignores case and accepts any beginning of a name. "S" fits both Saturday and Sunday
  // and gives Sunday, while the empty text gives 0 although it begins every name.
  for (const Case& c : {Case{"Sa", 7}, {"So", 1}, {"Mo", 2}, {"MON", 2}, {"montag", 2}, {"S", 1}, {"", 0}, {"xyz", 0}})
    EXPECT_EQ(TvxDateTime::GetDayNumberFromStr(c.name), c.day) << c.name;
  EXPECT_TRUE(TvxDateTime::StrIsToday("Sunday"));  // 15 June 2025
  EXPECT_FALSE(TvxDateTime::StrIsToday("Mo"));
}

}  // namespace
