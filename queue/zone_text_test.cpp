/*
 * Checks both directions of the zone text with tables of cases, among them rounding ties, values
 * that cannot be written, missing fields and surplus ones.
 */
#include "queue/zone_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ZoneText, WritesRoundedLeftTopWidthHeight) {
  struct Case {
    TRelRect zone;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 10.5 and 11.5 are both ties and go to their even neighbours 10 and 12.
  const Case cases[] = {
      {{10.5, 20.4, 99, 99, 30, 40}, "10,20,30,40"},  // right and bottom are not read
      {{11.5, -0.5, 0, 0, 2.5, 1e6}, "12,0,2,1000000"},
      {{}, "0,0,0,0"},
      {{nan, 1, 0, 0, 1, 1}, "0,0,0,0"},
      {{1, 1, 0, 0, 1e300, 1}, "0,0,0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelRectToStr(c.zone), c.text) << c.text;
}

TEST(ZoneText, ReadsFourNumbersIntoAllSixValues) {
  struct Case {
    std::string text;
    TRelRect zone;
  };
  // "1.5,2,3" leaves the height 0, so bottom equals top; "extra" is a fifth field that the reader
  // does not reach.
  const Case cases[] = {
      {"10,20,30,40", {10, 20, 40, 60, 30, 40}},
      {"1.5,2,3", {1.5, 2, 4.5, 2, 3, 0}},
      {"", {}},
      {"1,x,3,4", {}},
      {"1,2,3,4,extra", {1, 2, 4, 6, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToRelRect(c.text), c.zone) << c.text;
}

}  // namespace
