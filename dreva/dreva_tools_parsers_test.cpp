/*
 * Pins how the static parsers of TvxDrevaTools turn free text into numbers, booleans and
 * calendar-week dates. The cases are mostly table rows, each traced by its text so that a failure
 * names its input. The number and boolean parsers answer with a Variant whose Null means that
 * nothing was found, while the week parser answers 0 for that and raises for an impossible week or
 * year. The week tests share a fixture that fixes the current date in June 2024, because the
 * reference year decides which years are accepted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/vx_dreva_tools.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using enum TvxElementSubDataType;

TEST(DrevaValueParsers, NumeralFromText) {
  struct Case {
    std::u16string text;
    bool is_float;
    Variant expected;
  };
  const Case cases[] = {
      {u"Invoice 4711 of 12.03", false, Variant(int64_t{4711})},
      {u"Invoice 4711 of 12.03", true, Variant(12.03)},  // the last run, with its separator
      {u"Total 1.234,50 EUR 7", true, Variant(1234.5)},  // the first run with a separator before the end
      {u"4711 and 12", true, Variant(12.0)},             // no separator anywhere: the last run
      {u"a , b", true, Variant(0.0)},                    // a lone comma reads as nothing
      {u"no digits", false, Variant::Null()},
      {u"no digits", true, Variant::Null()},
      {u"12.50", false, Variant(int64_t{12})},  // without Float "." ends the run
      {u"", true, Variant::Null()},
      {u"No 99999999999999999999", false, Variant(int64_t{-1})},  // beyond 64 bits: the error value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + (c.is_float ? " / Float" : ""));
    const Variant v = TvxDrevaTools::TryGetNumeralFromText(c.text, c.is_float);
    // The type is checked before the value because to_double would make an integer 12 and a double
    // 12.0 look alike. A mismatch ends the whole test, so later rows are not run.
    ASSERT_EQ(v.VarType(), c.expected.VarType());
    if (!v.is_null()) {
      EXPECT_EQ(v.to_double(), c.expected.to_double());
    }
  }
}

TEST(DrevaValueParsers, NumeralsFromText) {
  // With Float a run needs a separator to count: 4711 is passed over and only 12,50 is collected.
  const TVariantArray floats = TvxDrevaTools::TryGetNumeralsFromText(u"4711 12,50", true);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats[0].VarType(), varDouble);
  EXPECT_EQ(floats[0].to_double(), 12.5);

  // In 1.000,5 the dot before the comma groups thousands, which gives 1000.5.
  const TVariantArray skipped = TvxDrevaTools::TryGetNumeralsFromText(u".5 3.25 , 1.000,5", true);
  ASSERT_EQ(skipped.size(), 2u);  // ".5" and "," do not begin with a digit
  EXPECT_EQ(skipped[0].to_double(), 3.25);
  EXPECT_EQ(skipped[1].to_double(), 1000.5);

  // Without Float the dot splits 12.50 into the two integers 12 and 50, so three values come from
  // two written numbers.
  const TVariantArray integers = TvxDrevaTools::TryGetNumeralsFromText(u"No. 4711, 12.50", false);
  ASSERT_EQ(integers.size(), 3u);
  EXPECT_EQ(integers[0].VarType(), varInt64);
  EXPECT_EQ(integers[0].to_int64(), 4711);
  EXPECT_EQ(integers[1].to_int64(), 12);
  EXPECT_EQ(integers[2].to_int64(), 50);

  EXPECT_TRUE(TvxDrevaTools::TryGetNumeralsFromText(u"none", true).empty());
}

// Without BoolTrue a text that is no yes-word gives Null; with BoolTrue the same miss gives false.
// Blanks around the text and letter case do not matter: " yes " matches "Yes".
TEST(DrevaValueParsers, BooleanFromText) {
  struct Case {
    std::u16string text;
    std::u16string bool_true;
    Variant expected;
  };
  const Case cases[] = {
      {u"nein", u"", Variant::Null()},  // never false without BoolTrue
      {u"ja", u"", Variant(true)},     {u" X ", u"", Variant(true)},    {u" yes ", u"Yes", Variant(true)},
      {u"no", u"Yes", Variant(false)}, {u"ja", u"Yes", Variant(false)},  // BoolTrue replaces the yes-words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + " / " + u8(c.bool_true));
    // An empty bool_true stands for the call without a second argument, so the table covers both
    // forms.
    const Variant v = c.bool_true.empty() ? TvxDrevaTools::TryGetBooleanFromText(c.text)
                                          : TvxDrevaTools::TryGetBooleanFromText(c.text, c.bool_true);
    ASSERT_EQ(v.VarType(), c.expected.VarType());
    if (!v.is_null()) {
      EXPECT_EQ(v.to_bool(), c.expected.to_bool());
    }
  }
}

class DrevaCalendarWeek : public ::testing::Test {
 protected:
  // Built anew for each test. Noon in the middle of the year keeps the year at 2024 in whatever
  // time zone it is read.
  vx::ScopedClock clock_{vx::FixedClock::at_utc(EncodeDateTime(2024, 6, 15, 12, 0, 0, 0))};
};

TEST_F(DrevaCalendarWeek, WeeksAndYearsOfTheText) {
  struct Case {
    std::u16string text;
    TvxElementSubDataType type;
    TDateTime expected;
  };
  // The expected dates are the Mondays of the weeks. Week 1 of 2024 starts on 1 January, so week
  // 12 starts 77 days later, on 18 March.
  const Case cases[] = {
      {u"KW 12 2024", vxDT_DateTime_Date, EncodeDate(2024, 3, 18)},
      {u"week 5 of 2025", vxDT_DateTime_Date, EncodeDate(2025, 1, 27)},
      {u"KW 3/25", vxDT_DateTime_Date, EncodeDate(2025, 1, 13)},    // one and two digits: week, year
      {u"24 12", vxDT_DateTime_Date_DMY, EncodeDate(2024, 3, 18)},  // week equals YY: exchanged
      {u"12 24", vxDT_DateTime_Date_DMY, EncodeDate(2024, 3, 18)},
      {u"24 12", vxDT_DateTime_Date_YMD, EncodeDate(2024, 3, 18)},  // year first
      {u"12 24", vxDT_DateTime_Date_MDY, EncodeDate(2024, 3, 18)},
      {u"60 24", vxDT_DateTime_Date_DMY, EncodeDate(2060, 6, 7)},  // a week above 53 is the year
      // Other types read no week from two numbers; the calendar-week text reading then finds one.
      {u"12 24", vxDT_DateTime_Date, EncodeDate(2024, 3, 18)},
      {u"nothing here", vxDT_DateTime_Date, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    // A document date of 0 leaves the reference year to the fixed clock.
    EXPECT_EQ(TvxDrevaTools::TryGetCalendarWeekFromText(c.text, 0, c.type), c.expected);
  }
}

TEST_F(DrevaCalendarWeek, FailuresAreWrapped) {
  using ::testing::AllOf;
  using ::testing::EndsWith;
  using ::testing::HasSubstr;
  using ::testing::StartsWith;
  using ::testing::StrEq;
  using ::testing::ThrowsMessage;
  const std::string prefix = "compiling calendar week exception (";
  // 2031 is too far from the reference year 2024; the last check below accepts the same text with
  // a document date in 2030.
  EXPECT_THAT([] { TvxDrevaTools::TryGetCalendarWeekFromText(u"KW 12 2031", 0, vxDT_DateTime_Date); },
              ThrowsMessage<Exception>(AllOf(StartsWith(prefix), HasSubstr("invalid year"), EndsWith(")"))));
  EXPECT_THAT([] { TvxDrevaTools::TryGetCalendarWeekFromText(u"KW 54 2024", 0, vxDT_DateTime_Date); },
              ThrowsMessage<Exception>(StrEq(prefix + "invalid calender week number)")));
  // Both numbers are above 53, so neither order yields a week.
  EXPECT_THAT([] { TvxDrevaTools::TryGetCalendarWeekFromText(u"77 88", 0, vxDT_DateTime_Date_DMY); },
              ThrowsMessage<Exception>(StrEq(prefix + "invalid calender week)")));
  // The document date gives the reference year.
  EXPECT_EQ(TvxDrevaTools::TryGetCalendarWeekFromText(u"KW 12 2031", EncodeDate(2030, 1, 1), vxDT_DateTime_Date),
            EncodeDate(2031, 3, 17));
}

}  // namespace
