/*
 * Checks the rounding, conversion and matching functions mostly through tables of inputs and
 * expected results, with the failing input streamed into many of the messages. The edit distance
 * is also compared with an independent library on random words. Tests that change the thread's
 * rounding mode leave it at round-to-nearest, because the mode outlives a test and would affect
 * those that run after it on the same thread.
 */
#include "foundation/vx_math.h"

#include <edlib.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(RoundExt, RoundsUnderTheGivenModeAndRestoresTheThreadMode) {
  struct Case {
    double x;
    TFPURoundingMode mode;
    int64_t expected;
  };
  // The ties 2.5 and 3.5 go to the even neighbours 2 and 4 under rmNearest, and -2.7 tells rmDown
  // (-3) from rmTruncate (-2).
  const Case cases[] = {
      {2.5, rmNearest, 2},   {3.5, rmNearest, 4},  {-2.5, rmNearest, -2}, {2.5, rmUp, 3},
      {-2.7, rmDown, -3},    {-2.7, rmTruncate, -2}, {2.1, rmUp, 3},     {2.9, rmDown, 2},
  };
  // Starting from a mode other than the default shows that the previous mode is restored, not
  // merely reset to nearest.
  std::fesetround(FE_UPWARD);
  for (const Case& c : cases) {
    EXPECT_EQ(TvxMath::RoundExt(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
    EXPECT_EQ(std::fegetround(), FE_UPWARD) << c.x;
  }
  std::fesetround(FE_TONEAREST);
}

TEST(RoundExt, NanAndOutOfRangeGiveTheMostNegativeInteger) {
  const int64_t min = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(TvxMath::RoundExt(std::nan(""), rmNearest), min);
  // 2^63 is about 9.22e18, so 1e19 lies outside the range on either side.
  EXPECT_EQ(TvxMath::RoundExt(1e19, rmNearest), min);
  EXPECT_EQ(TvxMath::RoundExt(-1e19, rmDown), min);
  EXPECT_EQ(TvxMath::RoundExt(std::numeric_limits<double>::infinity(), rmUp), min);
}

TEST(RoundTo, RoundsHalfAwayFromZeroOnTheDoubleValue) {
  struct Case {
    double x;
    TRoundToRange digit;
    double expected;
  };
  // The row with -2 digits expects the same result as the one with 2, since the sign of the digit
  // count is ignored.
  const Case cases[] = {
      {1.005, 2, 1.0},  // 1.005 * 100 is 100.49999999999999 in double precision
      {2.5, 0, 3},      {-2.5, 0, -3},     {0.5, 0, 1},    {-0.5, 0, -1},
      {1.235, 2, 1.24}, {2.345, 2, 2.35},  {2.345, -2, 2.35}, {1234.5678, 3, 1234.568},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxMath::RoundTo(c.x, c.digit), c.expected) << c.x << " " << int(c.digit);
}

TEST(RoundTo, ProductBeyondTheIntegerRangeGivesTheMostNegativeIntegerOverTheFactor) {
  // The replacement happens before the division, so the integer minimum comes back scaled by the
  // factor 100.
  EXPECT_EQ(TvxMath::RoundTo(1e300, 2), static_cast<double>(std::numeric_limits<int64_t>::min()) / 100);
  EXPECT_EQ(TvxMath::RoundTo(std::nan(""), 0), static_cast<double>(std::numeric_limits<int64_t>::min()));
}

TEST(RoundToExt, ModeOnlyTouchesTheLastBitAndIsRestored) {
  std::fesetround(FE_TONEAREST);
  // Equal up to the last bit of the quotient.
  EXPECT_DOUBLE_EQ(TvxMath::RoundToExt(1.234, rmUp, 2), 1.23);
  // -2.5 - 0.5 is exactly -3, so rmTruncate does not turn the result into -2.
  EXPECT_EQ(TvxMath::RoundToExt(-2.5, rmTruncate, 0), -3);
  // Digit is narrowed to 8 bits: 258 is 2.
  EXPECT_EQ(TvxMath::RoundToExt(2.345, rmNearest, 258), 2.35);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(TvxMath, UnitsDigitsAndRectangles) {
  EXPECT_EQ(TvxMath::MmToTwips(10), 567);
  // 1440 twips are one inch.
  EXPECT_DOUBLE_EQ(TvxMath::TwipsToMm(1440), 25.4);
  EXPECT_NEAR(TvxMath::TwipsToMm(567), 10.0012, 1e-4);
  struct Case {
    int64_t n;
    uint16_t digits;
  };
  // The two 64-bit limits both have 19 digits; the minimum is the value whose magnitude does not
  // fit int64_t.
  const Case cases[] = {{0, 1},   {9, 1},  {10, 2}, {-999, 3}, {-12, 2}, {100, 3}, {1000000000000000, 16},
                        {std::numeric_limits<int64_t>::min(), 19}, {std::numeric_limits<int64_t>::max(), 19}};
  for (const Case& c : cases) EXPECT_EQ(TvxMath::GetNumLength(c.n), c.digits) << c.n;
  const TRect r{0, 0, 10, 10};
  EXPECT_TRUE(TvxMath::PointInRect(r, TPoint{10, 10}));
  EXPECT_TRUE(TvxMath::PointInRect(r, TPoint{0, 0}));
  EXPECT_FALSE(TvxMath::PointInRect(r, TPoint{11, 5}));
  EXPECT_FALSE(TvxMath::PointInRect(r, TPoint{5, -1}));
}

TEST(EditDistance, IsLevenshteinOverCodeUnits) {
  struct Case {
    std::u16string a, b;
    double distance;
  };
  // "AB" to "BA" costs 2 because a swap is not a single step. "KITTEN" to "SITS" takes two
  // replacements and two deletions, and "Straße" to "Strasse" one replacement and one insertion.
  const Case cases[] = {{u"", u"ABC", 3},  {u"ABC", u"", 3},       {u"KITTEN", u"SITS", 4}, {u"AB", u"BA", 2},
                        {u"a", u"A", 1},   {u"ABCDEXX", u"EDCBAY", 6}, {u"", u"", 0},        {u"Straße", u"Strasse", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(TvxMath::GetDamerauLevenshteinDistance(c.a, c.b), c.distance);
}

TEST(EditDistance, AccuracyDividesByTheShorterText) {
  struct Case {
    std::u16string a, b;
    double accuracy;
  };
  // "ABC" against "ABCD" loses a third, not a quarter, as the shorter length divides. "AB" against
  // "ABCDE" would be negative and is held at 0.
  const Case cases[] = {{u"", u"", 100},       {u"", u"A", 0},          {u"A", u"", 0},
                        {u"ABCD", u"ABCD", 100}, {u"ABCD", u"ABCX", 75},  {u"ABC", u"ABCD", 100 - 100.0 / 3},
                        {u"AB", u"ABCDE", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TvxMath::GetDamerauLevenshteinAccuracy(c.a, c.b), c.accuracy);
}

// The distance against edlib's global (Needleman-Wunsch) edit distance on
// random words: both are the plain Levenshtein distance. Short words come
// from a small alphabet (many matches); long ones cross the 64-unit blocks
// of the bit-parallel columns, and their UTF-16 form takes letters above
// U+00FF for some of edlib's bytes (one to one, so the distance is the same).
TEST(EditDistance, AgreesWithEdlibOnRandomWords) {
  // The fixed seed repeats the same words on each run with the same standard library, so a
  // mismatch can be reproduced.
  std::mt19937 rng(20240611);
  struct Run {
    int pairs, max_length, letters;
  } runs[] = {{10000, 24, 6}, {1500, 300, 12}};
  for (const Run& run : runs) {
    std::uniform_int_distribution<int> length(0, run.max_length);
    std::uniform_int_distribution<int> letter(0, run.letters - 1);
    auto wide = [](const std::string& s) {
      std::u16string w;
      // Letters from f upward move to U+4E05 and above, so the first run widens only f and the
      // second f to l.
      for (char c : s) w += c < 'f' ? static_cast<char16_t>(c) : static_cast<char16_t>(u'\u4E00' + (c - 'a'));
      return w;
    };
    for (int n = 0; n < run.pairs; ++n) {
      std::string a, b;
      // length(rng) is drawn once, as the loop's start value; a draw of 0 makes an empty word.
      for (int i = length(rng); i > 0; --i) a += static_cast<char>('a' + letter(rng));
      if (n % 2 == 0) {
        for (int i = length(rng); i > 0; --i) b += static_cast<char>('a' + letter(rng));
      } else {  // a near miss, as search candidates are
        b = a;
        // Up to four replacements, which may hit the same place twice or put back the same letter,
        // so they add at most 4 to the distance. The empty check also keeps the modulus from being
        // zero.
        for (int e = 0; e < 4 && !b.empty(); ++e) b[rng() % b.size()] = static_cast<char>('a' + letter(rng));
        // Half of the near misses lose one letter as well, so the lengths differ.
        if (n % 4 == 1 && !b.empty()) b.erase(rng() % b.size(), 1);
      }
      EdlibAlignResult r = edlibAlign(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                      edlibDefaultAlignConfig());
      const int expected = r.editDistance;
      // Freed before the assertion, because a failing ASSERT_EQ leaves the test at once and would
      // skip the release.
      edlibFreeAlignResult(r);
      ASSERT_EQ(TvxMath::GetDamerauLevenshteinDistance(wide(a), wide(b)), expected) << a << " / " << b;
    }
  }
}

TEST(ColognePhonetics, CodesFollowTheProgramsRules) {
  struct Case {
    std::u16string text, code;
  };
  // In "BRESCHNEW" the C after S gives 8 and merges with the 8 of S, leaving 17863. In "KX" the X
  // after K gives 8, while the leading X of "XAVER" gives 4.
  const Case cases[] = {
      {u"WIKIPEDIA", u"3412"}, {u"BRESCHNEW", u"17863"}, {u"Bücher", u"147"}, {u"BÜCHER", u"147"},
      {u"XAVER", u"437"},      {u"CH", u"4"},            {u"CE", u"8"},       {u"LAL", u"5"},
      {u"", u""},              {u"AEIOU", u""},          {u"Müller-Lüdenscheidt", u"65752682"},
      {u"Wi-ki 12 pedia", u"3412"}, {u"STRAßE", u"8278"}, {u"AXA", u"4"}, {u"KX", u"48"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxMath::GetColognePhoneticsEquivalent(c.text), c.code);
}

TEST(ColognePhonetics, CompareUsesTheReadyCodeWhenGiven) {
  // "AEIOU" has an empty code and "HAUS" has 8, which scores 0; two empty codes, as in the next
  // line, count as equal.
  EXPECT_EQ(TvxMath::GetColognePhoneticsCompareAccuracy(u"AEIOU", u"HAUS", u""), 0);
  EXPECT_EQ(TvxMath::GetColognePhoneticsCompareAccuracy(u"AEIOU", u"OIE", u""), 100);
  EXPECT_EQ(TvxMath::GetColognePhoneticsCompareAccuracy(u"Meier", u"Mayer", u""), 100);
  // PES1 replaces the code of Source1.
  EXPECT_EQ(TvxMath::GetColognePhoneticsCompareAccuracy(u"Meier", u"Mayer", u"5"), 0);
}

TEST(PatternScore, CaseAndFacingSeparatorsEarnHalfAStep) {
  struct Case {
    std::u16string find, source;
    double score;
  };
  // With three characters a step is 33.3: "a-b" against "a/b" earns two full steps and a half,
  // 83.3. "Äb" against "äb" earns 25 + 50, which needs case copies that cover letters beyond
  // ASCII.
  const Case cases[] = {
      {u"abc", u"ABC", 50},         {u"a-b", u"a/b", 250.0 / 3}, {u"abc", u"ab", 200.0 / 3},
      {u"abc", u"abcdef", 100},     {u"", u"", 100},            {u"", u"x", 0},
      {u"a b", u"a_b", 250.0 / 3},  {u"abc", u"xyz", 0},        {u"Äb", u"äb", 75},
  };
  // The thirds are not exact in binary and the score is summed step by step, hence the tolerance.
  for (const Case& c : cases)
    EXPECT_NEAR(TvxMath::GetPatternMatchingAccuracy(c.find, c.source), c.score, 1e-9)
        << std::string(c.find.begin(), c.find.end());
}

// The parts are checked separately first, so a failure of the combined self-test alone points to
// the twip conversions.
TEST(TvxMath, SelftestsPass) {
  EXPECT_TRUE(TvxMath::DamerauLevenshteinSelftest());
  EXPECT_TRUE(TvxMath::ColognePhoneticsSelftest());
  EXPECT_TRUE(TvxMath::Selftest());
}

}  // namespace
