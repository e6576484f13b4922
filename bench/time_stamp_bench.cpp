// The stored time-stamp text (DateTimeToTimeStampStr / TimeStampStrToDateTime,
// hexadecimal form) beside strftime / strptime of the same instant as
// "%Y-%m-%d %H:%M:%S", in one run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "bench/peer_ratio.h"
#include "foundation/vx_date_time.h"
#include "platform/text/text_convert.h"

namespace {

// This is the same moment that BM_Strftime sets field by field and BM_Strptime spells as text, so
// both sides of a pair handle equal dates. The 789 milliseconds exist only on this side.
const TDateTime kInstant = EncodeDateTime(2023, 12, 31, 12, 34, 56, 789);

void BM_DateTimeToTimeStampStr(benchmark::State& state) {
  TDateTime v = kInstant;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TvxDateTime::DateTimeToTimeStampStr(v, false));
    benchmark::ClobberMemory();
  }
}

void BM_TimeStampStrToDateTime(benchmark::State& state) {
  // The text is made and widened to UTF-16 once, before the loop, so only the parsing is timed.
  std::u16string text = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(kInstant, false));
  for (auto _ : state) benchmark::DoNotOptimize(TvxDateTime::TimeStampStrToDateTime(text));
}

void BM_Strftime(benchmark::State& state) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 11 stand for December 2023.
  tm.tm_year = 123;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  char buf[32];
  for (auto _ : state) {
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    benchmark::DoNotOptimize(std::string(buf, n));
  }
}

void BM_Strptime(benchmark::State& state) {
  const char* text = "2023-12-31 12:34:56";
  for (auto _ : state) {
    // strptime sets only the fields its format names, and timegm reads the whole struct, so each
    // pass starts from zeros.
    std::tm tm{};
    benchmark::DoNotOptimize(strptime(text, "%Y-%m-%d %H:%M:%S", &tm));
    benchmark::DoNotOptimize(timegm(&tm));
  }
}

}  // namespace

BENCHMARK(BM_DateTimeToTimeStampStr);
BENCHMARK(BM_Strftime);
BENCHMARK(BM_TimeStampStrToDateTime);
BENCHMARK(BM_Strptime);

VX_BENCH_PEER(BM_DateTimeToTimeStampStr, BM_Strftime);
VX_BENCH_PEER(BM_TimeStampStrToDateTime, BM_Strptime);
VX_BENCH_MAIN_WITH_RATIOS()
