// A match walk over a ~100 KiB document: our PCRE2 wrapper (cached pattern,
// JIT) beside std::wregex doing the same walk on a wstring copy.
#include <benchmark/benchmark.h>

// GCC 12 takes a member of std::function inside libstdc++'s regex compiler
// for uninitialised at -O1 with the sanitizers (the test build): a false
// report in the library's header, not in this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>

#include "bench/peer_ratio.h"
#include "platform/regex/regex.h"

namespace {

std::u16string sample_document() {
  std::u16string s;
  while (s.size() * sizeof(char16_t) < 100 * 1024)
    s += u"Rechnung Nr. 4711-0815 vom 12.03.2021 \u00FCber 1.234,56 EUR, Kunde K-99812.\r\n"
         u"Bitte \u00FCberweisen Sie den Betrag bis zum 31.03.2021 auf das Konto DE12 3456.\r\n";
  return s;
}

// The number walk of the text helpers and a case-insensitive word walk.
const char16_t* const kPatterns[] = {u"[0-9]{1,1}[0-9.,]{0,200}", u"(?i)(rechnung|konto)\\s+\\w+"};

void BM_Walk_Ours(benchmark::State& state) {
  std::u16string doc = sample_document();
  const char16_t* pattern = kPatterns[state.range(0)];
  int64_t matches = 0;
  for (auto _ : state) {
    vx::RegexMatcher m(vx::Regex::cached(pattern), doc);
    for (bool found = m.exec(); found; found = m.exec_next()) matches += m.match_len();
  }
  benchmark::DoNotOptimize(matches);
  state.SetBytesProcessed(state.iterations() * doc.size() * sizeof(char16_t));
  state.SetLabel(vx::Regex::cached(pattern).jit() ? "jit" : "interpreter");
}

void BM_Walk_StdWregex(benchmark::State& state) {
  std::u16string doc16 = sample_document();
  std::wstring doc(doc16.begin(), doc16.end());
  std::u16string p16 = kPatterns[state.range(0)];
  bool caseless = p16.starts_with(u"(?i)");
  if (caseless) p16.erase(0, 4);
  std::wstring pattern(p16.begin(), p16.end());
  auto flags = std::regex::ECMAScript | (caseless ? std::regex::icase : std::regex::ECMAScript);
  int64_t matches = 0;
  for (auto _ : state) {
    std::wregex re(pattern, flags);  // std::regex has no cache: compiled per walk
    auto begin = doc.cbegin();
    std::wsmatch m;
    auto flags_now = std::regex_constants::match_default;
    while (std::regex_search(begin, doc.cend(), m, re, flags_now)) {
      matches += m.length(0);
      begin = m[0].second;
      if (m.length(0) == 0) {
        if (begin == doc.cend()) break;
        ++begin;
      }
      flags_now = std::regex_constants::match_prev_avail;
    }
  }
  benchmark::DoNotOptimize(matches);
  state.SetBytesProcessed(state.iterations() * doc.size() * sizeof(char16_t));
}

BENCHMARK(BM_Walk_Ours)->Arg(0)->Arg(1);
BENCHMARK(BM_Walk_StdWregex)->Arg(0)->Arg(1);

}  // namespace

VX_BENCH_PEER(BM_Walk_Ours, BM_Walk_StdWregex);
VX_BENCH_MAIN_WITH_RATIOS()
