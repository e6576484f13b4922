/*
 * Pins the observable results of TvxStringsEx, including edge cases that callers may depend on.
 * Most tests run literal inputs through static calls, several of them from a table of cases whose
 * inputs are printed on failure. The list tests fill a TStringList first, then check both the
 * returned value and what the call left in the caller's list. Each test builds its own data, so
 * their order is free. Within the date test, however, the list filled by the first call feeds the
 * later ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/vx_strings_ex.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::u8;

// Appends behind what the list already holds, so a test can seed a destination and then see
// whether a call keeps the old entries.
void add_items(TStringList& list, std::initializer_list<std::u16string> entries) {
  for (const std::u16string& e : entries) list.Add(e);
}

using vx::test::items;

}  // namespace

TEST(NumToAlphaNumCounter, CountsWithoutAZeroDigit) {
  // Without a zero digit there are 35 symbols, 1-9 and A-Z, or 61 with both cases. So 36 is
  // 1*35+1, "11", and 1261 is 1*1225+1*35+1, "111"; with both cases "11" comes at 62. Zero and -1
  // come out as offsets from the character 0, and the slash sits just before it.
  struct Case {
    int32_t num;
    bool both_cases;
    std::u16string expected;
  } cases[] = {
      {1, false, u"1"},     {9, false, u"9"},      {10, false, u"A"},  {35, false, u"Z"}, {36, false, u"11"},
      {69, false, u"1Y"},   {70, false, u"2Z"},    {71, false, u"21"}, {36, true, u"a"},  {61, true, u"z"},
      {62, true, u"11"},    {122, true, u"2z"},    {0, false, u"0"},   {-1, false, u"/"}, {1225, false, u"ZZ"},
      {1226, false, u"Z1"}, {1261, false, u"111"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStringsEx::NumToAlphaNumCounter(c.num, c.both_cases), c.expected) << c.num << " " << c.both_cases;
  // The lowest number is one character too, without overflowing.
  EXPECT_EQ(TvxStringsEx::NumToAlphaNumCounter(INT32_MIN, false).size(), 1u);
}

TEST(GetFirstWords, TrimmedOnlyWhenCountWordsWereTaken) {
  // Each word is collected with a blank behind it, and that blank is removed when the count is
  // reached. Asking for 4 of 3 words therefore leaves it in place, as do 0 and -1, which no word
  // count reaches. A quoted phrase counts as one word and loses its quotes.
  struct Case {
    std::u16string content;
    int32_t count;
    std::u16string expected;
  } cases[] = {
      {u"one two three", 2, u"one two"},
      {u"one two three", 3, u"one two three"},
      {u"one two three", 4, u"one two three "},
      {u"one two three", 0, u"one two three "},
      {u"one two three", -1, u"one two three "},
      {u"  one\ttwo\r\n  three", 2, u"one two"},
      {u"\"a quoted phrase\" next", 1, u"a quoted phrase"},
      {u"", 2, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStringsEx::GetFirstWords(c.content, c.count), c.expected) << u8(c.content) << " " << c.count;
}

TEST(ListMatchers, TwoLineEntryPassesLineByLineButCountsAsOnePattern) {
  // Only the second line of the first entry matches.
  TStringList search;
  add_items(search, {u"^nothing$\r\nfoo", u"bar"});
  std::u16string content = u"foo only";
  EXPECT_TRUE(TvxStringsEx::ContainsOneOfThem(content, search, false, TSEARCH_WITH_REGEX));
  // The result is the whole two-line entry, not the line that matched.
  EXPECT_EQ(TvxStringsEx::GetFirstIncludedElement(content, search, false, TSEARCH_WITH_REGEX), search[0]);
  TStringList destination;
  add_items(destination, {u"old"});
  // Matches are appended; the destination is not cleared first.
  TvxStringsEx::GetIncludedElements(content, search, destination, false, TSEARCH_WITH_REGEX);
  EXPECT_EQ(items(destination), (std::vector<std::u16string>{u"old", search[0]}));
  // Counting takes the entry as a single expression, which would need "nothing", a line break and
  // "foo" in the text.
  EXPECT_EQ(TvxStringsEx::ContainsOneOfThemCount(content, search, false, 0), 0);
  // A value outside the three modes is the expression mode.
  EXPECT_TRUE(TvxStringsEx::ContainsOneOfThem(content, search, false, static_cast<TSEARCH_WITH>(7)));
  EXPECT_EQ(TvxStringsEx::ContainsOneOfThemCount(u"foo bar", search, false, 9), 1);
}

TEST(ListMatchers, ModesAndEmptyList) {
  TStringList search;
  add_items(search, {u"HELLO*", u"World", u"xyz"});
  // The wildcard mode always ignores case and trims.
  EXPECT_TRUE(TvxStringsEx::ContainsOneOfThem(u" hello world ", search, false, TSEARCH_WITH_EQUALS_EX));
  // World has no asterisk, so it would have to equal the whole trimmed text; HELLO* alone is
  // counted.
  EXPECT_EQ(TvxStringsEx::ContainsOneOfThemCount(u" hello world ", search, false, 1), 1);
  // The contains mode follows IgnoreCase.
  EXPECT_EQ(TvxStringsEx::GetFirstIncludedElement(u"hello world", search, false, TSEARCH_WITH_CONTAINS), u"");
  // In this mode the asterisk is an ordinary character, so HELLO* is not found and the second
  // entry is the first hit.
  EXPECT_EQ(TvxStringsEx::GetFirstIncludedElement(u"hello world", search, true, TSEARCH_WITH_CONTAINS), u"World");
  EXPECT_EQ(TvxStringsEx::ContainsOneOfThemCount(u"hello world xyz", search, true, 2), 2);

  TStringList empty;
  TStringList destination;
  add_items(destination, {u"kept"});
  EXPECT_FALSE(TvxStringsEx::ContainsOneOfThem(u"x", empty, true, TSEARCH_WITH_CONTAINS));
  EXPECT_EQ(TvxStringsEx::GetFirstIncludedElement(u"x", empty, true, TSEARCH_WITH_CONTAINS), u"");
  EXPECT_EQ(TvxStringsEx::ContainsOneOfThemCount(u"x", empty, true, 2), 0);
  // With nothing to search for, the destination keeps its entries.
  EXPECT_EQ(items(TvxStringsEx::GetIncludedElements(u"x", empty, destination, true, TSEARCH_WITH_CONTAINS)),
            std::vector<std::u16string>{u"kept"});
}

TEST(RegularExpressions, LinesOfPatterns) {
  // Blank lines are skipped, and b+ may match anywhere inside the text. If blank lines counted as
  // patterns, the next check could not be false.
  EXPECT_TRUE(TvxStringsEx::CheckRegularExpressionsOnStr(u"\r\n  \r\nb+\n", u"abba"));
  EXPECT_FALSE(TvxStringsEx::CheckRegularExpressionsOnStr(u"  \r\n", u"abba"));
  // Lines are used untrimmed: " b" needs the blank.
  EXPECT_FALSE(TvxStringsEx::CheckRegularExpressionsOnStr(u" b", u"abba"));
  // A malformed pattern reaches the caller as an exception, not as a plain false.
  EXPECT_THROW(TvxStringsEx::CheckRegularExpressionsOnStr(u"(", u"abba"), std::exception);

  EXPECT_EQ(TvxStringsEx::GetFirstFromRegularExpression(u"[0-9]+", u"a 12 b 34"), u"12");
  EXPECT_EQ(TvxStringsEx::GetFirstFromRegularExpression(u"[0-9]+", u"none"), u"");

  // Matches are grouped by pattern line, not by position in the text: 12 comes last although it
  // stands before the second ab. Dropping duplicates ignores case, so AB goes too. Sorting drops
  // them even when dupl_ignore is false.
  struct Case {
    bool sorted, dupl_ignore, comma;
    std::u16string expected;
  } cases[] = {
      {false, false, false, u"ab\r\nAB\r\nab\r\n12\r\n"},
      {false, true, false, u"ab\r\n12\r\n"},
      {true, false, true, u"12,ab"},
      {false, false, true, u"ab,AB,ab,12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStringsEx::GetFromRegularExpressions(u"[A-Za-z]+\r\n \r\n[0-9]+", u"ab AB 12 ab", c.sorted,
                                                      c.dupl_ignore, c.comma),
              c.expected)
        << c.sorted << c.dupl_ignore << c.comma;
  // A match containing a blank is quoted in the comma form, which keeps it recognizable as one
  // item.
  EXPECT_EQ(TvxStringsEx::GetFromRegularExpressions(u"x y", u"a x y", false, false, true), u"\"x y\"");
  EXPECT_EQ(TvxStringsEx::GetFromRegularExpressions(u" \r\n", u"abc", true, true, true), u"");
}

TEST(NormalizeIds, KeepsDigitsAndLettersWithoutLeadingZeros) {
  // Separators go before leading zeros are cut: " 0 0x-1 " becomes 00X1, then X1. A value of zeros
  // alone keeps them all, and letters outside A-Z are dropped.
  struct Case {
    std::u16string value, expected;
  } cases[] = {
      {u" de 00 12-ab ", u"DE0012AB"},
      {u" 0 0x-1 ", u"X1"},
      {u"0 0 -0", u"000"},
      {u"ä-ß 7", u"7"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxStringsEx::NormalizeIds(c.value), c.expected) << u8(c.value);
}

TEST(GetStrCountExW, CountsOverlappingWithoutChangingTheCallersText) {
  std::u16string text = u"AaA";
  EXPECT_EQ(TvxStringsEx::GetStrCountExW(text, u"a", true), 3);
  EXPECT_EQ(text, u"AaA");
  // The search moves on by one character after a hit, so "aa" is found at both the first and
  // second position.
  EXPECT_EQ(TvxStringsEx::GetStrCountExW(u"aaa", u"aa", false), 2);
  EXPECT_EQ(TvxStringsEx::GetStrCountExW(u"aaa", u"", true), 0);
  EXPECT_EQ(TvxStringsEx::GetStrCountW(text, u"A"), 2);
  EXPECT_EQ(text, u"AaA");
}

TEST(StringsExForwards, DifferencesFromTheTargets) {
  // Positions start at 1 and the end is exclusive: 2 to 4 yields the second and third characters.
  EXPECT_EQ(TvxStringsEx::SubStringA("abcdef", 2, 4, false, false), "bc");
  EXPECT_EQ(TvxStringsEx::SubStringExA("abcdef", 2, false, false), "bcdef");
  EXPECT_EQ(TvxStringsEx::FillIntNullW(-5, 4), TvxStrings::FillIntNullW(-5, 4));
  EXPECT_EQ(TvxStringsEx::RemoveCharsBeforeString(u"ab12cd", u"cd", 1, 2, false), u"abcd");
  // Through the ANSI code page: the Polish letter becomes its Latin base.
  TStringList parts;
  EXPECT_TRUE(TvxStringsEx::SplitStringW(u"Łódź;ä", u";", parts));
  EXPECT_EQ(items(parts), (std::vector<std::u16string>{u"Lódz", u"ä"}));
  TStringList currencies;
  add_items(currencies, {u"EUR"});
  // Comparing addresses proves that the caller's own list comes back, not a copy.
  EXPECT_EQ(&TvxStringsEx::GetAllCurrencies(u"12 USD", currencies), &currencies);
  EXPECT_EQ(currencies.Count(), 1);
  // A tab does not separate words here, whereas GetFirstWords splits at one.
  EXPECT_EQ(TvxStringsEx::GetWordCount(u"a\tb"), 1);
  EXPECT_EQ(TvxStringsEx::StemStringW(u"Running", u"en", true, false, 1), u"run");
}

namespace {

TEST(StringsExForwards, DatesFoundInTextReachTheStringHelpers) {
  TStringList found;
  TvxStringsEx::GetAllDatesW(u"Rechnung vom 12. M\u00E4rz 2021", u"de", true, found);
  // Stops the test before found[0] is read from an empty list.
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found[0], u"12.03.2021");

  THashedStringList named;
  TvxStringsEx::GetAllDatesHL(u"am 12.03.2021", u"de", true, named);
  EXPECT_EQ(named.Count(), 1);

  TStringList cleaned;
  // Takes the day-first text found above and writes it year first.
  TvxStringsEx::GetCleanDateWideStringList(OLD_AND_FUTURE, found, cleaned);
  ASSERT_EQ(cleaned.Count(), 1);
  EXPECT_EQ(cleaned[0], u"2021-03-12");
  // With a single date in the list, newest and oldest must coincide.
  EXPECT_EQ(TvxStringsEx::GetNewestDate(OLD_AND_FUTURE, found), TvxStringsEx::GetOldestDate(OLD_AND_FUTURE, found));
}

}  // namespace
