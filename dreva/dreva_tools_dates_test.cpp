/*
 * Checks that date text becomes date variants: one parser returns the first date or Null, the
 * other returns all dates or an empty array. Both run under a fixed clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/vx_dreva_tools.h"
#include "platform/datetime/clock.h"
#include "platform/variant/variant.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

class DrevaDateParsers : public ::testing::Test {
 protected:
  // Holds the current time at noon on 15 June 2024, so that results cannot depend on the day of
  // the run.
  vx::ScopedClock clock_{vx::FixedClock::at_utc(EncodeDateTime(2024, 6, 15, 12, 0, 0, 0))};
};

TEST_F(DrevaDateParsers, FirstDateOfTheText) {
  struct Case {
    std::u16string text;
    TDateTime expected;  // 0: Null
  };
  const Case cases[] = {
      {u"Rechnung vom 12. M\u00e4rz 2024", EncodeDate(2024, 3, 12)},  // month name, day first
      {u"Invoice date 2024-03-12, due 2024-04-11", EncodeDate(2024, 3, 12)},
      {u"Leistung .03.2024", EncodeDate(2024, 3, 1)},  // month and year only
      {u"Total 4711,00 EUR", 0},
      {u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    const Variant v = TvxDrevaTools::TryGetDateFromText(c.text);
    // Zero can serve as the mark for Null because no case expects the day that TDateTime counts
    // from.
    if (c.expected == 0) {
      EXPECT_TRUE(v.is_null());
    } else {
      ASSERT_EQ(v.VarType(), varDate);
      EXPECT_EQ(v.to_double(), c.expected);
    }
  }
}

TEST_F(DrevaDateParsers, AllDatesInTheFindersOrder) {
  // Both texts are ambiguous; the day is expected first, so 03.12.2024 is 3 December.
  const TVariantArray dates = TvxDrevaTools::TryGetDatesFromText(u"Lieferung 03.12.2024\r\nRechnung 05.12.2024");
  ASSERT_EQ(dates.size(), 2u);
  EXPECT_EQ(dates[0].VarType(), varDate);
  EXPECT_EQ(dates[0].to_double(), EncodeDate(2024, 12, 3));
  EXPECT_EQ(dates[1].to_double(), EncodeDate(2024, 12, 5));
  EXPECT_TRUE(TvxDrevaTools::TryGetDatesFromText(u"no date").empty());
}

}  // namespace
