// The words and tokens of a page text that the key-word search compares
// with a search text (TvxDrevaTools::CompileWordList, CompileTokenList,
// FuzzyPos). Plain values; safe on any thread that has them to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One word or token with where it starts in its source text.
struct TvxDrevaWord {
  std::u16string Word;
  int32_t Column = 0;  // 1-based position within its line
  int32_t Row = 0;     // 1-based line number
  int32_t Offset = 0;  // 1-based position of its first character in the whole text
  friend bool operator==(const TvxDrevaWord&, const TvxDrevaWord&) = default;
};
using TvxDrevaWords = std::vector<TvxDrevaWord>;
