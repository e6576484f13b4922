#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dreva/date_finder_tables.h"
#include "dreva/vx_date_finder.h"
#include "platform/datetime/clock.h"
#include "platform/regex/regex.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::items;
using vx::test::u8;
using Lines = std::vector<std::u16string>;

// The internal steps, reached through a derived class.
struct Finder : TvxDateFinder {
  using TvxDateFinder::CheckDate;
  using TvxDateFinder::FixDigitLookalikes;
  using TvxDateFinder::GetDatesOfAllRegions;
  using TvxDateFinder::NormalizeDelimiters;
};

// The clock at noon (UTC) of a day, so the local date is that day.
std::unique_ptr<vx::ScopedClock> clock_at(int32_t year, int32_t month, int32_t day) {
  return std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(EncodeDateTime(year, month, day, 12, 0, 0, 0)));
}

struct Found {
  Lines dates;
  int32_t region;
  std::u16string content;
};

Found all_dates(std::u16string content, int32_t region, bool replace_months) {
  TStringList list;
  TvxDateFinder::GetAllDates(content, region, replace_months, list);
  return {items(list), region, content};
}

TEST(DateFinder, MonthTableHasAMonthForEveryWord) {
  size_t words = 0;
  for (const vx::date_finder::MonthLine& line : vx::date_finder::kMonthTable) {
    const size_t count = std::count(line.words.begin(), line.words.end(), u',') + 1;
    words += count;
    if (line.grouping == vx::date_finder::MonthGrouping::listed) {
      EXPECT_EQ(line.months.size(), count) << u8(line.words);
    }
    if (line.grouping == vx::date_finder::MonthGrouping::by_pair) {
      EXPECT_EQ(count, 24u) << u8(line.words);
    }
  }
  EXPECT_EQ(words, 284u);
}

TEST(DateFinder, FindsTheDatesOfTheTextInTheOrderItUses) {
  auto clock = clock_at(2024, 6, 15);
  struct Case {
    std::u16string text;
    int32_t region;
    bool replace_months;
    Lines dates;
    int32_t region_used;
  };
  const Case cases[] = {
      {u"Rechnung vom 12. März 2024", 4, true, {u"2024-03-12"}, 0},
      {u"03/12/2024", 1, false, {u"2024-03-12"}, 1},
      {u"03/12/2024", 0, false, {u"2024-12-03"}, 0},
      // Only the order year, month, day finds it.
      {u"2024-03-12", 4, false, {u"2024-03-12"}, 2},
      // The first short date takes the blank the second one would need.
      {u"12.03.24 13.04.24", 4, false, {u"2024-03-12"}, 0},
      {u"12.03.24 13.04.24", 0, false, {u"2024-03-12"}, 0},
      // The search runs before the look-alike repair.
      {u"OI.O2.2024", 4, false, {}, 2},
      // Month and year only: the first of the month.
      {u".03.2024", 4, false, {u"2024-03-01"}, 0},
      {u"2024.03.", 4, false, {u"2024-03-01"}, 2},
      {u"2024 .03.", 4, false, {u"2024-03-01"}, 2},
      {u"kein Datum hier", 4, false, {}, 2},
      {u"kein Datum hier", 4, true, {}, 2},
      // Regions 0 and 2 find one date each, only region 2 fully: region 2
      // with its own date.
      {u"Datum:5.03.2024 und 2024-03-07", 4, false, {u"2024-03-07"}, 2},
      // Several dates in text order, line breaks joined.
      {u"vom 01.02.2024\r\nbis 28.02.2024", 4, false, {u"2024-02-01", u"2024-02-28"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + " region " + std::to_string(c.region));
    Found found = all_dates(c.text, c.region, c.replace_months);
    EXPECT_EQ(found.dates, c.dates);
    EXPECT_EQ(found.region, c.region_used);
  }
}

TEST(DateFinder, MonthReplacementChangesTheCallersText) {
  auto clock = clock_at(2024, 6, 15);
  Found found = all_dates(u"Rechnung vom 12. März 2024", 4, true);
  EXPECT_EQ(u8(found.content), "rechnung vom 12.03.2024");
  // A misread month name is found by the fuzzy search.
  found = all_dates(u"3. Septembr 2024", 4, true);
  EXPECT_EQ(found.dates, Lines{u"2024-09-03"});
  EXPECT_EQ(u8(found.content), "3.09.2024");
  // Without replacement the text stays as it was.
  found = all_dates(u"Rechnung vom 12. März 2024", 4, false);
  EXPECT_EQ(u8(found.content), "Rechnung vom 12. März 2024");
  EXPECT_EQ(found.dates, Lines{});
}

TEST(DateFinder, ReplaceMonthLablesTurnsMonthWordsIntoNumbers) {
  struct Case {
    std::u16string text;
    std::string expected;
    bool found;
  };
  const Case cases[] = {
      {u"5 lutego 2024", "5.02.2024", true},  // a Polish genitive of the pair table
      {u"12 bře 2024", "12.03.2024", true},   // a Czech abbreviation of the grouped lines
      {u"1. Januar 2024", "1.01.2024", true},
      {u"May 4th, 2024", ".05.4.2024", true},  // filler "th" out, ", " to the separator
      {u"email", "e.05.l", true},              // also inside words
      // Lower-cased (A to Z only) even when no month is found.
      {u"KEIN DATUM ÉTÉ", "kein datum ÉtÉ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    std::u16string text = c.text;
    EXPECT_EQ(TvxDateFinder::ReplaceMonthLables(text, u".", u""), c.found);
    EXPECT_EQ(u8(text), c.expected);
    text = c.text;
    EXPECT_EQ(TvxDateFinder::ReplaceMonthLablesEx(text, u".", u""), c.found);
    EXPECT_EQ(u8(text), c.expected);
  }
}

TEST(DateFinder, MonthLabelUsesNoMonthTable) {
  std::u16string text = u"12 März 2024 the";
  EXPECT_FALSE(TvxDateFinder::ReplaceMonthLables(text, u".", u"de"));
  EXPECT_EQ(u8(text), "12 märz 2024 the");
}

TEST(DateFinder, NormalizeDelimiters) {
  struct Case {
    std::u16string text, d;
    bool blanks;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"12 / 03 / 2024", u"-", true, u"12-03-2024"},
      {u"12. 03. 2024", u".", true, u"12.03.2024"},
      {u"12.03.2024", u"-", true, u"12-03-2024"},
      {u"12\\03'2024", u".", true, u"12.03.2024"},
      {u"12 , 03, 2024", u"/", true, u"12/03/2024"},
      {u".12.03.", u".", true, u"12.03"},  // one delimiter off each end
      {u"..12..", u".", true, u".12."},
      {u"12--03---2024", u"-", true, u"12-03-2024"},  // runs of "-" to one
      {u"12 03 2024", u"-", false, u"12-03-2024"},
      {u"12/03.2024", u"/", false, u"12/03/2024"},
      {u"12 - 03", u"/", false, u"12///03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + " with " + u8(c.d));
    EXPECT_EQ(u8(Finder::NormalizeDelimiters(c.text, c.d, c.blanks)), u8(c.expected));
  }
}

TEST(DateFinder, FixDigitLookalikes) {
  EXPECT_EQ(u8(Finder::FixDigitLookalikes(u"OI.O2.2O24", 0)), "01.02.2024");
  EXPECT_EQ(u8(Finder::FixDigitLookalikes(u"oÓÒLlI|B", 0)), "00011118");
  EXPECT_EQ(u8(Finder::FixDigitLookalikes(u"BlBl", 2)), "Bl81");
  EXPECT_EQ(u8(Finder::FixDigitLookalikes(u"Bl", 5)), "Bl");
}

TEST(DateFinder, CheckDateReadsOneFoundDate) {
  struct Case {
    std::u16string text;
    int32_t region;
    std::u16string expected;  // empty: no date, probability unchanged
  };
  auto clock = clock_at(2024, 6, 15);
  const Case cases[] = {
      {u"12.03.2024", 0, u"2024-03-12"},
      {u"12.03.2024", 1, u"2024-12-03"},
      {u"2024/03/12", 2, u"2024-03-12"},
      {u"12.03.24", 0, u"2024-03-12"},    // two-digit year
      {u"O3.I2.2O24", 0, u"2024-12-03"},  // look-alikes repaired in a date-sized text
      {u"03.12.2024", 3, u"2024-12-03"},  // region 3 reads as region 0
      // 29 February 2023 does not exist: the orders are tried, and only
      // year, month, day reads (23 February 2029).
      {u"29.02.23", 0, u"2029-02-23"},
      // Unknown order: nearest to 15 June 2024 (12 March, not 3 December).
      {u"12.03.2024", 4, u"2024-03-12"},
      {u"31.02.2024", 0, u""},  // no order forms a date
      {u"Hallo", 0, u""},       // no date at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + " region " + std::to_string(c.region));
    int32_t probability = 7;
    EXPECT_EQ(u8(Finder::CheckDate(c.text, c.region, probability)), u8(c.expected));
    EXPECT_EQ(probability, c.expected.empty() ? 7 : 100);
  }
  // Nearer to 1 November 2024, 3 December wins.
  auto later = clock_at(2024, 11, 1);
  int32_t probability = 0;
  EXPECT_EQ(u8(Finder::CheckDate(u"12.03.2024", 4, probability)), "2024-12-03");
}

TEST(DateFinder, RegionSearchKeepsTheCallersValuesUnlessItFindsMore) {
  auto clock = clock_at(2024, 6, 15);
  TStringList used, results;
  results.Add(u"kept");
  std::u16string best = u"x";
  int32_t count = 5;
  bool full = true;
  TvxDateFinder::GetDatesAboutRegExResult(u"am 03/12/2024", 0, used, best, count, full, results);
  EXPECT_EQ(items(results), (Lines{u"kept", u"03/12/2024"}));
  EXPECT_EQ(items(used), Lines{u"/"});
  EXPECT_EQ(u8(best), "x");
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(full);  // never set back

  count = 0;
  best.clear();
  full = false;
  results.Clear();
  used.Clear();
  // Two dates with "." and a day above 12: the full-match flag.
  TvxDateFinder::GetDatesAboutRegExResult(u"13.03.2024 14.03.2024 1/2/2024", 0, used, best, count, full, results);
  EXPECT_EQ(items(results), (Lines{u"13.03.2024", u"14.03.2024", u" 1/2/2024"}));
  EXPECT_EQ(items(used), (Lines{u".", u"/"}));
  EXPECT_EQ(u8(best), ".");
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(full);
}

TEST(DateFinder, FullMatchOfShortYearsFollowsTheClocksYear) {
  for (int32_t year : {2024, 2025}) {
    auto clock = clock_at(year, 6, 15);
    TStringList used, results;
    std::u16string best;
    int32_t count = 0;
    bool full = false;
    TvxDateFinder::GetDatesAboutRegExResult(u"13.04.24", 0, used, best, count, full, results);
    EXPECT_EQ(count, 1) << year;
    EXPECT_EQ(full, year == 2024) << year;
  }
}

TEST(DateFinder, EqualCountsGoToTheRegionWithTheOnlyFullMatch) {
  auto clock = clock_at(2024, 6, 15);
  // Region 0 finds "5.03.2024" with ".", region 2 "2024-03-07" with "-";
  // only region 2's strict pattern matches.
  TStringList list;
  int32_t region = 0, count = 0;
  std::u16string used, best;
  bool full = false;
  Finder::GetDatesOfAllRegions(u"Datum:5.03.2024 und 2024-03-07", region, used, best, count, full, list);
  EXPECT_EQ(region, 2);
  EXPECT_EQ(u8(best), "-");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(full);
  EXPECT_EQ(items(list), Lines{u"2024-03-07"});
  EXPECT_TRUE(used == u".,-" || used == u"-,.") << u8(used);
}

TEST(DateFinder, AllRegionsWithoutADateGiveRegion3AndEveryDelimiter) {
  TStringList list;
  list.Add(u"old");
  int32_t region = 0, count = 9;
  std::u16string used, best = u"x";
  bool full = false;
  Finder::GetDatesOfAllRegions(u"nichts", region, used, best, count, full, list);
  EXPECT_EQ(region, 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(u8(used), ".,-,/");
  EXPECT_EQ(u8(best), ".");
  EXPECT_EQ(list.Count(), 0);
}

TEST(DateFinder, MonthYearFallbackKeepsOnlyItsOwnForms) {
  TStringList list;
  list.Add(u"2024-13-45");
  int32_t region = 4;
  TvxDateFinder::TestMonthDateValue(u"ab .03.2024 und .4.2025", region, list);
  EXPECT_EQ(region, 0);
  EXPECT_EQ(items(list), (Lines{u"01.03.2024", u"01.4.2025"}));

  list.Clear();
  TvxDateFinder::TestMonthDateValue(u"nichts", region, list);
  EXPECT_EQ(region, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DateFinder, GetAllDatesExDoesNothing) {
  std::u16string content = u"12.03.2024";
  int32_t region = 4;
  TStringList list;
  list.Add(u"a");
  EXPECT_EQ(&TvxDateFinder::GetAllDatesEx(content, region, list), &list);
  EXPECT_EQ(items(list), Lines{u"a"});
  EXPECT_EQ(region, 4);
  EXPECT_EQ(u8(content), "12.03.2024");
}

TEST(DateFinder, PatternsAreCompiledOnce) {
  auto clock = clock_at(2024, 6, 15);
  all_dates(u"Rechnung vom 12. März 2024 und 2024-03-01", 4, true);
  const uint64_t misses = vx::Regex::cache_stats().misses;
  all_dates(u"Lieferung am 3. April 2024", 4, true);
  EXPECT_EQ(vx::Regex::cache_stats().misses, misses);
}

TEST(DateFinder, WeekOfDateAndDaysBetween) {
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2024, 1, 1)), 1);     // Monday
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2024, 1, 6)), 1);     // Saturday
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2024, 1, 7)), 2);     // Sunday
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2023, 12, 31)), 1);   // Sunday, in 2024's first week
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2024, 12, 28)), 52);  // Saturday
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDate(2024, 12, 31)), 1);   // Tuesday, in 2025's first week
  EXPECT_EQ(TvxDateFinder::WeekOfDate(EncodeDateTime(2024, 1, 1, 18, 0, 0, 0)), 1);

  const TDateTime a = EncodeDateTime(2024, 3, 1, 6, 0, 0, 0);
  const TDateTime b = EncodeDateTime(2024, 3, 3, 5, 0, 0, 0);
  EXPECT_EQ(TvxDateFinder::DaysBetween2(a, b), 1);
  EXPECT_EQ(TvxDateFinder::DaysBetween2(b, a), 1);
  EXPECT_EQ(TvxDateFinder::DaysBetween2(a, a + 0.99), 0);
  EXPECT_EQ(TvxDateFinder::DaysBetween2(EncodeDate(1899, 12, 1), EncodeDate(1900, 1, 2)), 32);
}

}  // namespace
