// TvxStrings::PosW (exact and ignoring case) beside std::u16string::find and
// ICU's UnicodeString::indexOf / caseless search on the same text.
#include <benchmark/benchmark.h>

#include <unicode/unistr.h>

#include "bench/peer_ratio.h"
#include "foundation/vx_strings.h"

namespace {

// Times the search for a word that stands only at the end of a German text, so a search from the
// start has to pass over nearly all of it. The 72-character piece is repeated 228 times, which
// puts the word at index 16,416. The exact PosW run is set beside the standard library and ICU,
// the caseless one beside ICU with case folding. Rates count two bytes per UTF-16 unit.
std::u16string sample_text() {
  std::u16string s;
  while (s.size() < 16 * 1024) s += u"Rechnung Nr. 4711 vom 12.03.2021 \u00FCber 1.234,56 \u20AC; Lieferant M\u00FCller GmbH ";
  return s + u"Zahlungsziel 30 Tage";
}

const std::u16string kNeedle = u"Zahlungsziel";
// Differs from the text in letter case only, so an exact search would not find it.
const std::u16string kNeedleMixed = u"zAHLUNGSziel";

void BM_PosW_Exact(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(TvxStrings::PosW(text, kNeedle, 1, false));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_PosW_IgnoreCase(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(TvxStrings::PosW(text, kNeedleMixed, 1, true));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_StdU16Find(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(text.find(kNeedle));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_IcuIndexOf(benchmark::State& state) {
  std::u16string text = sample_text();
  // This constructor aliases the characters without copying them: text must stay alive and
  // unchanged while hay is used, and the loop times the search alone.
  icu::UnicodeString hay(false, text.data(), static_cast<int32_t>(text.size()));
  icu::UnicodeString needle(false, kNeedle.data(), static_cast<int32_t>(kNeedle.size()));
  for (auto _ : state) benchmark::DoNotOptimize(hay.indexOf(needle));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_IcuFoldCaseIndexOf(benchmark::State& state) {
  // ICU has no caseless indexOf: fold both sides, then search.
  std::u16string text = sample_text();
  icu::UnicodeString needle(kNeedleMixed.data(), static_cast<int32_t>(kNeedleMixed.size()));
  needle.foldCase();
  for (auto _ : state) {
    // foldCase changes the string in place, so each iteration needs a fresh copy; copying and
    // folding count towards the caseless search.
    icu::UnicodeString hay(text.data(), static_cast<int32_t>(text.size()));
    benchmark::DoNotOptimize(hay.foldCase().indexOf(needle));
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

}  // namespace

BENCHMARK(BM_PosW_Exact);
BENCHMARK(BM_PosW_IgnoreCase);
BENCHMARK(BM_StdU16Find);
BENCHMARK(BM_IcuIndexOf);
BENCHMARK(BM_IcuFoldCaseIndexOf);

VX_BENCH_PEER(BM_PosW_Exact, BM_StdU16Find);
VX_BENCH_PEER(BM_PosW_Exact, BM_IcuIndexOf);
VX_BENCH_PEER(BM_PosW_IgnoreCase, BM_IcuFoldCaseIndexOf);
VX_BENCH_MAIN_WITH_RATIOS()
