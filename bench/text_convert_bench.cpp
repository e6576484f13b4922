// UTF-16 <-> UTF-8 and ANSI conversions beside ICU's own converters; the
// ANSI one (the default code page, Windows-1252) beside an ICU converter of
// that code page opened once.
#include <benchmark/benchmark.h>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

// Times three conversions, UTF-16 to UTF-8, UTF-16 to the ANSI code page and upper-casing, through
// the vx functions and through ICU. The 50-character piece is repeated 1,311 times to 65,550
// units. It is mostly ASCII, with one ü and one euro sign, which take two and three bytes in UTF-8
// but one each in Windows-1252. Rates count the UTF-16 input, not the output.
std::u16string sample_text() {
  std::u16string s;
  while (s.size() < 64 * 1024) s += u"Rechnung Nr. 4711 vom 12.03.2021 \u00FCber 1.234,56 \u20AC; ";
  return s;
}

void BM_Utf16ToUtf8_Ours(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(vx::utf16_to_utf8(text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Utf16ToUtf8_Icu(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) {
    // toUTF8String appends, so each iteration starts with an empty string.
    std::string out;
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Utf16ToAnsi_Ours(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(vx::utf16_to_ansi(text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_Utf16ToAnsi_Icu(benchmark::State& state) {
  std::u16string text = sample_text();
  UErrorCode status = U_ZERO_ERROR;
  // Opening looks the code page up by name, so it is done once before timing; the deleter closes
  // the converter when the function returns.
  const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-1252", &status), ucnv_close);
  if (U_FAILURE(status)) {
    state.SkipWithError("no Windows-1252 converter");
    return;
  }
  for (auto _ : state) {
    std::string out(text.size(), '\0');  // one byte per character in this code page
    // ICU calls do nothing when status already holds a failure, so it is cleared before each
    // conversion. Output that fills the buffer exactly leaves only a warning that it is not
    // terminated, which U_FAILURE does not count.
    status = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                                   text.data(), static_cast<int32_t>(text.size()), &status)));
    if (U_FAILURE(status)) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_UpperCase_Ours(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(vx::upper_copy(text));
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_UpperCase_IcuFullMapping(benchmark::State& state) {
  std::u16string text = sample_text();
  for (auto _ : state) {
    // The aliased characters are copied on the first write, so toUpper leaves text alone and each
    // iteration starts from the same letters.
    icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
    s.toUpper();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

}  // namespace

BENCHMARK(BM_Utf16ToUtf8_Ours);
BENCHMARK(BM_Utf16ToUtf8_Icu);
BENCHMARK(BM_Utf16ToAnsi_Ours);
BENCHMARK(BM_Utf16ToAnsi_Icu);
BENCHMARK(BM_UpperCase_Ours);
BENCHMARK(BM_UpperCase_IcuFullMapping);

VX_BENCH_PEER(BM_Utf16ToUtf8_Ours, BM_Utf16ToUtf8_Icu);
VX_BENCH_PEER(BM_Utf16ToAnsi_Ours, BM_Utf16ToAnsi_Icu);
VX_BENCH_PEER(BM_UpperCase_Ours, BM_UpperCase_IcuFullMapping);
VX_BENCH_MAIN_WITH_RATIOS()
