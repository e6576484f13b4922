// TvxStrings::StemStringW (text form, "de": Swedish stemmer) and
// StemStringUseCacheW ("de": German) on a German text of about 10,000 words,
// beside libstemmer called directly on the same words as UTF-8.
#include <benchmark/benchmark.h>
#include <libstemmer.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"

namespace {

// Times German stemming through two TvxStrings methods and through libstemmer itself, so that the
// ratios show what the methods' own text work adds to the stemmer. A fixed word list is repeated
// into one text. The two methods get that whole text in each iteration, while the direct runs stem
// words that were split and converted before timing starts. The peers are paired by stemmer
// language, Swedish for one method and German for the other, as a different algorithm would
// distort the ratio.
constexpr const char16_t* kWords[] = {
    u"Die",          u"Rechnung",
    u"wurde",        u"am",
    u"zwölften",     u"März",
    u"an",           u"den",
    u"Kunden",       u"geschickt",
    u"und",          u"enthält",
    u"mehrere",      u"Positionen",
    u"für",          u"Lieferungen",
    u"der",          u"vergangenen",
    u"Wochen,",      u"darunter",
    u"Bücher,",      u"Zeitschriften",
    u"sowie",        u"Beratungsleistungen",
    u"unserer",      u"Mitarbeiterinnen.",
    u"Bitte",        u"überweisen",
    u"Sie",          u"den",
    u"Gesamtbetrag", u"innerhalb",
    u"von",          u"dreißig",
    u"Tagen",        u"auf",
    u"das",          u"angegebene",
    u"Konto;",       u"bei",
    u"Rückfragen",   u"wenden",
    u"sich",         u"freundlicherweise",
    u"an",           u"unsere",
    u"Buchhaltung.", u"Häuser",
    u"schnellsten",  u"Lesbarkeit",
};

std::u16string german_text() {
  std::u16string text;
  size_t n = 0;
  // The count is tested between full passes over the list only. Its 50 words give exactly 10,000
  // after 200 passes, the number both StemString runs report as items; a list of 60 would stop at
  // 10,020.
  while (n < 10000)
    for (const char16_t* w : kWords) {
      text += w;
      text += u' ';
      ++n;
    }
  return text;
}

// The words as the method hands them to the stemmer: flattened, lower-case.
std::vector<std::string> prepared_words(const std::u16string& text) {
  TStringList words;
  TvxStrings::GetEachFragment(TvxStrings::FlatStringW(text, u' ', true), true, u"\r,\n,', ", words);
  std::vector<std::string> out;
  // Empty fragments are left out, so the count can differ from 10,000; the direct runs therefore
  // report words.size() as their items.
  for (int32_t i = 0; i < words.Count(); ++i)
    if (!words[i].empty()) out.push_back(vx::utf16_to_utf8(words[i]));
  return out;
}

void BM_StemStringW_de(benchmark::State& state) {
  std::u16string text = german_text();
  for (auto _ : state) {
    // A new list in each iteration, so no stems of an earlier one are carried along.
    TStringList stems;
    TvxStrings::StemStringW(text, u"/nonexistent", u"de", true, false, 1, stems, false);
    benchmark::DoNotOptimize(stems.Count());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_StemStringUseCacheW_de(benchmark::State& state) {
  std::u16string text = german_text();
  for (auto _ : state) {
    TStringList stems;
    TvxStrings::StemStringUseCacheW(text, u"de", true, false, 1, stems, false);
    benchmark::DoNotOptimize(stems.Count());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void libstemmer_direct(benchmark::State& state, const char* algorithm) {
  std::vector<std::string> words = prepared_words(german_text());
  // The encoding name has to fit the UTF-8 bytes prepared above.
  sb_stemmer* stemmer = sb_stemmer_new(algorithm, "UTF_8");
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& w : words) {
      sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(w.data()), static_cast<int>(w.size()));
      // The stem lies in the stemmer's own buffer until the next call, so its length is read at
      // once; the sum keeps the work from being optimised away.
      total += static_cast<size_t>(sb_stemmer_length(stemmer));
    }
    benchmark::DoNotOptimize(total);
  }
  sb_stemmer_delete(stemmer);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}

void BM_Libstemmer_swedish(benchmark::State& state) { libstemmer_direct(state, "swedish"); }
void BM_Libstemmer_german(benchmark::State& state) { libstemmer_direct(state, "german"); }

}  // namespace

BENCHMARK(BM_StemStringW_de)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StemStringUseCacheW_de)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libstemmer_swedish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libstemmer_german)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_StemStringW_de, BM_Libstemmer_swedish);
VX_BENCH_PEER(BM_StemStringUseCacheW_de, BM_Libstemmer_german);
VX_BENCH_MAIN_WITH_RATIOS()
