// The edit distances of TvxMath and TvxApproxStr beside edlib's global edit
// distance, on the same random word pairs: short words (the fuzzy search's
// usual input) and longer field texts.
#include <benchmark/benchmark.h>
#include <edlib.h>

#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "dreva/vx_approx_str.h"
#include "foundation/vx_math.h"

namespace {

struct Pairs {
  std::vector<std::string> a, b;
  std::vector<std::u16string> wa, wb;
};

const Pairs& pairs(int max_length) {
  static std::vector<std::pair<int, Pairs>> cache;
  for (auto& [len, p] : cache)
    if (len == max_length) return p;
  Pairs p;
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> length(max_length / 2, max_length);
  std::uniform_int_distribution<int> letter(0, 25);
  for (int n = 0; n < 1000; ++n) {
    std::string a, b;
    for (int i = length(rng); i > 0; --i) a += static_cast<char>('a' + letter(rng));
    // b is a with a few edits, as a near-miss search candidate would be.
    b = a;
    for (int e = 0; e < 3 && !b.empty(); ++e) b[static_cast<size_t>(rng()) % b.size()] = static_cast<char>('a' + letter(rng));
    p.a.push_back(a);
    p.b.push_back(b);
    p.wa.emplace_back(a.begin(), a.end());
    p.wb.emplace_back(b.begin(), b.end());
  }
  cache.emplace_back(max_length, std::move(p));
  return cache.back().second;
}

void BM_EditDistance_TvxMath(benchmark::State& state) {
  const Pairs& p = pairs(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TvxMath::GetDamerauLevenshteinDistance(p.wa[i], p.wb[i]));
    i = (i + 1) % p.wa.size();
  }
}

void BM_EditDistance_ApproxStr(benchmark::State& state) {
  const Pairs& p = pairs(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TvxApproxStr::Distance(p.wa[i], p.wb[i]));
    i = (i + 1) % p.wa.size();
  }
}

void BM_EditDistance_Edlib(benchmark::State& state) {
  const Pairs& p = pairs(static_cast<int>(state.range(0)));
  const EdlibAlignConfig config = edlibDefaultAlignConfig();
  size_t i = 0;
  for (auto _ : state) {
    EdlibAlignResult r = edlibAlign(p.a[i].data(), static_cast<int>(p.a[i].size()), p.b[i].data(),
                                    static_cast<int>(p.b[i].size()), config);
    benchmark::DoNotOptimize(r.editDistance);
    edlibFreeAlignResult(r);
    i = (i + 1) % p.a.size();
  }
}

}  // namespace

BENCHMARK(BM_EditDistance_TvxMath)->Arg(12)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_EditDistance_ApproxStr)->Arg(12)->Arg(32);
BENCHMARK(BM_EditDistance_Edlib)->Arg(12)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

VX_BENCH_PEER(BM_EditDistance_TvxMath, BM_EditDistance_Edlib);
VX_BENCH_PEER(BM_EditDistance_ApproxStr, BM_EditDistance_Edlib);
VX_BENCH_MAIN_WITH_RATIOS()
