#include <gtest/gtest.h>

#include <string>

#include "dreva/vx_dreva_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// One search with its outputs.
struct Search {
  int32_t result = 0;
  std::u16string best_hit = u"(unset)";
  double hit_accuracy = -7;
  TPoint position{-1, -1};

  Search(const std::u16string& find, const std::u16string& source, int32_t accuracy, TvxDrevaSearchAlgorithm algorithm,
         bool word_based = true, const TWideStringArray& exclusions = {}) {
    result = TvxDrevaTools::FuzzyPos(find, source, exclusions, accuracy, algorithm, best_hit, hit_accuracy, position,
                                     word_based);
  }
};

TEST(DrevaFuzzyPos, BlankFindOrSourceFindsNothingAndKeepsHitAccuracy) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u"Invoice"}, {u" \t\r\n", u"Invoice"}, {u"Invoice", u""}, {u"Invoice", u"\x01 \r\n\x1f"}};
  for (const auto& [find, source] : cases) {
    SCOPED_TRACE(u8(find) + " in " + u8(source));
    for (bool word_based : {true, false}) {
      const Search s(find, source, 0, vxRSA_DamerauLevenshteinDistance, word_based);
      EXPECT_EQ(s.result, -1);
      EXPECT_EQ(u8(s.best_hit), "");
      EXPECT_EQ(s.position, (TPoint{0, 0}));
      EXPECT_EQ(s.hit_accuracy, -7);
    }
  }
}

TEST(DrevaFuzzyPos, FirstOfEqualScoresWinsWithTheAddedThousandth) {
  // Both words are one edit away from the key word: 75 each.
  const Search s(u"abcd", u"xx abcx\r\nzz abcy", 70, vxRSA_DamerauLevenshteinDistance);
  EXPECT_EQ(s.result, 4);
  EXPECT_EQ(u8(s.best_hit), "abcx");
  EXPECT_EQ(s.position, (TPoint{4, 1}));
  EXPECT_DOUBLE_EQ(s.hit_accuracy, 75.001);

  // A better later word takes over, on its own line and column.
  const Search better(u"abcd", u"xx abcx\r\nzz abcd", 70, vxRSA_DamerauLevenshteinDistance);
  EXPECT_EQ(better.result, 13);
  EXPECT_EQ(better.position, (TPoint{4, 2}));
  EXPECT_DOUBLE_EQ(better.hit_accuracy, 100.001);
}

TEST(DrevaFuzzyPos, BestPieceBelowAccuracyIsNamedButNotFound) {
  const Search s(u"abcd", u"xx abcx", 80, vxRSA_DamerauLevenshteinDistance);
  EXPECT_EQ(s.result, -1);
  EXPECT_EQ(u8(s.best_hit), "abcx");
  EXPECT_EQ(s.position, (TPoint{4, 1}));
  EXPECT_DOUBLE_EQ(s.hit_accuracy, 75.001);
}

TEST(DrevaFuzzyPos, TheAddedThousandthReachesTheAccuracy) {
  // One token of 100000 characters: 79999 equal, one equal after case
  // folding (half weight), the rest different: 79.9995 percent.
  const std::u16string find(100000, u'a');
  const std::u16string source = std::u16string(79999, u'a') + u"A" + std::u16string(20000, u'b');
  const Search reached(find, source, 80, vxRSA_velmoPatternMatching, false);
  EXPECT_EQ(reached.result, 1);
  EXPECT_NEAR(reached.hit_accuracy, 80.0005, 1e-6);
  const Search missed(find, source, 81, vxRSA_velmoPatternMatching, false);
  EXPECT_EQ(missed.result, -1);
  EXPECT_EQ(missed.best_hit.size(), source.size());
}

TEST(DrevaFuzzyPos, Exclusions) {
  struct Case {
    TWideStringArray exclusions;
    int32_t accuracy;
    int32_t result;
  };
  const Case cases[] = {
      {{u"rech*"}, 100, 8},      // a wildcard scores 100, which is not above 100
      {{u"rech*"}, 99, -1},      // below 100 it excludes (trimmed, case ignored)
      {{u"R_chnung"}, 99, -1},   // "_" is one character
      {{u"Rechnung"}, 100, -1},  // an exact exclusion excludes at any accuracy
      {{u"rechnung"}, 100, 8},   // exact means exact
      {{u"Other", u"Rechnung"}, 50, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.exclusions.back()) + " / " + std::to_string(c.accuracy));
    const Search s(u"Rechnung", u"Ihre   Rechnung", c.accuracy, vxRSA_velmoPatternMatching, true, c.exclusions);
    EXPECT_EQ(s.result, c.result);
  }
  // An excluded word is passed over and the next one can be the hit.
  const Search next(u"Rechnung", u"Rechnung Rechnungen", 50, vxRSA_velmoPatternMatching, true, {u"Rechnung"});
  EXPECT_EQ(next.result, 10);
}

TEST(DrevaFuzzyPos, FuzzyStringCompareScoresAllOrNothing) {
  const Search hit(u"Rech*", u"Ihre Rechnung vom", 100, vxRSA_FuzzyStringCompare);
  EXPECT_EQ(hit.result, 6);
  EXPECT_EQ(u8(hit.best_hit), "Rechnung");
  EXPECT_DOUBLE_EQ(hit.hit_accuracy, 100.001);
  // Words that do not match score 0, not a partial score: even accuracy 0 finds nothing.
  const Search none(u"Rech*", u"Ihre Rachnung vom", 0, vxRSA_FuzzyStringCompare);
  EXPECT_EQ(none.result, -1);
  EXPECT_EQ(u8(none.best_hit), "");
  EXPECT_EQ(none.hit_accuracy, 0);
}

TEST(DrevaFuzzyPos, AlgorithmsAndTokens) {
  // Cologne phonetics: Meier and Mayer share their code.
  const Search phonetic(u"Meier", u"Herr Mayer", 100, vxRSA_ColognePhoneticsEquivalent);
  EXPECT_EQ(phonetic.result, 6);
  // The regular-expression algorithm scores as pattern matching does.
  const Search pattern(u"Total", u"TOTAL Totel", 50, vxRSA_RegularExpression);
  EXPECT_EQ(pattern.result, 7);  // Totel 80 beats TOTAL 60 (four letters at half weight)
  EXPECT_DOUBLE_EQ(pattern.hit_accuracy, 80.001);
  // Without words, every piece of Find's length is compared, blanks and all.
  const Search token(u"4711", u"Nr.4711/x", 100, vxRSA_DamerauLevenshteinDistance, false);
  EXPECT_EQ(token.result, 4);
  EXPECT_EQ(token.position, (TPoint{4, 1}));
}

}  // namespace
