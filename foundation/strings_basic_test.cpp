/*
 * Pins down the results of the static TvxStrings functions that search, compare, cut and count
 * text, for byte strings as well as UTF-16 strings. Positions in the expected values count from 1;
 * a miss gives 0 in the plain searches and -1 in the searches from the right and in PartPos. The
 * tests share no state: each builds its own input, either as single expectations or as a local
 * table that one loop runs through. List arguments come from make_list by way of list_of and live
 * only as long as the statement that uses them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Returning the list by unique_ptr means TStringList itself need not be copied or moved. The list
// belongs to the caller and keeps the entries in the order given.
std::unique_ptr<TStringList> make_list(std::initializer_list<const char16_t*> entries) {
  auto list = std::make_unique<TStringList>();
  for (const char16_t* e : entries) list->Add(e);
  return list;
}
// The temporary unique_ptr dies at the end of the full expression, so the list is valid during the
// call it is passed to but must not be bound to a reference that is used later. The macro is
// variadic because braces do not shield commas from the preprocessor: list_of({u"a", u"b"})
// arrives as two arguments.
#define list_of(...) (*make_list(__VA_ARGS__))

TEST(PosW, Cases) {
  struct Case {
    std::u16string content, search;
    int32_t from;
    bool ignore_case;
    int32_t expected;
  };
  const Case cases[] = {
      {u"abc", u"b", 0, false, 2},   // a start of 0 counts as 1
      {u"abc", u"b", -5, false, 2},
      {u"", u"a", 1, false, 0},
      {u"abc", u"", 1, false, 0},
      {u"abc", u"c", 4, false, 0},
      {u"abc", u"c", 3, false, 3},
      {u"abab", u"ab", 2, false, 3},
      {u"xABC", u"bc", 1, false, 0},
      {u"xABC", u"bc", 1, true, 3},
      {u"stra\u00DFe \u00C4rger", u"\u00E4R", 1, true, 8},
      {u"ab", u"abc", 1, true, 0},
  };
  // EXPECT_EQ lets the loop go on after a failure, so one run shows every failing row; the
  // streamed text tells which row it was.
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::PosW(c.content, c.search, c.from, c.ignore_case), c.expected)
        << u8(c.content) << " / " << u8(c.search) << " from " << c.from << " ic " << c.ignore_case;
}

TEST(PosA, IgnoreCaseFoldsAsciiOnly) {
  EXPECT_EQ(TvxStrings::PosA("xABC", "bc", 0, true), 3);
  // The two bytes are the capital and small a umlaut in Latin-1. They stay different here, while
  // EqualsAnsi and BeginWithA treat the same pair as equal.
  EXPECT_EQ(TvxStrings::PosA("x\xC4", "\xE4", 1, true), 0);
  EXPECT_EQ(TvxStrings::PosA("abcabc", "c", 4, false), 6);
}

// The last match may overlap an earlier one, so "aa" in "aaa" is at 2. RightPosW counts from the
// right end and RightPosWL from the left: the last slash of "a/b/c" is 2 from the right and 4 from
// the left. A search of two characters gives -1 from RightPosWL even where the text contains it.
// LastPos and the RightPos functions take the search text first, GetLastPosW takes it second.
TEST(LastPositions, OverlapsAndRightPositions) {
  EXPECT_EQ(TvxStrings::GetLastPosW(u"aaa", u"aa", false), 2);
  EXPECT_EQ(TvxStrings::GetLastPosW(u"aXa", u"x", true), 2);
  EXPECT_EQ(TvxStrings::GetLastPosW(u"abc", u"", false), 0);
  EXPECT_EQ(TvxStrings::LastPos("ab", "abxab"), 4);
  EXPECT_EQ(TvxStrings::LastPos("q", "abc"), 0);
  EXPECT_EQ(TvxStrings::RightPosW(u"/", u"a/b/c"), 2);
  EXPECT_EQ(TvxStrings::RightPosWL(u"/", u"a/b/c"), 4);
  EXPECT_EQ(TvxStrings::RightPosWL(u"//", u"a//b"), -1);
  EXPECT_EQ(TvxStrings::RightPos("c", "a/b/c"), 1);
  EXPECT_EQ(TvxStrings::RightPosL("x", "abc"), -1);
}

// The result is a position in "abc", not an index into the elements. For b, c, a it is 2, because
// b at 2 stands before its successor c at 3, although a stands at 1. An absent successor does not
// displace c at 3, an empty first element gives way to a, and an empty list gives -1.
TEST(OptPos, FirstElementNotLaterThanItsSuccessor) {
  struct Case {
    std::vector<std::string> elements;
    int32_t expected;
  };
  const Case cases[] = {
      {{"b", "c", "a"}, 2}, {{"c", "a"}, 1}, {{}, -1}, {{"x"}, 0}, {{"c", "x"}, 3}, {{"", "a"}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxStrings::OptPos(c.elements, "abc"), c.expected) << c.elements.size();
}

// "cd" is found at 4 of "xx cd;". "ef" is the last part of its list and is therefore not tried,
// and an empty delimiter gives -1.
TEST(PartPos, TriesEachDelimitedPartButTheLast) {
  EXPECT_EQ(TvxStrings::PartPos(u"ab;cd;ef", u"xx cd;", u";"), 4);
  EXPECT_EQ(TvxStrings::PartPos(u"ab;cd;ef", u"ef;", u";"), -1);
  EXPECT_EQ(TvxStrings::PartPos(u"ab;cd", u"ab;", u""), -1);
}

// Trimming also removes control characters such as \x01. Lengths are taken after trimming: " ab "
// has 4 characters, which is more than 3, but only 2 once trimmed. The last flag of StrCompW turns
// the sign of the result round.
TEST(EmptinessAndEquality, Cases) {
  EXPECT_TRUE(TvxStrings::IsEmptyW(u" \t\r\n", true));
  EXPECT_FALSE(TvxStrings::IsEmptyW(u" ", false));
  EXPECT_TRUE(TvxStrings::IsNotEmptyA(" x ", true));
  EXPECT_TRUE(TvxStrings::IsEmptyA("\x01 ", true));
  EXPECT_TRUE(TvxStrings::IsLengthBiggerAsW(u" ab ", 3, false));
  EXPECT_FALSE(TvxStrings::IsLengthBiggerAsW(u" ab ", 3, true));
  EXPECT_TRUE(TvxStrings::IsLenghtSmallerAsW(u" ab ", 3, true));
  EXPECT_TRUE(TvxStrings::EqualsW(u" Abc ", u"abc", true, true));
  EXPECT_FALSE(TvxStrings::EqualsW(u" Abc ", u"abc", false, true));
  EXPECT_TRUE(TvxStrings::EqualsAnsi("\xE4Q", "\xC4q", false, true));  // folded through the code page
  EXPECT_LT(TvxStrings::StrCompW(u"abc", u"ABD", false, true, false), 0);
  EXPECT_GT(TvxStrings::StrCompW(u"abc", u"ABD", false, true, true), 0);
  EXPECT_LT(TvxStrings::StrCompW(u"ab", u"abc", false, false, false), 0);
  EXPECT_EQ(TvxStrings::StrCompW(u" a", u"A ", true, true, false), 0);
  EXPECT_GT(TvxStrings::StrCompW(u"a", u"B", false, false, false), 0);  // ordinal, not locale
}

// With the trim flag set, both the text and the list elements are trimmed, so " .txt " fits the
// end of "a.txt ". An empty search text is no match.
TEST(BeginsEndsContains, Cases) {
  EXPECT_TRUE(TvxStrings::BeginWith(u" abc", u"a", false, true));
  EXPECT_FALSE(TvxStrings::BeginWith(u" abc", u"a", false, false));
  EXPECT_FALSE(TvxStrings::BeginWith(u"abc", u"", false, false));
  EXPECT_TRUE(TvxStrings::BeginWith(u"Abc", u"aB", true, false));
  EXPECT_TRUE(TvxStrings::BeginWithA("\xC4x", "\xE4", true, false));
  EXPECT_TRUE(TvxStrings::EndsWith(u"abc", u"abc", false));
  EXPECT_TRUE(TvxStrings::EndsWithA("abc", "abc", false));
  EXPECT_FALSE(TvxStrings::EndsWith(u"bc", u"abc", false));
  EXPECT_TRUE(TvxStrings::EndsWith(u"file.PDF", u".pdf", true));
  EXPECT_TRUE(TvxStrings::EndsWith(u"file.PDF", list_of({u".doc", u".pdf"}), true));
  EXPECT_FALSE(TvxStrings::EndsWith(u"file.PDF", list_of({u".doc", u".pdf"}), false));
  EXPECT_TRUE(TvxStrings::BeginWithOneOfElements(u" INV-1", list_of({u"x", u" inv"}), true, true));
  EXPECT_TRUE(TvxStrings::EndsWithOneOfElements(u"a.txt ", list_of({u" .txt "}), false, true));
  EXPECT_FALSE(TvxStrings::EndsWithOneOfElements(u"a.txt ", list_of({u" .txt "}), false, false));
  EXPECT_TRUE(TvxStrings::Contains(u"Hello", u"LL", true));
  // The end of the range is exclusive: "de" fills positions 4 and 5, so it is found only when the
  // end is 6.
  EXPECT_FALSE(TvxStrings::ContainsBetween(u"abcdef", u"de", 3, 5, false));
  EXPECT_TRUE(TvxStrings::ContainsBetween(u"abcdef", u"de", 3, 6, false));
  // Counts list elements, not places in the text: "BETA" and "beta" count separately, the empty
  // element does not count.
  EXPECT_EQ(TvxStrings::GetIncludedElementCountW(u"Alpha Beta", list_of({u"alpha", u"", u"BETA", u"beta", u"x"})), 3);
}

// With two positions the length is end minus start, taken before the start is raised to 1: -1 and
// 4 give five characters, "abcde". The trim flags work before and after the cut: "  ab cd "
// becomes "ab cd", from 3 on " cd", and finally "cd".
TEST(SubString, ClippedCopies) {
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 0, 3, false, false), u"abc");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 2, 4, false, false), u"bc");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 5, 2, false, false), u"");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", -1, 4, false, false), u"abcde");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 9, 12, false, false), u"");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 4, false, false), u"def");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 0, false, false), u"abcdef");
  EXPECT_EQ(TvxStrings::SubStringW(u"abcdef", 7, false, false), u"");
  EXPECT_EQ(TvxStrings::SubStringW(u"  ab cd ", 3, true, true), u"cd");
  EXPECT_EQ(TvxStrings::SubStringA(" ab cd ", 1, 4, true, true), "ab");
  EXPECT_EQ(TvxStrings::SubStringA("abcdef", 6, false, false), "f");
}

// The stop text is looked for after the start text, so the early "]" in "x]a[b]" is ignored. An
// empty stop text takes the rest, and the result is trimmed.
TEST(GetBetween, ByteStrings) {
  struct Case {
    std::string str, f, l, expected;
  };
  const Case cases[] = {
      {"x[a]y", "[", "]", "a"},
      {"x]a[b]", "[", "]", "b"},
      {"key=value", "=", "", "value"},
      {"abc", "[", "]", ""},
      {"x]a[b", "[", "]", ""},  // no L after the F
      {"\"a\"", "\"", "\"", ""},
      {" all ", "", "", "all"},
      {"abc", "[", "", ""},  // the start text does not occur: nothing after it
  };
  for (const Case& c : cases) EXPECT_EQ(TvxStrings::GetBetween(c.str, c.f, c.l), c.expected) << c.str;
}

TEST(GetBetweenW, TextUpToTheLastStopCharacter) {
  // The text runs to the last quote, not the next one, so the inner quotes stay in the result and
  // only the outer blanks are trimmed.
  EXPECT_EQ(TvxStrings::GetBetweenW(u"say \" a \"b\" \" end", u"\"", u"\""), u"a \"b\"");
  EXPECT_EQ(TvxStrings::GetBetweenW(u"x)a(b)", u"(", u")"), u"b");
  EXPECT_EQ(TvxStrings::GetBetweenW(u"x)a(b", u"(", u")"), u"");
  EXPECT_EQ(TvxStrings::GetBetweenW(u"k=\u0141v", u"=", u""), u"\u0141v");
  EXPECT_EQ(TvxStrings::GetBetweenW(u"(\u0141\u0141L)", u"(", u"\u0141"), u"\u0141");  // exact UTF-16 match
  EXPECT_EQ(TvxStrings::GetBetweenW(u"(ab)", u"(", u"))"), u"");
}

TEST(GetBetweenW, PositionalSearch) {
  struct Case {
    std::u16string content, start, stop;
    int32_t s, e;
    TBetweenSearchResult expected;
  };
  // BeginPos and EndPos are where the start and stop texts were found. In "a<x>b<y>" a search from
  // 3 finds "<" at 6; the stop search then moves behind it, skips the ">" at 4 and finds the one
  // at 8. An empty stop text takes the trimmed rest and leaves EndPos at 0.
  const Case cases[] = {
      {u"abcd", u"b", u"d", 1, 1, {u"c", 2, 4}},
      {u"abcd", u"b", u"d", 3, 1, {u"", 0, 0}},
      {u"abcd", u"b", u"d", 1, 5, {u"", 0, 0}},
      {u"abcd", u"d", u"x", 1, 1, {u"", 4, 0}},  // E moves behind BeginPos, past the end
      {u"a<x>b<y>", u"<", u">", 3, 3, {u"y", 6, 8}},
      {u"a= v ", u"=", u"", 1, 1, {u"v", 2, 0}},
      {u"abcd", u"b", u"d", 0, 1, {u"", 0, 4}},  // a start below 1 finds nothing
  };
  for (const Case& c : cases) {
    TBetweenSearchResult r = TvxStrings::GetBetweenW(c.content, c.start, c.stop, c.s, c.e);
    EXPECT_EQ(r.ResultString, c.expected.ResultString) << u8(c.content) << " " << c.s << "," << c.e;
    EXPECT_EQ(r.BeginPos, c.expected.BeginPos) << u8(c.content) << " " << c.s << "," << c.e;
    EXPECT_EQ(r.EndPos, c.expected.EndPos) << u8(c.content) << " " << c.s << "," << c.e;
  }
}

TEST(CuttingOut, CharsBeforeLastWordsLastElement) {
  EXPECT_EQ(TvxStrings::GetCharsBeforeString(u"ab=1", u"=", 1, 5, false), u"ab");
  EXPECT_EQ(TvxStrings::GetCharsBeforeString(u"abcd=1", u"=", 1, 2, false), u"cd");
  EXPECT_EQ(TvxStrings::GetCharsBeforeString(u"ab=1", u"#", 1, 5, false), u"");
  struct Words {
    std::u16string content;
    int32_t count;
    std::u16string expected;
  };
  // Words are joined again with single blanks. A quoted group counts as one word and loses its
  // quotes, so the last two words of the third row are "b c" and "d". A count of 0 returns all
  // words.
  const Words words[] = {
      {u"one two  three", 2, u"two three"},
      {u"one", 3, u"one"},
      {u"a \"b c\" d", 2, u"b c d"},
      {u"a\tb\r\nc", 0, u"a b c"},
      {u"", 2, u""},
  };
  for (const Words& w : words) EXPECT_EQ(TvxStrings::GetLastWords(w.content, w.count), w.expected) << u8(w.content);
  struct Element {
    std::u16string content, separator;
    bool ignore_last;
    std::u16string expected;
  };
  const Element elements[] = {
      {u"a/b/", u"/", false, u""},    {u"a/b/", u"/", true, u"b"},  {u"a/b/c", u"/", true, u"c"},
      {u"abc", u"/", false, u"abc"}, {u"a::b", u"::", false, u"b"}, {u"x/", u"/", true, u"x"},
  };
  for (const Element& e : elements)
    EXPECT_EQ(TvxStrings::GetLastElement(e.content, e.separator, e.ignore_last), e.expected) << u8(e.content);
}

// The order of the calls on text matters: the last GetStrCountExW call lower-cases it, and after
// that the search for "ab" would no longer count 0. Overlapping matches count, so "aaa" holds "aa"
// twice. Only blanks separate words for GetWordCount, and GetWordCountAfter returns its last
// argument when the marker is absent.
TEST(Counting, OccurrencesAndWords) {
  std::string bytes = "aaa";
  EXPECT_EQ(TvxStrings::GetStrCount(bytes, "aa"), 2);
  EXPECT_EQ(TvxStrings::GetStrCount(bytes, ""), 0);
  std::u16string text = u"AbAB";
  EXPECT_EQ(TvxStrings::GetStrCountW(text, u"ab"), 0);
  EXPECT_EQ(TvxStrings::GetStrCountExW(text, u"ab", false), 0);
  EXPECT_EQ(text, u"AbAB");
  EXPECT_EQ(TvxStrings::GetStrCountExW(text, u"aB", true), 2);
  EXPECT_EQ(text, u"abab");  // the caller's variable is lower-cased
  EXPECT_EQ(TvxStrings::GetWordCount(u"  one   two "), 2);
  EXPECT_EQ(TvxStrings::GetWordCount(u""), 0);
  EXPECT_EQ(TvxStrings::GetWordCount(u"a\tb"), 1);
  EXPECT_EQ(TvxStrings::GetWordCountAfter(u"Total: 3 items", u"TOTAL:", 7), 2);
  EXPECT_EQ(TvxStrings::GetWordCountAfter(u"Total: 3 items", u"Sum:", 7), 7);
}

}  // namespace

// The macro stays in this file (unity builds compile several files as one).
#undef list_of
