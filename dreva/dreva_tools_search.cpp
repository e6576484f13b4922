// TvxDrevaTools::FuzzyPos: the key-word search over the words or tokens of
// a text with one of the five search algorithms of a field (see
// vx_dreva_tools.h).
#include <string>
#include <vector>

#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_math.h"
#include "foundation/vx_strings.h"
#include "platform/text/trim.h"

namespace {

// The wildcard comparison of the search: trimmed, letter case ignored, "*"
// any run and "_" one character; 100 on a match, else 0.
int32_t wildcard_score(const std::u16string& piece, const std::u16string& pattern) {
  int32_t percent = 0;
  TvxStrings::EqualsExW(piece, pattern, true, true, true, true, percent);
  return percent;
}

bool is_wildcard_pattern(const std::u16string& text) { return text.find_first_of(u"*_") != std::u16string::npos; }

// The exclusions split once per search into exact texts and wildcard patterns,
// each kept in its place of the list.
struct Exclusion {
  const std::u16string* text;
  bool wildcard;
};

bool is_excluded(const std::u16string& piece, const std::vector<Exclusion>& exclusions, int32_t accuracy) {
  for (const Exclusion& exclusion : exclusions) {
    if (exclusion.wildcard ? wildcard_score(piece, *exclusion.text) > accuracy : piece == *exclusion.text) return true;
  }
  return false;
}

}  // namespace

int32_t TvxDrevaTools::FuzzyPos(const std::u16string& Find, const std::u16string& Source,
                                const TWideStringArray& Exclusions, int32_t Accuracy, TvxDrevaSearchAlgorithm Algorithm,
                                std::u16string& BestHit, double& HitAccuracy, TPoint& HitPosition, bool WordBased) {
  BestHit.clear();
  HitPosition = TPoint{0, 0};
  int32_t result = -1;
  if (vx::trim_view(Source).empty() || vx::trim_view(Find).empty()) return result;

  TvxDrevaWords pieces;
  if (WordBased)
    CompileWordList(Source, pieces, 2, 99);
  else
    CompileTokenList(Source, pieces, static_cast<int32_t>(Find.size()));

  std::vector<Exclusion> exclusions;
  exclusions.reserve(Exclusions.size());
  for (const std::u16string& exclusion : Exclusions) exclusions.push_back({&exclusion, is_wildcard_pattern(exclusion)});
  // The phonetic code of Find is the same for every piece.
  const std::u16string find_code =
      Algorithm == vxRSA_ColognePhoneticsEquivalent ? TvxMath::GetColognePhoneticsEquivalent(Find) : u"";

  double best = 0;
  // The pieces are views into the list's text; the scores take strings, so
  // each piece is copied into one string that keeps its capacity.
  std::u16string word;
  for (const TvxDrevaWord& piece : pieces) {
    word.assign(piece.Word);
    if (!exclusions.empty() && is_excluded(word, exclusions, Accuracy)) continue;
    double score = 0;
    switch (Algorithm) {
      case vxRSA_velmoPatternMatching:
      case vxRSA_RegularExpression:
        score = TvxMath::GetPatternMatchingAccuracy(Find, word);
        break;
      case vxRSA_DamerauLevenshteinDistance:
        score = TvxMath::GetDamerauLevenshteinAccuracy(Find, word);
        break;
      case vxRSA_ColognePhoneticsEquivalent:
        score = TvxMath::GetColognePhoneticsCompareAccuracy(Find, word, find_code);
        break;
      case vxRSA_FuzzyStringCompare:
        score = wildcard_score(word, Find);
        break;
    }
    // A later piece must beat the best one by more than the 0.001 added to
    // it, so of equal scores the first piece stays the hit.
    if (score > best) {
      BestHit = word;
      HitPosition = TPoint{piece.Column, piece.Row};
      best = score + 0.001;
      if (best >= Accuracy) result = piece.Offset;
    }
  }
  HitAccuracy = best;
  return result;
}
