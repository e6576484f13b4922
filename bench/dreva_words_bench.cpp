// The word list and the key-word search of the Dreva toolkit beside plain
// peers on the same pages of distinct words: CompileWordList beside a plain
// loop that splits the page at the same separators into
// std::u16string_view pieces (pages of 1,000 and 10,000 words, so the
// duplicate test shows whether it grows with the list), and FuzzyPos with
// the edit-distance search beside edlib's global edit distance of the key
// word to the same 1,000 words.
#include <benchmark/benchmark.h>
#include <edlib.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/peer_ratio.h"
#include "dreva/dreva_word_separators.h"
#include "dreva/vx_dreva_tools.h"

namespace {

// A page of `count` distinct words of 2 to 12 letters and digits, separated
// by blanks and now and then by punctuation, ten words to a CR LF line.
struct Page {
  std::u16string text;
  std::vector<std::string> words;  // the same words as bytes, for edlib
};

const Page& page(size_t count) {
  static std::vector<std::pair<size_t, Page>> cache;
  for (auto& [n, p] : cache)
    if (n == count) return p;
  std::mt19937 rng(static_cast<uint32_t>(4711 + count));
  std::uniform_int_distribution<int> length(2, 12);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
  const char16_t* separators[] = {u" ", u" ", u" ", u", ", u": ", u" (", u") ", u"; "};
  std::uniform_int_distribution<size_t> separator(0, std::size(separators) - 1);
  Page p;
  std::unordered_set<std::string> seen;
  while (p.words.size() < count) {
    std::string word;
    for (int i = length(rng); i > 0; --i) word += alphabet[letter(rng)];
    if (word.find_first_not_of(word[0]) == std::string::npos || !seen.insert(word).second) continue;
    if (!p.words.empty()) p.text += p.words.size() % 10 == 0 ? u"\r\n" : separators[separator(rng)];
    p.text.append(word.begin(), word.end());
    p.words.push_back(word);
  }
  cache.emplace_back(count, std::move(p));
  return cache.back().second;
}

void BM_CompileWordList(benchmark::State& state) {
  const Page& p = page(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    TvxDrevaWords words;
    TvxDrevaTools::CompileWordList(p.text, words, 2, 99);
    benchmark::DoNotOptimize(words.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainSplit(benchmark::State& state) {
  const Page& p = page(static_cast<size_t>(state.range(0)));
  const std::u16string_view text(p.text);
  for (auto _ : state) {
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || vx::is_dreva_word_separator(text[i])) {
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The key word is a page word with one letter changed, as a misread word is.
std::string key_word(const Page& p) {
  std::string find = p.words[p.words.size() / 2];
  find[find.size() / 2] = find[find.size() / 2] == 'x' ? 'y' : 'x';
  return find;
}

void BM_FuzzyPos_DamerauLevenshtein(benchmark::State& state) {
  const Page& p = page(1000);
  const std::string find_bytes = key_word(p);
  const std::u16string find(find_bytes.begin(), find_bytes.end());
  std::u16string best_hit;
  double hit_accuracy = 0;
  TPoint position;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TvxDrevaTools::FuzzyPos(find, p.text, {}, 80, vxRSA_DamerauLevenshteinDistance, best_hit,
                                                     hit_accuracy, position, true));
  }
}

void BM_Edlib_GlobalDistanceToEachWord(benchmark::State& state) {
  const Page& p = page(1000);
  const std::string find = key_word(p);
  const EdlibAlignConfig config = edlibDefaultAlignConfig();
  for (auto _ : state) {
    int best = 1 << 30;
    for (const std::string& word : p.words) {
      EdlibAlignResult r =
          edlibAlign(find.data(), static_cast<int>(find.size()), word.data(), static_cast<int>(word.size()), config);
      if (r.editDistance < best) best = r.editDistance;
      edlibFreeAlignResult(r);
    }
    benchmark::DoNotOptimize(best);
  }
}

}  // namespace

BENCHMARK(BM_CompileWordList)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainSplit)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FuzzyPos_DamerauLevenshtein);
BENCHMARK(BM_Edlib_GlobalDistanceToEachWord);

VX_BENCH_PEER(BM_CompileWordList, BM_PlainSplit);
VX_BENCH_PEER(BM_FuzzyPos_DamerauLevenshtein, BM_Edlib_GlobalDistanceToEachWord);
VX_BENCH_MAIN_WITH_RATIOS()
