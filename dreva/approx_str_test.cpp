/*
 * Checks the approximate matching of TvxApproxStr in two ways: by fixed inputs with known
 * distances, positions and counts, and by random short texts whose results must agree with a slow
 * reference computation. The fixed cases include the edges, such as empty texts, a text shorter
 * than the sub text and an offset past the end. The last test depends on the order of its calls,
 * since it looks for state carried from one to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dreva/vx_approx_str.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using A = TvxApproxStr;

// Plain dynamic programming without cut-off or filter over `sub`: the
// global edit distance of `text` and `sub`, or (infix) the smallest distance
// of `sub` to any substring of `text`, where a start and an end cost nothing.
int plain_distance(const std::u16string& text, const std::u16string& sub, bool infix) {
  // d[j] is the distance of the first j characters of `sub` to the text read so far; before any
  // text, all j are missing and cost j.
  std::vector<int> d(sub.size() + 1);
  for (size_t j = 0; j <= sub.size(); ++j) d[j] = static_cast<int>(j);
  int best = d[sub.size()];
  for (size_t i = 1; i <= text.size(); ++i) {
    int diag = d[0];
    d[0] = infix ? 0 : static_cast<int>(i);
    for (size_t j = 1; j <= sub.size(); ++j) {
      int old = d[j];
      // d[j] still holds the previous row, d[j - 1] already the current one, and diag the previous
      // row's j - 1, which is why `old` is saved before the write.
      d[j] = std::min({d[j] + 1, d[j - 1] + 1, diag + (text[i - 1] == sub[j - 1] ? 0 : 1)});
      diag = old;
    }
    best = std::min(best, d[sub.size()]);
  }
  return infix ? best : d[sub.size()];
}

TEST(ApproxStr, DistanceAndTolerance) {
  EXPECT_EQ(A::Distance(u"kitten", u"sitting"), 3);
  EXPECT_EQ(A::Distance(u"", u"abc"), 3);
  EXPECT_EQ(A::Distance(u"abc", u""), 3);
  EXPECT_EQ(A::Distance(u"AB", u"BA"), 2);
  EXPECT_TRUE(A::ResemblesText(u"kitten", u"sitting", 3));
  EXPECT_FALSE(A::ResemblesText(u"kitten", u"sitting", 2));
  EXPECT_EQ(A::GetMaxError(u"abcd", 0.5, 2), 2);
  EXPECT_EQ(A::GetMaxError(u"abcdef", 0.5, 2), 1);
  EXPECT_EQ(A::GetMaxError(u"abcdefghi", 0.5, 2), 2);
  EXPECT_EQ(A::GetMaxError(u"abcdefghijklm", 0.5, 2), 3);
  // Sub texts longer than the inline column.
  const std::u16string long_a(100, u'a');
  std::u16string long_b = long_a;
  long_b[50] = u'b';
  EXPECT_EQ(A::Distance(long_a, long_b + u"c"), 2);
}

TEST(ApproxStr, ContainsPosAndBestAppearance) {
  EXPECT_TRUE(A::ContainsStr(u"Rechnungsnummer", u"Rechnungsnumer", 1));
  EXPECT_FALSE(A::ContainsStr(u"Rechnungsnummer", u"Rechnungsnumer", 0));
  EXPECT_TRUE(A::ContainsStr(u"abc", u"", 0));
  EXPECT_TRUE(A::ContainsText(u"RECHNUNG", u"rechnung", 0));
  EXPECT_FALSE(A::ContainsStr(u"RECHNUNG", u"rechnung", 0));
  EXPECT_TRUE(A::ContainsStr(u"ab", u"abc", 1));  // shorter text: the distance decides

  struct Case {
    const char* what;
    int32_t result;
    int32_t count;
    int32_t expected_result;
    int32_t expected_count;
  };
  int32_t c1 = -1, c2 = -1, c3 = -1, c4 = -1;
  // A braced list is evaluated left to right, so each count is read after the call that sets it.
  // In "xxabdxx" both "ab" and "abd" are one error away from "abc"; Pos counts up to the later
  // end, 3 characters, while BestAppearance below gives 2.
  const Case cases[] = {
      {"Pos exact", A::Pos(u"xxabcxx", u"abc", c1, 0), c1, 3, 3},
      {"Pos run of ends", A::Pos(u"xxabdxx", u"abc", c2, 1), c2, 3, 3},
      {"PosEx beyond the text", A::PosEx(u"xxabc", u"abc", 6, c3, 0), c3, 0, 0},
      {"PosEx from an offset", A::PosEx(u"abcxabc", u"abc", 2, c4, 0), c4, 5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected_result) << c.what;
    EXPECT_EQ(c.count, c.expected_count) << c.what;
  }

  struct Best {
    std::u16string text, sub;
    int32_t result, count, error;
  };
  const Best bests[] = {
      {u"xxabdxx", u"abc", 3, 2, 1},
      {u"ab", u"", 1, 1, 1},
      {u"", u"", 0, 0, 0},
      {u"ab", u"abc", 1, 2, 1},
      {u"xyz abc", u"abc", 5, 3, 0},
  };
  for (const Best& b : bests) {
    int32_t count = -1, error = -1;
    EXPECT_EQ(A::BestAppearance(b.text, b.sub, count, error), b.result) << u8(b.text) << "/" << u8(b.sub);
    EXPECT_EQ(count, b.count) << u8(b.text) << "/" << u8(b.sub);
    EXPECT_EQ(error, b.error) << u8(b.text) << "/" << u8(b.sub);
  }
}

TEST(ApproxStr, AgreesWithPlainDynamicProgramming) {
  std::mt19937 rng(20261215);
  auto random_text = [&rng](size_t min, size_t max) {
    std::u16string s(std::uniform_int_distribution<size_t>(min, max)(rng), u'a');
    // Three letters only, so that exact and near matches are frequent; with a large alphabet few
    // random pairs would come within three errors.
    for (char16_t& c : s) c = static_cast<char16_t>(u'a' + rng() % 3);
    return s;
  };
  int checked = 0;
  while (checked < 20000) {
    const std::u16string sub = random_text(1, 8);
    const std::u16string text = random_text(0, 30);
    if (text.size() < sub.size()) continue;
    ++checked;
    const int best = plain_distance(text, sub, true);
    // With best = 2 the answer must be false for k = 0 and 1 and true for 2 and 3, so both sides
    // of the limit are tested.
    for (int32_t k = 0; k <= 3; ++k)
      ASSERT_EQ(A::ContainsStr(text, sub, k), best <= k) << u8(text) << " / " << u8(sub) << " k=" << k;
    int32_t count = 0, error = -1;
    A::BestAppearance(text, sub, count, error);
    ASSERT_EQ(error, best) << u8(text) << " / " << u8(sub);
    ASSERT_EQ(A::Distance(text, sub), plain_distance(text, sub, false)) << u8(text) << " / " << u8(sub);
  }
}

TEST(ApproxStr, ScratchCountersAreLeftClean) {
  // A call that ends early must not leave counts behind for the next one.
  EXPECT_TRUE(A::ContainsStr(u"abcabcabc", u"abc", 0));
  EXPECT_FALSE(A::ContainsStr(u"xyzxyz", u"abc", 0));
  EXPECT_TRUE(A::ContainsStr(u"zzzcab", u"abc", 1));
  // "cab" has the letters of "abc" in another order, so counting letters is not enough to reject
  // it.
  EXPECT_FALSE(A::ContainsStr(u"zzzcab", u"abc", 0));
}

}  // namespace
