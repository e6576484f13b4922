/*
 * Checks how TvxStrings edits text: replacing, trimming off and padding, splitting, wiping, and
 * turning strings into bytes and back. Many tests run a table of cases through a loop and print
 * the failing row with u8, which makes the UTF-16 text readable in the output. Several methods
 * have a wide and a byte form whose results differ on purpose, so the expected values of one form
 * must not be copied to the other. Positions count from 1 where a search start is given, and
 * out-of-range numbers are expected to be clamped or ignored rather than to fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using vx::test::entries;

// After a hit the search goes on behind it: in "aaa" the first two letters become "b", the single
// "a" left over cannot match "aa", and the result is "ba". An empty search text must return the
// content unchanged.
TEST(ReplaceW, OnePassLeftToRightWithoutOverlaps) {
  struct Case {
    std::u16string content, search, replace;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"a.b.c", u".", u"", u"abc"},
      {u"aaa", u"aa", u"b", u"ba"},
      {u"abc", u"b", u"B", u"aBc"},
      {u"aaaa", u"aa", u"a", u"aa"},  // the result is not searched again
      {u"aa", u"a", u"aa", u"aaaa"},
      {u"abc", u"", u"x", u"abc"},
      {u"", u"a", u"x", u""},
      {u"abc", u"abcd", u"x", u"abc"},
      {u"\u00C4b\u00C4", u"\u00C4", u"\u20AC", u"\u20ACb\u20AC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::ReplaceW(c.content, c.search, c.replace), c.expected) << u8(c.content) << " / " << u8(c.search);
    // Passing false explicitly must give the same result as leaving the argument out, which pins
    // the default to exact matching.
    EXPECT_EQ(TvxStrings::ReplaceW(c.content, c.search, c.replace, false), c.expected) << u8(c.content);
  }
}

// Hits are found without regard to case, yet untouched text keeps its own: "AAA" with "aa" to "b"
// gives "bA", with the capital kept. Inserted text is not matched again, so "aA" with "a" to "Ab"
// ends as "AbAb". Folding covers umlauts here, unlike in the byte form.
TEST(ReplaceW, IgnoreCaseInsertsTheReplacementUnchangedAndSkipsIt) {
  struct Case {
    std::u16string content, search, replace;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"Abc abc", u"ABC", u"x", u"x x"},
      {u"aa", u"a", u"aa", u"aaaa"},
      {u"aA", u"a", u"Ab", u"AbAb"},
      {u"AAA", u"aa", u"b", u"bA"},
      {u"Stra\u00DFe \u00C4RGER \u00e4rger", u"\u00E4rger", u"x", u"Stra\u00DFe x x"},
      {u"abc", u"", u"x", u"abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::ReplaceW(c.content, c.search, c.replace, true), c.expected) << u8(c.content) << " / " << u8(c.search);
}

// In the exact mode "aaaa" with "aa" to "a" shrinks to "aa" in the first pass and to "a" in the
// second, where ReplaceW stops at "aa". A replacement that contains the search text would never
// run out of hits, hence the single pass for "b" to "bb".
TEST(ReplaceA, ExactUsesRepeatedPassesIgnoreCaseFoldsAsciiOnly) {
  struct Case {
    std::string content, search, replace;
    bool ignore_case;
    std::string expected;
  };
  const Case cases[] = {
      {"aaaa", "aa", "a", false, "a"},
      {"ab", "b", "bb", false, "abb"},  // the replacement holds the search text: one pass
      {"xay", "a", "A", false, "xAy"},
      {"xAy xay", "A", "-", true, "x-y x-y"},
      {"aA", "a", "aa", true, "aaaa"},
      {"\xC4\xE4", "\xE4", "-", true, "\xC4-"},  // 1252 umlauts are not folded
      {"abc", "", "x", true, "abc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::ReplaceA(c.content, c.search, c.replace, c.ignore_case), c.expected)
        << c.content << " / " << c.search << " ic " << c.ignore_case;
}

TEST(FastReplaceA, PassesEndWhenNothingIsLeftOrTheBoundIsReached) {
  // Seven commas become four, then two, then one, because each pass turns a pair into a single
  // comma and keeps an odd one.
  EXPECT_EQ(TvxStrings::FastReplaceA("a,,,,,,,b", ",,", ","), "a,b");
  // The first pass gives "aba", which holds "ab" again at the front, and the second gives "baa".
  EXPECT_EQ(TvxStrings::FastReplaceA("aab", "ab", "ba"), "baa");
  // Search text and replacement are equal, so a hit is left after any pass; the call still has to
  // return.
  EXPECT_EQ(TvxStrings::FastReplaceA("same", "m", "m"), "same");
  EXPECT_EQ(TvxStrings::FastReplaceA("", "a", "b"), "");
  // 'ab' -> 'bbaaa' forms 'ab' again at a border in every pass and the
  // text grows without end: the pass and growth bounds stop it.
  for (size_t n : {2u, 300u}) {
    std::string source = std::string(n, 'a') + "b";
    std::string grown = TvxStrings::FastReplaceA(source, "ab", "bbaaa");
    // The search text is still present, which shows that a bound ended the work and not a lack of
    // hits.
    EXPECT_NE(grown.find("ab"), std::string::npos) << n;
    // The limit grows with the source: for n = 2 the source has 3 characters and the result must
    // stay below 3 * 64 * 3 = 576.
    EXPECT_LT(grown.size(), source.size() * 64 * 3) << n;
  }
}

// The arguments after the replacement are the start of the search, the number of characters and
// ignore case. With 2 the pair "bc" is replaced by one "#", not by one for each character. A count
// of 9 is cut to the three characters there are, and 0 just inserts in front of the hit.
TEST(ReplaceCharsBeforeString, ReplacesUpToCountCharsBeforeTheOccurrence) {
  EXPECT_EQ(TvxStrings::ReplaceCharsBeforeString(u"abc=1", u"=", u"#", 1, 2, false), u"a#=1");
  EXPECT_EQ(TvxStrings::ReplaceCharsBeforeString(u"abc=1", u"=", u"#", 1, 9, false), u"#=1");
  EXPECT_EQ(TvxStrings::ReplaceCharsBeforeString(u"abc=1", u"=", u"#", 1, 0, false), u"abc#=1");
  EXPECT_EQ(TvxStrings::ReplaceCharsBeforeString(u"abc=1", u"?", u"#", 1, 2, false), u"abc=1");
  // The search starts at the third character, so the "X" in second place is passed over and the
  // "b" before the last "x" is replaced.
  EXPECT_EQ(TvxStrings::ReplaceCharsBeforeString(u"aXbx", u"x", u"#", 3, 1, true), u"aX#x");
  EXPECT_EQ(TvxStrings::RemoveCharsBeforeString(u"key: value", u":", 1, 2, false), u"k: value");
}

// Only directly repeated elements collapse, so in "xababab-ab" the "ab" behind the dash stays.
// Blanks means the space character alone: two tabs are kept.
TEST(RemoveMoreThenOn, CollapsesRunsOfTheElement) {
  EXPECT_EQ(TvxStrings::RemoveMoreThenOneBlanks(u"a   b  c "), u"a b c ");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOneBlanks(u"a\t\tb"), u"a\t\tb");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"a///b//c", u"/"), u"a/b/c");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"xababab-ab", u"ab"), u"xab-ab");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"a//b", u""), u"a//b");
  // Starting at 3 protects the leading "//", while a start of 0 works from the beginning and one
  // behind the end changes nothing.
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"//host//a", u"/", 3), u"//host/a");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"//host//a", u"/", 0), u"/host/a");
  EXPECT_EQ(TvxStrings::RemoveMoreThenOn(u"//a", u"/", 9), u"//a");
}

TEST(AddAndAppendW, InsertAtPositionOrAtTheEnds) {
  EXPECT_EQ(TvxStrings::Add(u"abcd", u"X", 2), u"abXcd");
  EXPECT_EQ(TvxStrings::Add(u"abcd", u"X", 0), u"Xabcd");
  EXPECT_EQ(TvxStrings::Add(u"abcd", u"X", -3), u"Xabcd");
  EXPECT_EQ(TvxStrings::Add(u"abcd", u"X", 9), u"abcdX");
  // The text that is added in any case sits next to the content, and the one that depends on the
  // rule goes outside it: "c" + "a" + "b" in front, "b" + "a" + "c" behind.
  EXPECT_EQ(TvxStrings::AppendW(u"b", u"a", u"c", true, REPLACE_FIRST), u"cab");
  EXPECT_EQ(TvxStrings::AppendW(u"b", u"a", u"c", true, REPLACE_LAST), u"bac");
  EXPECT_EQ(TvxStrings::AppendW(u"b", u"a", u"c", false, REPLACE_FIRST), u"ab");
  EXPECT_EQ(TvxStrings::AppendW(u"b", u"a", u"c", false, REPLACE_LAST), u"ba");
}

// Adding and removing are checked from the same row, but they are not inverses: "x" with the flag
// "x" already begins and ends with it, so adding changes nothing and removing leaves an empty
// text.
TEST(Flags, AddedOrRemovedAtTheChosenEnds) {
  struct Case {
    std::u16string content, flag;
    TSEARCH_TYPE where;
    std::u16string added, deleted;
  };
  const Case cases[] = {
      {u"path", u"/", EACH_POS, u"/path/", u"path"},
      {u" /path", u"/", FIRST_POS, u" /path", u" path"},  // the begin test trims
      {u"/x/", u"/", EACH_POS, u"/x/", u"x"},
      {u"x", u"x", EACH_POS, u"x", u""},
      {u"x/", u"/", LAST_POS, u"x/", u"x"},
      {u"/x", u"/", LAST_POS, u"/x/", u"/x"},
      {u"x", u"", EACH_POS, u"x", u"x"},
      {u"", u"/", EACH_POS, u"/", u""},  // the end test sees the flag put in front
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::AddWhenNotBeginOrEnd(c.content, c.flag, c.where), c.added) << u8(c.content) << " " << int(c.where);
    EXPECT_EQ(TvxStrings::DeleteFlagWhenBeginOrEnd(c.content, c.flag, c.where), c.deleted)
        << u8(c.content) << " " << int(c.where);
    // The byte form shares the expected values because the rows hold ASCII only, where the
    // converted bytes equal the characters.
    EXPECT_EQ(TvxStrings::DeleteFlagWhenBeginOrEndA(u8(c.content), u8(c.flag), c.where), u8(c.deleted)) << u8(c.content);
  }
  EXPECT_EQ(TvxStrings::DeleteFlagWhenBeginOrEndA("ab", "ab", LAST_POS), "");
}

TEST(CheckStringSuffix, AppendsOnlyWhenMissing) {
  EXPECT_EQ(TvxStrings::CheckStringSuffixW(u"C:\\dir", u"\\"), u"C:\\dir\\");
  EXPECT_EQ(TvxStrings::CheckStringSuffixW(u"C:\\dir\\", u"\\"), u"C:\\dir\\");
  // An empty text stays empty and does not turn into a lone suffix.
  EXPECT_EQ(TvxStrings::CheckStringSuffixW(u"", u"\\"), u"");
  EXPECT_EQ(TvxStrings::CheckStringSuffixW(u"dir", u""), u"dir");
  EXPECT_EQ(TvxStrings::CheckStringSuffix("a", "bc"), "abc");
  EXPECT_EQ(TvxStrings::CheckStringSuffix("abc", "bc"), "abc");
}

TEST(Fill, PadsInFrontOrBehindAndNeverCuts) {
  EXPECT_EQ(TvxStrings::FillBlankFront("7", 3), "  7");
  EXPECT_EQ(TvxStrings::FillBlankFront(u"7", 3), u"  7");
  EXPECT_EQ(TvxStrings::FillBlankBack("7", 3), "7  ");
  EXPECT_EQ(TvxStrings::FillBlankBack(u"7", 3), u"7  ");
  EXPECT_EQ(TvxStrings::FillBlankFront("1234", 3), "1234");
  EXPECT_EQ(TvxStrings::FillBlankBack(u"1234", -1), u"1234");
  EXPECT_EQ(TvxStrings::FillIntNull(42, 5), "00042");
  EXPECT_EQ(TvxStrings::FillIntNull(123456, 3), "123456");
  // Zeros go in front of the whole number text, sign included: "-5" is two characters wide, so a
  // width of 3 adds one zero before the minus.
  EXPECT_EQ(TvxStrings::FillIntNull(-5, 3), "0-5");
  EXPECT_EQ(TvxStrings::FillIntNull(1, 100), std::string(61, '0') + "1");  // at most 61 zeros
  EXPECT_EQ(TvxStrings::FillIntNull(INT64_MIN, 21), "0-9223372036854775808");
  EXPECT_EQ(TvxStrings::FillIntNullW(42, 4), u"0042");
  EXPECT_EQ(TvxStrings::FillStrNullW(u"7", 3), u"007");
  EXPECT_EQ(TvxStrings::FillStrNullW(u"7", 0), u"7");
  EXPECT_EQ(TvxStrings::FillStrNull("", 70), std::string(61, '0'));
}

// When the length is a multiple of the letter count, an element also lands on the outer edge:
// "123456" in threes gives ".123.456" counted from behind and "123.456." counted from the front.
// The times value limits the insertions, starting from the side that is counted from.
TEST(FillEachPosition, InsertsEveryLetterCountUpToTimes) {
  struct Case {
    std::u16string content, element;
    int32_t letters, times;
    bool from_behind;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"1234567", u".", 3, 9, true, u"1.234.567"},
      {u"123456", u".", 3, 9, true, u".123.456"},
      {u"123456", u".", 3, 9, false, u"123.456."},
      {u"1234567", u".", 3, 9, false, u"123.456.7"},
      {u"abcdef", u"-", 2, 1, false, u"ab-cdef"},
      {u"abcdef", u"-", 2, 1, true, u"abcd-ef"},
      {u"abc", u"-", 1, 2, false, u"a-b-c"},
      {u"abc", u"<>", 1, 5, true, u"<>a<>b<>c"},
      {u"abc", u"-", 0, 5, false, u"abc"},
      {u"abc", u"-", 1, 0, false, u"abc"},
      {u"ab", u"-", 3, 5, true, u"ab"},
      {u"", u"-", 1, 5, true, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::FillEachPosition(c.content, c.element, c.letters, c.times, c.from_behind), c.expected)
        << u8(c.content) << " " << c.letters << " " << c.times << " " << c.from_behind;
}

TEST(ShowPlural, EmptyOnlyForExactlyOne) {
  EXPECT_EQ(TvxStrings::ShowPluralS(1), "");
  EXPECT_EQ(TvxStrings::ShowPluralS(0), "s");
  EXPECT_EQ(TvxStrings::Sps(2), "s");
  EXPECT_EQ(TvxStrings::ShowPluralSW(-1), u"s");
  EXPECT_EQ(TvxStrings::SpsW(1), u"");
  EXPECT_EQ(TvxStrings::ShowPluralStr(3, "en"), "en");
  EXPECT_EQ(TvxStrings::ShowPluralStrW(1, u"en"), u"");
}

// Without a hit the left part receives the whole source and the right part is emptied, so the old
// values of both outputs are gone even when the result is false.
TEST(SplitFirstString, LeftAndRightOfTheFirstOccurrence) {
  std::u16string left = u"old", right = u"old";
  EXPECT_TRUE(TvxStrings::SplitFirstStringW(u"key=value=x", u"=", left, right));
  EXPECT_EQ(left, u"key");
  EXPECT_EQ(right, u"value=x");
  EXPECT_FALSE(TvxStrings::SplitFirstStringW(u"key", u"=", left, right));
  EXPECT_EQ(left, u"key");
  EXPECT_EQ(right, u"");
  EXPECT_FALSE(TvxStrings::SplitFirstStringW(u"key", u"", left, right));
  EXPECT_EQ(left, u"key");

  std::string l, r;
  EXPECT_TRUE(TvxStrings::SplitFirstString("a::b", "::", l, r));
  EXPECT_EQ(l + "|" + r, "a|b");
  // The source may be one of the outputs.
  std::string s = "x=y";
  // Here the source is also the left output, so the right part has to be taken before the left one
  // is written.
  EXPECT_TRUE(TvxStrings::SplitFirstString(s, "=", s, r));
  EXPECT_EQ(s + "|" + r, "x|y");
}

TEST(SplitString, AppendsEveryPartEmptyOnesIncluded) {
  struct Case {
    std::u16string source, split_at;
    std::vector<std::u16string> appended;
  };
  const Case cases[] = {
      {u"a,b,,c", u",", {u"a", u"b", u"", u"c"}},
      {u"a,b,", u",", {u"a", u"b", u""}},
      {u",", u",", {u"", u""}},
      {u"a::b", u"::", {u"a", u"b"}},
      {u"abc", u",", {u"abc"}},
      {u"", u",", {}},
      {u"abc", u"", {}},
  };
  for (const Case& c : cases) {
    // The entry put in beforehand shows that splitting appends to the list and does not clear it.
    // An empty source or an empty separator adds nothing, yet the result is still true.
    TStringList list;
    list.Add(u"earlier");
    EXPECT_TRUE(TvxStrings::SplitStringW(c.source, c.split_at, list)) << u8(c.source);
    std::vector<std::u16string> expected = {u"earlier"};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(entries(list), expected) << u8(c.source);
  }
}

TEST(SplitString, ByteStringsIntoBothListKinds) {
  TStringList wide;
  EXPECT_TRUE(TvxStrings::SplitString("\xE4;b", ";", wide));
  EXPECT_EQ(entries(wide), (std::vector<std::u16string>{u"\u00E4", u"b"}));
  TAnsiStringList bytes;
  EXPECT_TRUE(TvxStrings::SplitString("\xE4;b", ";", bytes));
  EXPECT_EQ(entries(bytes), (std::vector<std::string>{"\xE4", "b"}));
}

// The parts arrive as b, a, b: the second "b" is refused, the split ends there, and "c" is not
// added.
TEST(SplitString, ListThatRejectsAnEntryGivesFalseAndKeepsEarlierParts) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  EXPECT_FALSE(TvxStrings::SplitStringW(u"b,a,b,c", u",", list));
  EXPECT_EQ(entries(list), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(ClearString, ZerosTheVariableInPlaceAndKeepsItsLength) {
  std::u16string secret = u"abcdef";
  EXPECT_TRUE(TvxStrings::ClearStringW(secret, 0));
  EXPECT_EQ(secret, std::u16string(6, u'\0'));
  secret = u"abcdef";
  EXPECT_TRUE(TvxStrings::ClearStringW(secret, 3));
  // The length is given because the text starts with zeros, at which a constructor without it
  // would stop.
  EXPECT_EQ(secret, std::u16string(u"\0\0\0def", 6));
  secret = u"abc";
  EXPECT_TRUE(TvxStrings::ClearStringW(secret, 99));
  EXPECT_EQ(secret, std::u16string(3, u'\0'));

  // A long text (outside the string object) is zeroed in its own buffer.
  std::string password(100, 'p');
  const char* buffer = password.data();
  // A second variable with the same text guards against the wipe reaching a shared buffer.
  std::string copy = password;
  EXPECT_TRUE(TvxStrings::ClearString(password, 0));
  EXPECT_EQ(password.data(), buffer);
  EXPECT_EQ(password, std::string(100, '\0'));
  EXPECT_EQ(copy, std::string(100, 'p'));  // other variables keep their text
  std::string empty;
  EXPECT_TRUE(TvxStrings::ClearString(empty, 5));
  EXPECT_TRUE(empty.empty());
}

TEST(ByteArrays, RoundTripEveryByte) {
  // The text includes the zero byte, so the conversion must go by the length and not stop at a
  // terminator. The last byte has to read as 255, not as a negative char.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TbyteArray a = TvxStrings::StringToByteArray(all);
  ASSERT_EQ(a.size(), 256u);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[255], 255);
  EXPECT_EQ(TvxStrings::ByteArrayToString(a), all);
  EXPECT_TRUE(TvxStrings::StringToByteArray("").empty());
}

TEST(TvxStringsCreateId, ThirtyTwoUpperCaseHexDigits) {
  TIdType id = TvxStrings::CreateId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.str().find_first_not_of("0123456789ABCDEF"), std::string::npos) << id.str();
  EXPECT_FALSE(id == TvxStrings::CreateId());
}

}  // namespace
