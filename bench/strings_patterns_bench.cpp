// Wildcard matching of file names and field texts: TvxStrings::EqualsExW
// (UTF-16, "*" and "_"/"?") beside POSIX fnmatch on UTF-8 copies of the same
// texts. Each iteration matches one mask against 64 names.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"

namespace {

// Times wildcard matching by TvxStrings::EqualsExW against fnmatch on the same masks and texts.
// The 64 names join five stems and six endings with numbers from 100000 up in steps of 37; as five
// and six share no factor, all 30 pairs occur. The two benchmark arguments choose the mask and
// whether case is ignored. A second pair of runs matches one long text, where the first star has
// to cover 4,000 characters.
std::vector<std::u16string> names() {
  std::vector<std::u16string> all;
  const char16_t* stems[] = {u"invoice", u"Rechnung_", u"scan", u"order-confirmation", u"Lieferschein"};
  const char16_t* exts[] = {u".pdf", u".PDF", u".tif", u".pdf.bak", u".xml", u".txt"};
  for (int i = 0; all.size() < 64; ++i) {
    std::u16string n = stems[i % 5];
    n += vx::utf8_to_utf16(std::to_string(100000 + i * 37));
    n += exts[i % 6];
    all.push_back(n);
  }
  return all;
}

// One mask in both spellings; the two must stay the same, or the paired runs would count different
// matches.
struct Mask {
  const char16_t* equals_ex;  // with "*" and "?" (overload 2)
  const char* fnmatch;
};

const Mask kMasks[] = {
    {u"*.pdf", "*.pdf"},
    {u"invoice*.pdf", "invoice*.pdf"},
    {u"*100???*", "*100???*"},
    {u"Rechnung_*.tif", "Rechnung_*.tif"},
};

void BM_EqualsExW(benchmark::State& state) {
  const auto all = names();
  const std::u16string mask = kMasks[state.range(0)].equals_ex;
  const bool ignore_case = state.range(1) != 0;
  const std::u16string star = u"*", one = u"?";
  for (auto _ : state) {
    int hits = 0;
    for (const auto& n : all) hits += TvxStrings::EqualsExW(n, mask, false, ignore_case, star, one);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

void BM_fnmatch(benchmark::State& state) {
  std::vector<std::string> all;
  for (const auto& n : names()) all.push_back(vx::utf16_to_utf8(n));
  const std::string mask = kMasks[state.range(0)].fnmatch;
  const int flags = state.range(1) != 0 ? FNM_CASEFOLD : 0;
  for (auto _ : state) {
    int hits = 0;
    // fnmatch returns 0 for a match, so the comparison adds 1 for a hit.
    for (const auto& n : all) hits += fnmatch(mask.c_str(), n.c_str(), flags) == 0;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}

// Field search: a long text against a mask with a piece far inside.
void BM_EqualsExW_LongText(benchmark::State& state) {
  std::u16string text(4000, u'x');
  text += u"Total: 42 EUR";
  // Lower case against "Total" and "EUR", so it matches only with case ignored.
  const std::u16string mask = u"*total:*eur";
  for (auto _ : state) benchmark::DoNotOptimize(TvxStrings::EqualsExW(text, mask, true, true, true, true));
}

void BM_fnmatch_LongText(benchmark::State& state) {
  std::string text(4000, 'x');
  text += "Total: 42 EUR";
  const std::string mask = "*total:*eur";
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch(mask.c_str(), text.c_str(), FNM_CASEFOLD));
}

}  // namespace

BENCHMARK(BM_EqualsExW)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(BM_fnmatch)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(BM_EqualsExW_LongText);
BENCHMARK(BM_fnmatch_LongText);

VX_BENCH_PEER(BM_EqualsExW, BM_fnmatch);
VX_BENCH_PEER(BM_EqualsExW_LongText, BM_fnmatch_LongText);
VX_BENCH_MAIN_WITH_RATIOS()
