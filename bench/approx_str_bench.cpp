// TvxApproxStr::ContainsStr beside edlib's infix search with the same edit
// bound: a sub text of 14 characters that does not occur within 3 edits, in
// 1 MB of OCR-like words, so both read the whole text.
#include <benchmark/benchmark.h>
#include <edlib.h>

#include <cstdio>
#include <random>
#include <string>

#include "bench/peer_ratio.h"
#include "dreva/vx_approx_str.h"

namespace {

constexpr char kSub[] = "Zahlungsbeleg7";

struct Corpus {
  std::string bytes;
  std::u16string text;
};

// Words of invoices with the faults of recognised text: a letter read as a
// digit now and then, numbers with separators, punctuation.
const Corpus& corpus() {
  static const Corpus c = [] {
    const char* words[] = {"Rechnung", "Datum",  "Betrag", "Summe", "netto", "brutto", "MwSt.",  "Kunden-Nr.",
                           "Lieferschein", "Artikel", "Menge", "Preis", "EUR", "Seite", "Bestellung", "Konto",
                           "IBAN:", "BIC", "Anschrift", "GmbH", "Stra\xDF" "e", "und", "der", "die", "f\xFCr", "Porto"};
    const size_t n_words = std::size(words);
    std::mt19937 rng(20261215);
    Corpus out;
    while (out.bytes.size() < (1u << 20)) {
      std::string word = words[rng() % n_words];
      if (rng() % 10 == 0) word = std::to_string(rng() % 100000) + "," + std::to_string(rng() % 100);
      if (rng() % 20 == 0 && !word.empty()) word[rng() % word.size()] = "0l1I5"[rng() % 5];
      out.bytes += word;
      out.bytes += rng() % 8 == 0 ? '\n' : ' ';
    }
    for (unsigned char b : out.bytes) out.text.push_back(b);
    return out;
  }();
  return c;
}

void BM_ContainsStr_ApproxStr(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::u16string sub(std::begin(kSub), std::end(kSub) - 1);
  const auto k = static_cast<int32_t>(state.range(0));
  if (TvxApproxStr::ContainsStr(c.text, sub, 3)) state.SkipWithError("the sub text occurs");
  for (auto _ : state) benchmark::DoNotOptimize(TvxApproxStr::ContainsStr(c.text, sub, k));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}

void BM_ContainsStr_EdlibInfix(benchmark::State& state) {
  const Corpus& c = corpus();
  const EdlibAlignConfig config =
      edlibNewAlignConfig(static_cast<int>(state.range(0)), EDLIB_MODE_HW, EDLIB_TASK_DISTANCE, nullptr, 0);
  for (auto _ : state) {
    EdlibAlignResult r =
        edlibAlign(kSub, static_cast<int>(sizeof(kSub) - 1), c.bytes.data(), static_cast<int>(c.bytes.size()), config);
    benchmark::DoNotOptimize(r.editDistance);
    edlibFreeAlignResult(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

}  // namespace

BENCHMARK(BM_ContainsStr_ApproxStr)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainsStr_EdlibInfix)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_ContainsStr_ApproxStr, BM_ContainsStr_EdlibInfix);
VX_BENCH_MAIN_WITH_RATIOS()
