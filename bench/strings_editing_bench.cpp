// TvxStrings::ReplaceW (replace-all, exact and ignoring case) on a ~64 KiB
// text beside a plain std::u16string find/replace loop and ICU's
// UnicodeString::findAndReplace.
#include <benchmark/benchmark.h>

#include <unicode/unistr.h>

#include "bench/peer_ratio.h"
#include "foundation/vx_strings.h"

namespace {

// Times replacing every occurrence of a word in a German text, by TvxStrings::ReplaceW, by a loop
// over std::u16string and by ICU. The 88-character piece is repeated 373 times and holds the word
// twice, alone and at the start of Rechnungsdatum. An exact replace-all thus makes 746
// replacements and shrinks the text from 32,824 to 32,078 units. The caseless run has no peer and
// is read against the exact one.
std::u16string sample_text() {
  std::u16string s;
  while (s.size() < 32 * 1024)
    s += u"Rechnung Nr. 4711 vom 12.03.2021 \u00FCber 1.234,56 \u20AC; Lieferant M\u00FCller GmbH, Rechnungsdatum ";
  return s;
}

const std::u16string kSearch = u"Rechnung";
const std::u16string kSearchMixed = u"rECHNUNG";
const std::u16string kReplace = u"Invoice";

// Copies the stretch before each match and then the replacement, in one forward pass. done is the
// source index after the last match, so inserted text is not searched again. from must not be
// empty: find would then return done itself and the loop would not end.
std::u16string std_replace_all(const std::u16string& text, const std::u16string& from, const std::u16string& to) {
  std::u16string result;
  result.reserve(text.size());
  size_t done = 0;
  for (size_t p = text.find(from); p != std::u16string::npos; p = text.find(from, done)) {
    result.append(text, done, p - done).append(to);
    done = p + from.size();
  }
  result.append(text, done, std::u16string::npos);
  return result;
}

void BM_ReplaceW_Exact(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(TvxStrings::ReplaceW(text, kSearch, kReplace));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_ReplaceW_IgnoreCase(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(TvxStrings::ReplaceW(text, kSearchMixed, kReplace, true));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_StdU16FindReplaceLoop(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(std_replace_all(text, kSearch, kReplace));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_IcuFindAndReplace(benchmark::State& state) {
  std::u16string text = sample_text();
  icu::UnicodeString from(kSearch.data(), static_cast<int32_t>(kSearch.size()));
  icu::UnicodeString to(kReplace.data(), static_cast<int32_t>(kReplace.size()));
  for (auto _ : state) {
    // findAndReplace works in place, so each iteration takes a new copy; on a reused one the
    // second pass would find nothing left to replace.
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    benchmark::DoNotOptimize(s.findAndReplace(from, to).length());
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

}  // namespace

BENCHMARK(BM_ReplaceW_Exact);
BENCHMARK(BM_ReplaceW_IgnoreCase);
BENCHMARK(BM_StdU16FindReplaceLoop);
BENCHMARK(BM_IcuFindAndReplace);

VX_BENCH_PEER(BM_ReplaceW_Exact, BM_StdU16FindReplaceLoop);
VX_BENCH_PEER(BM_ReplaceW_Exact, BM_IcuFindAndReplace);
VX_BENCH_NO_PEER(BM_ReplaceW_IgnoreCase,
                 "no caseless replace-all among the peers (ICU's findAndReplace is exact); see BM_ReplaceW_Exact");
VX_BENCH_MAIN_WITH_RATIOS()
