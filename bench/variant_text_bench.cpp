// The stored text form of tagged values (TvxTypes::VarToStrExt) on a mix of
// integers, reals, currency, dates, date-times, Booleans and texts, beside
// std::to_chars / snprintf writing the same numbers and dates.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "foundation/vx_types.h"
#include "platform/datetime/date_time.h"

namespace {

const std::vector<Variant>& sample_values() {
  static const std::vector<Variant> values = [] {
    std::vector<Variant> v;
    for (int i = 0; i < 64; ++i) {
      v.emplace_back(int32_t{i * 7919 - 100000});
      v.emplace_back(int64_t{i} * 1234567891011LL);
      v.emplace_back(i * 1.0625 + 0.3);
      v.push_back(Variant::FromCurrencyScaled(i * 12345));
      v.push_back(Variant::FromDate(EncodeDate(2000 + i % 30, 1 + i % 12, 1 + i % 28)));
      v.push_back(Variant::FromDate(EncodeDateTime(2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 15, 250)));
      v.emplace_back(i % 2 == 0);
      v.emplace_back(std::u16string(u"Rechnung ") + char16_t(u'A' + i % 26));
    }
    return v;
  }();
  return values;
}

void BM_VarToStrExt(benchmark::State& state) {
  const std::vector<Variant>& values = sample_values();
  for (auto _ : state) {
    for (const Variant& value : values) benchmark::DoNotOptimize(TvxTypes::VarToStrExt(value));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_VarToStrExt);

void BM_VarToJSONStrExt(benchmark::State& state) {
  const std::vector<Variant>& values = sample_values();
  for (auto _ : state) {
    for (const Variant& value : values) benchmark::DoNotOptimize(TvxTypes::VarToJSONStrExt(value));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_VarToJSONStrExt);

// The same numbers and dates written with the C++ / C library: integers and
// reals with to_chars (reals fixed with 7 decimals), dates with snprintf
// after decoding, Booleans and texts copied. No trailing-zero removal and no
// UTF-16 result, so this is a lower bound for the work.
void BM_ToCharsAndSnprintf(benchmark::State& state) {
  const std::vector<Variant>& values = sample_values();
  for (auto _ : state) {
    for (const Variant& value : values) {
      char buffer[64];
      std::string out;
      switch (value.VarType()) {
        case varInteger:
        case varInt64: {
          auto r = std::to_chars(buffer, buffer + sizeof buffer, value.to_int64());
          out.assign(buffer, r.ptr);
          break;
        }
        case varDouble:
        case varCurrency: {
          auto r = std::to_chars(buffer, buffer + sizeof buffer, value.to_double(), std::chars_format::fixed,
                                 value.VarType() == varCurrency ? 4 : 7);
          out.assign(buffer, r.ptr);
          break;
        }
        case varDate: {
          uint16_t y, mo, d, h, mi, s, ms;
          DecodeDateTime(value.to_date(), y, mo, d, h, mi, s, ms);
          int n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", y, mo, d, h, mi, s);
          out.assign(buffer, static_cast<size_t>(n));
          break;
        }
        case varBoolean:
          out = value.to_bool() ? "True" : "False";
          break;
        default:
          out.assign(value.text()->begin(), value.text()->end());
          break;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ToCharsAndSnprintf);

}  // namespace

VX_BENCH_PEER(BM_VarToStrExt, BM_ToCharsAndSnprintf);
VX_BENCH_PEER(BM_VarToJSONStrExt, BM_ToCharsAndSnprintf);
VX_BENCH_MAIN_WITH_RATIOS()
