/*
 * Checks approximate equality of texts: wildcards, edit-distance accuracy, regular expressions and
 * words written with blanks between their letters. The Boolean wildcard rows pass through
 * check_wildcards, which holds two overloads of EqualsExW to one expected answer. The overload
 * that takes sign texts has its own table, and compile-time assertions guard the choice between
 * them. Percent variables start with a value the call must replace, so one left unwritten shows up
 * as a failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "foundation/vx_strings.h"
#include "foundation/vx_strings_ex.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The flags are filled by position in the parameter order of EqualsExW; swapping two of them would
// still compile and change what the rows test.
struct WildcardCase {
  std::u16string text, pattern;
  bool trim, ignore_case, star, underline;
  bool expected;
};

void check_wildcards(const WildcardCase* begin, const WildcardCase* end) {
  for (const WildcardCase* c = begin; c != end; ++c) {
    int32_t percent = -1;
    bool got = TvxStrings::EqualsExW(c->text, c->pattern, c->trim, c->ignore_case, c->star, c->underline, percent);
    std::string where = "'" + u8(c->text) + "' against '" + u8(c->pattern) + "' trim=" + std::to_string(c->trim) +
                        " ic=" + std::to_string(c->ignore_case) + " star=" + std::to_string(c->star) +
                        " underline=" + std::to_string(c->underline);
    EXPECT_EQ(got, c->expected) << where;
    EXPECT_EQ(percent, c->expected ? 100 : 0) << where;
    EXPECT_EQ(TvxStrings::EqualsExW(c->text, c->pattern, c->trim, c->ignore_case, c->star, c->underline), c->expected)
        << where;
  }
}

// The matcher keeps only the end of the last piece and never goes back. For "abcbc" and "a*b*c"
// the pieces end at 1, 2 and 3, and 3 is not the text length 5, so the answer is false. In "abxbc"
// the "c" ends at 5.
TEST(EqualsExW, StarPiecesBindToTheirFirstOccurrence) {
  const WildcardCase cases[] = {
      {u"", u"*", false, false, true, false, true},
      {u"anything", u"*", false, false, true, false, true},
      {u"ABCDEF", u"abc*", false, true, true, false, true},
      {u"ABCDEF", u"abc*", false, false, true, false, false},
      {u"invoice.pdf", u"*.pdf", false, false, true, false, true},
      {u"invoice.pdf.bak", u"*.pdf", false, false, true, false, false},
      {u"INVOICE.PDF", u"*.pdf", false, true, true, false, true},
      // Two stars in a row never match.
      {u"ab", u"a**b", false, false, true, false, false},
      {u"axxb", u"a**b", false, false, true, false, false},
      {u"a**b", u"a**b", false, false, true, false, false},
      // A piece is never moved back to a later occurrence.
      {u"abab", u"*b", false, false, true, false, false},
      {u"abcbc", u"a*b*c", false, false, true, false, false},
      {u"abxbc", u"a*b*c", false, false, true, false, true},
      {u"abc", u"a*c", false, false, true, false, true},
      {u"ac", u"a*c", false, false, true, false, true},
      {u"a", u"a*c", false, false, true, false, false},
      {u"xabc", u"a*", false, false, true, false, false},
      // An empty pattern equals only the empty text.
      {u"", u"", false, false, true, true, true},
      {u"a", u"", false, false, true, true, false},
      // Without star mode the star is an ordinary character.
      {u"abc", u"a*", false, false, false, false, false},
      {u"a*", u"a*", false, false, false, false, true},
      // Trimming comes first, on both sides.
      {u"  doc.pdf \t", u" *.pdf ", true, false, true, false, true},
      {u"  doc.pdf", u"*.pdf ", false, false, true, false, false},
  };
  check_wildcards(std::begin(cases), std::end(cases));
}

// Without star mode the whole pattern is strict, so "a" fails against "a_". With it, only the
// piece before the first star is lenient, which is why "a" still fails against "*__". In
// "file_a.txt" the piece "_.TXT" fails at index 4 and fits at index 5.
TEST(EqualsExW, UnderlineTakesExactlyOneCharacter) {
  const WildcardCase cases[] = {
      {u"abcd", u"ab_d", false, false, false, true, true},
      {u"abXd", u"ab_d", false, false, false, true, true},
      {u"abc", u"ab_d", false, false, false, true, false},
      {u"a_", u"a_", false, false, false, true, true},
      {u"a", u"a_", false, false, false, true, false},
      {u"abcde", u"ab_d", false, false, false, true, false},
      {u"abcd", u"ab_d", false, false, false, false, false},  // "_" literal
      // Both modes: a "_" past the end of the text takes nothing.
      {u"abXYZ", u"ab_*", false, false, true, true, true},
      {u"ab", u"ab_*", false, false, true, true, true},
      {u"aXb", u"ab_*", false, false, true, true, false},
      // "_" inside a later piece: one character each, first fit wins.
      {u"x1y2z", u"*y_z", false, false, true, true, true},
      {u"x1y22z", u"*y_z", false, false, true, true, false},
      {u"file_a.txt", u"file*_.TXT", false, true, true, true, true},
      {u"ab", u"*__", false, false, true, true, true},
      {u"a", u"*__", false, false, true, true, false},
  };
  check_wildcards(std::begin(cases), std::end(cases));
}

// Two sign literals must not bind to the Boolean overload (UseStar,
// UseUnderline both true): that call does not compile, while texts and
// Booleans pick their own overloads.
template <typename Sign>
concept EqualsExWTakes = requires(const std::u16string& s, Sign sign) {
  TvxStrings::EqualsExW(s, s, false, false, sign, sign);
  TvxStringsEx::EqualsExW(s, s, false, false, sign, sign);
};
// A pointer becomes bool by a standard conversion, which outranks the user-defined one to
// std::u16string, so ordinary overload resolution would read two literals as two true flags.
static_assert(!EqualsExWTakes<const char16_t*>);
static_assert(!EqualsExWTakes<const char16_t(&)[2]>);
static_assert(EqualsExWTakes<bool>);
static_assert(requires(const std::u16string& s) { TvxStrings::EqualsExW(s, s, false, false, s, s); });

// An empty sign switches its mode off and leaves "?" or "*" as ordinary characters. With "%%" as
// the star, "a%%c" is cut into "a" and "c", and the "c" of "a-b-c" ends at 5, the text length.
TEST(EqualsExW, SignTextsChooseTheModes) {
  struct Case {
    std::u16string text, pattern, more, one;
    bool expected;
  };
  const Case cases[] = {
      {u"report1.txt", u"report?.*", u"*", u"?", true},
      {u"report12.txt", u"report?.*", u"*", u"?", false},
      {u"report?.txt", u"report?.*", u"*", u"", true},
      {u"report1.txt", u"report?.*", u"*", u"", false},
      {u"report?.*", u"report?.*", u"", u"", true},
      {u"report1.txt", u"report?.*", u"", u"", false},
      // The same sign twice is the star only.
      {u"abc", u"a*", u"*", u"*", true},
      // Signs of several characters stand for themselves as a whole.
      {u"a-b-c", u"a%%c", u"%%", u"", true},
      {u"abc", u"a<>c", u"", u"<>", true},
      {u"abbc", u"a<>c", u"", u"<>", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::EqualsExW(c.text, c.pattern, false, false, c.more, c.one), c.expected)
        << u8(c.text) << " / " << u8(c.pattern) << " signs '" << u8(c.more) << "' '" << u8(c.one) << "'";
}

// The limit is an inclusive lower bound: one wrong letter in four gives 75 and passes at 75, two
// give 50 and fail.
TEST(EqualsWithDistanceW, MaxDistanceIsTheLeastAccuracy) {
  double percent = -1;
  EXPECT_TRUE(TvxStrings::EqualsWithDistanceW(u"ABCD", u"ABCX", false, false, 75, percent));
  EXPECT_DOUBLE_EQ(percent, 75);
  EXPECT_FALSE(TvxStrings::EqualsWithDistanceW(u"ABCD", u"ABXY", false, false, 75, percent));
  EXPECT_DOUBLE_EQ(percent, 50);
  EXPECT_TRUE(TvxStrings::EqualsWithDistanceW(u" abcd ", u"ABCD", true, true, 100, percent));
  EXPECT_DOUBLE_EQ(percent, 100);
  EXPECT_FALSE(TvxStrings::EqualsWithDistanceW(u" abcd ", u"ABCD", false, true, 100, percent));
}

// The call looks at the first match only, and that match must have a length; "x*" already matches
// emptily in front of "abc".
TEST(EqualsRegExW, FindsANonEmptyMatchAnywhere) {
  struct Case {
    std::u16string text, pattern;
    bool expected;
  };
  const Case cases[] = {
      {u"abc123", u"[0-9]+", true},
      {u"abc", u"[0-9]+", false},
      {u"a\r\nb", u"a.+b", true},  // "." takes line breaks
      {u"a\nb", u"^a.b$", true},
      {u"abc", u"x*", false},        // the first match is empty
      {u"ABC", u"(?i)abc", true},
      {u"ABC", u"abc", false},
  };
  for (const Case& c : cases) {
    int32_t percent = -1;
    EXPECT_EQ(TvxStrings::EqualsRegExW(c.text, c.pattern, percent), c.expected) << u8(c.text) << " / " << u8(c.pattern);
    EXPECT_EQ(percent, c.expected ? 100 : 0) << u8(c.text) << " / " << u8(c.pattern);
  }
}

// Nested repeats let a run of n letters be divided in 2^(n-1) ways, which a backtracking engine
// may try one by one once "!" rules out the end. Hitting the engine's limit counts as no match and
// raises nothing.
TEST(EqualsRegExW, CatastrophicPatternEndsQuicklyWithoutMatch) {
  int32_t percent = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TvxStrings::EqualsRegExW(u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", u"(a+)+$", percent));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(percent, 0);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(EqualsRegExW, InvalidExpressionRaisesWithPercentZero) {
  int32_t percent = 100;
  EXPECT_THROW(TvxStrings::EqualsRegExW(u"abc", u"(a", percent), Exception);
  EXPECT_EQ(percent, 0);
  // The first call left 0 here, so without this reset the check below would prove nothing.
  percent = 100;
  EXPECT_THROW(TvxStrings::EqualsRegExW(u"abc", u"", percent), Exception);
  EXPECT_EQ(percent, 0);
}

// Returns what the search added. The entry "kept" goes in first to show that results are appended
// to the list's content, and the copy starts at index 1 to leave it out. The flag separates a null
// search list from an empty one.
std::vector<std::u16string> spaced(const std::u16string& content, const std::vector<std::u16string>& search,
                                   bool with_search_list) {
  TStringList found;
  found.Add(u"kept");
  TStringList words;
  for (const auto& w : search) words.Add(w);
  TStringList& result = TvxStrings::FindSpacedWritingWords(content, with_search_list ? &words : nullptr, found);
  EXPECT_EQ(&result, &found);
  std::vector<std::u16string> all;
  for (int32_t i = 1; i < found.Count(); ++i) all.push_back(found[i]);
  EXPECT_EQ(found[0], u"kept");
  return all;
}

// A search word is accepted from an accuracy of 100 - 300 / length: 25 for WORD, 40 for TOTAL,
// about 57 for INVOICE, 0 for ABC. The first word that passes ends the search, so ABC hides the
// exact WORD behind it.
TEST(FindSpacedWritingWords, CollectsRunsOfThreeOrMoreSingleLetters) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(spaced(u"Dear W O R D and", {}, false), V{u"WORD"});
  EXPECT_EQ(spaced(u"W O R D", {}, false), V{u"WORD"});
  // Repeated blanks are reduced before the split, and an empty search list acts like none, so the
  // run itself is added.
  EXPECT_EQ(spaced(u"  W  O R D  ", {}, true), V{u"WORD"});
  EXPECT_EQ(spaced(u"A B and", {}, false), V{});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(spaced(u"T O T A L due X Y Z", {}, false), (V{u"TOTAL", u"XYZ"}));
  EXPECT_EQ(spaced(u"Dear W O R D and", {u"TOTAL", u"WORD"}, true), V{u"WORD"});
  // A run that no search word is close enough to adds nothing.
  EXPECT_EQ(spaced(u"W O R D", {u"INVOICE"}, true), V{});
  // Search words of three letters or fewer take any run.
  EXPECT_EQ(spaced(u"W O R D", {u"ABC", u"WORD"}, true), V{u"ABC"});
}

}  // namespace
