/*
 * Checks how TvxStrings finds dates in free text, cleans them into year-first form and filters
 * them against the present day. The date texts that GetAllDatesW collects are the kind of input
 * the GetClean functions take, and the newest and oldest queries run on either stage; the last
 * test walks that whole path. Tests whose result depends on the current day use the DatesTest
 * fixture, which fixes clock and zone, while the plain GetAllDatesW tests need neither. Expected
 * lists are compared entry by entry, so order and repeats count.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/text/text_convert.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::items;

// Appends without clearing first and hands back the same list, so a call can stand directly in an
// argument.
TStringList& fill(TStringList& list, std::initializer_list<const char16_t*> texts) {
  for (const char16_t* t : texts) list.Add(t);
  return list;
}

// Local time is UTC and "now" stands at 2024-05-10 10:30.
class DatesTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the zone is already UTC when the
  // clock is set and is put back last.
  vx::ScopedTimeZone tz_{"UTC"};
  vx::ScopedClock clock_{vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 10, 10, 30, 0, 0))};
};

TEST(GetAllDatesW, FindsDatesPerCountry) {
  struct Case {
    const char16_t* content;
    const char16_t* country;
    bool without_names;
    std::vector<std::u16string> expected;
  };
  // With the names flag set, a month name becomes two digits while day and separators stay as
  // found: "3-marzo-2021" gives "3-03-2021". The country is matched despite blanks and case, and
  // an unknown one such as "xx" gives the same result as "%ALL%", where one date is listed twice.
  const Case cases[] = {
      {u"Rechnung vom 12. März 2021", u"de", true, {u"12.03.2021"}},
      {u"Rechnung vom 12. März 2021", u" DE ", false, {u"12. märz 2021"}},
      {u"am 12.03.2021 und 1.3.21", u"de", false, {u"12.03.2021", u"1.3.21"}},
      {u"12.03.2021", u"%ALL%", true, {u"12.03.2021", u"12.03.2021"}},
      {u"12.03.2021", u"xx", true, {u"12.03.2021", u"12.03.2021"}},
      {u"fecha 3-marzo-2021", u"es", true, {u"3-03-2021"}},
      {u"data 3/gennaio/2021", u"it", true, {u"3/01/2021"}},
      {u"le 3.avril.2021", u"fr", true, {u"3.04.2021"}},
      {u"on 2021/03/12", u"us", false, {u"2021/03/12"}},
      {u"on 2021/03/12", u"de", false, {u"21/03/12"}},  // day-first pieces only
      {u"", u"de", true, {}},
      {u"keine Ziffern hier", u"%ALL%", true, {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    TStringList& back = TvxStrings::GetAllDatesW(c.content, c.country, c.without_names, list);
    // The function must return the very list it was given, not a copy.
    EXPECT_EQ(&back, &list);
    EXPECT_EQ(items(list), c.expected) << vx::utf16_to_utf8(c.content) << " / " << vx::utf16_to_utf8(c.country);
  }
}

// In a hashed list each hit is stored as found text, "=", then the form with a numeric month. Both
// calls give such pairs although their names flag differs, and entries already present stay in
// front.
TEST(GetAllDatesW, HashedListPairsFoundTextWithNameFreeForm) {
  THashedStringList list;
  list.Add(u"kept=1");
  TvxStrings::GetAllDatesW(u"12.03.2021", u"de", false, list);
  TvxStrings::GetAllDatesW(u"am 12. März 2021", u"de", true, list);
  EXPECT_EQ(items(list),
            (std::vector<std::u16string>{u"kept=1", u"12.03.2021=12.03.2021", u"12. märz 2021=12.03.2021"}));
}

TEST(GetAllDatesW, LongGarbageReturnsPromptly) {
  // The 16-character piece is repeated 6400 times to reach 102400 characters full of near-dates,
  // the worst case for a scan that backtracks. Only the time is checked, not what is found.
  std::u16string garbage;
  while (garbage.size() < 100 * 1024) garbage += u"1234.56..7.8901.";
  auto start = std::chrono::steady_clock::now();
  TStringList list;
  TvxStrings::GetAllDatesW(garbage, u"%ALL%", true, list);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
}

TEST_F(DatesTest, CleaningExpandsTwoDigitYearsAndReorders) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // The pieces are read as day, month, year whatever the separator, so "12/03/2021" is 12 March.
  // Of the two-digit years, 71 becomes 1971 but 70 becomes 2070.
  const Case cases[] = {
      {u"1.3.21", u"2021-03-01"},       {u"1.3.71", u"1971-03-01"},     {u"1.3.70", u"2070-03-01"},
      {u"12/03/2021", u"2021-03-12"}, {u"31.02.2021", u"2021-02-31"},  // not a date: value 0, still listed
      {u"2021-03-12", u"2012-03-2021"},                                  // year first is read as a day
  };
  for (const Case& c : cases) {
    TStringList result;
    TStringList dates;
    TvxStrings::GetCleanDateWideStringList(OLD_AND_FUTURE, fill(dates, {c.text}), result);
    EXPECT_EQ(items(result), std::vector<std::u16string>{c.expected}) << vx::utf16_to_utf8(c.text);
  }
}

TEST_F(DatesTest, CleanListsAreSortedWithoutRepeatsAndFiltered) {
  TStringList dates;
  // The repeated "12.03.2021" must come out once, and "1/2/2019" as 1 February.
  fill(dates, {u"12.03.2021", u"1.1.30", u"12.03.2021", u"5 06 2020", u"1/2/2019", u"3.4"});
  TStringList all;
  TvxStrings::GetCleanDateWideStringList(OLD_AND_FUTURE, dates, all);
  // "5 06 2020" has no separator of its own, and the "." of the entry before
  // does not split it; "3.4" has two pieces only.
  EXPECT_EQ(items(all), (std::vector<std::u16string>{u"2019-02-01", u"2021-03-12", u"2030-01-01"}));
  TStringList past, future;
  TvxStrings::GetCleanDateWideStringList(NOT_IN_FUTURE, dates, past);
  TvxStrings::GetCleanDateWideStringList(IN_FUTURE, dates, future);
  EXPECT_EQ(items(past), (std::vector<std::u16string>{u"2019-02-01", u"2021-03-12"}));
  EXPECT_EQ(items(future), (std::vector<std::u16string>{u"2030-01-01"}));
}

// The listed date means midnight and the clock stands at 10:30 of the same day, so today belongs
// to NOT_IN_FUTURE alone.
TEST_F(DatesTest, TodayIsNotInTheFuture) {
  TStringList today;
  fill(today, {u"10.05.2024"});
  EXPECT_EQ(TvxStrings::GetCleanDates(NOT_IN_FUTURE, today), TDateTimes{EncodeDate(2024, 5, 10)});
  EXPECT_TRUE(TvxStrings::GetCleanDates(IN_FUTURE, today).empty());
  TStringList past, future;
  TvxStrings::GetCleanDateWideStringList(NOT_IN_FUTURE, today, past);
  TvxStrings::GetCleanDateWideStringList(IN_FUTURE, today, future);
  EXPECT_EQ(items(past), std::vector<std::u16string>{u"2024-05-10"});
  EXPECT_EQ(items(future), std::vector<std::u16string>{});
}

TEST_F(DatesTest, CleanDatesKeepsListOrderAndZeroForNonDates) {
  TStringList dates;
  fill(dates, {u"1.1.2030", u"31.02.2021", u"12.03.2021"});
  // Unlike the text lists, this result is not sorted. The impossible 31 February yields 0, which
  // lies before now and therefore passes NOT_IN_FUTURE but not IN_FUTURE.
  EXPECT_EQ(TvxStrings::GetCleanDates(OLD_AND_FUTURE, dates),
            (TDateTimes{EncodeDate(2030, 1, 1), 0, EncodeDate(2021, 3, 12)}));
  EXPECT_EQ(TvxStrings::GetCleanDates(NOT_IN_FUTURE, dates), (TDateTimes{0, EncodeDate(2021, 3, 12)}));
  EXPECT_EQ(TvxStrings::GetCleanDates(IN_FUTURE, dates), (TDateTimes{EncodeDate(2030, 1, 1)}));
}

TEST_F(DatesTest, UnreadableYearEndsTheScanKeepingEarlierDates) {
  TStringList dates;
  // A year that is not a number stops the whole scan, so the valid "1.1.2020" behind it is lost
  // too. An entry with too few pieces, such as "3.4" above, is merely skipped.
  fill(dates, {u"12.03.2021", u"1.1.ab", u"1.1.2020"});
  EXPECT_EQ(TvxStrings::GetCleanDates(OLD_AND_FUTURE, dates), TDateTimes{EncodeDate(2021, 3, 12)});
  TStringList result;
  TvxStrings::GetCleanDateWideStringList(OLD_AND_FUTURE, dates, result);
  EXPECT_EQ(items(result), std::vector<std::u16string>{u"2021-03-12"});
}

TEST_F(DatesTest, HashedCleaningUsesFirstValueOfEachName) {
  THashedStringList dates;
  // The name "a" occurs twice; its second date, 1.1.2019, must not show up in the result.
  dates.Add(u"a=12.03.2021");
  dates.Add(u"a=1.1.2019");
  dates.Add(u"b=1.1.2030");
  THashedStringList result;
  TvxStrings::GetCleanDateHashedStringList(OLD_AND_FUTURE, dates, result);
  EXPECT_EQ(items(result), (std::vector<std::u16string>{u"a=2021-03-12", u"b=2030-01-01"}));
}

TEST_F(DatesTest, NewestAndOldest) {
  TStringList empty;
  // An empty list answers 0, the same value that stands for a text that is no date.
  EXPECT_EQ(TvxStrings::GetNewestDate(OLD_AND_FUTURE, empty), 0);
  EXPECT_EQ(TvxStrings::GetOldestDate(OLD_AND_FUTURE, empty), 0);
  TStringList one;
  fill(one, {u"12.03.2021"});
  EXPECT_EQ(TvxStrings::GetNewestDate(OLD_AND_FUTURE, one), EncodeDate(2021, 3, 12));
  EXPECT_EQ(TvxStrings::GetOldestDate(OLD_AND_FUTURE, one), EncodeDate(2021, 3, 12));

  TStringList dates;
  fill(dates, {u"12.03.2021", u"1.1.30", u"1/2/2019"});
  EXPECT_EQ(TvxStrings::GetNewestDate(OLD_AND_FUTURE, dates), EncodeDate(2030, 1, 1));
  EXPECT_EQ(TvxStrings::GetNewestDate(NOT_IN_FUTURE, dates), EncodeDate(2021, 3, 12));
  EXPECT_EQ(TvxStrings::GetOldestDate(IN_FUTURE, dates), EncodeDate(2030, 1, 1));
  EXPECT_EQ(TvxStrings::GetOldestDate(OLD_AND_FUTURE, dates), EncodeDate(2019, 2, 1));

  THashedStringList found;
  TvxStrings::GetAllDatesW(u"vom 12.03.2021 bis 1.1.2030, Stand 01.02.2019", u"de", true, found);
  // The flag is false for the raw pairs from GetAllDatesW and true for the year-first values from
  // GetCleanDateHashedStringList.
  EXPECT_EQ(TvxStrings::GetNewestDate(OLD_AND_FUTURE, false, found), EncodeDate(2030, 1, 1));
  EXPECT_EQ(TvxStrings::GetNewestDate(NOT_IN_FUTURE, false, found), EncodeDate(2021, 3, 12));

  THashedStringList clean;
  TvxStrings::GetCleanDateHashedStringList(OLD_AND_FUTURE, found, clean);
  EXPECT_EQ(TvxStrings::GetNewestDate(NOT_IN_FUTURE, true, clean), EncodeDate(2021, 3, 12));
  EXPECT_EQ(TvxStrings::GetNewestDate(IN_FUTURE, true, clean), EncodeDate(2030, 1, 1));
  THashedStringList none;
  EXPECT_EQ(TvxStrings::GetNewestDate(IN_FUTURE, true, none), 0);
}

}  // namespace
