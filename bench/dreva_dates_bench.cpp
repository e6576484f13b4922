// The date finder over a recognised page of 1,000 and of 4,000 words, with
// the month names replaced first (as the toolkit's date parsers call it):
// the month replacement looks every one of the 284 month words up among the
// page's words, so the time should grow with the page about linearly (the
// larger page at most 6 times the smaller). Both pages are made of the same
// invoice-like words, numbers, amounts, dates in several orders and month
// names; the pattern cache is warm after the first iteration.
// Then a page of 4 KB through the value parsers of the toolkit (dates,
// numbers, calendar week), which must stay well under 50 ms, beside a plain
// scan of the same text with one regular expression for the three date
// forms (the platform's engine, the one the finder runs on).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "dreva/page_compiler_types.h"
#include "dreva/vx_date_finder.h"
#include "dreva/vx_dreva_tools.h"
#include "platform/regex/regex.h"

namespace {

std::u16string page_of(size_t words) {
  static const std::vector<std::u16string> vocabulary = {
      u"Rechnung", u"Lieferschein", u"Kunde",  u"Artikel", u"Menge",   u"Einzelpreis", u"Gesamt", u"Netto",
      u"Brutto",   u"MwSt",         u"Betrag", u"Seite",   u"Invoice", u"Total",       u"Amount", u"Order",
      u"Customer", u"Bestellung",   u"Datum",  u"Konto",   u"IBAN",    u"Zahlbar",     u"bis",    u"ohne",
      u"Abzug",    u"Versand",      u"Porto",  u"Stück",   u"Straße",  u"GmbH",        u"und",    u"vom"};
  static const std::vector<std::u16string> months = {u"Januar", u"März", u"Mai", u"June", u"Oktober", u"Dez."};
  std::mt19937 rng(20261215);
  auto number = [&rng](int digits) {
    std::u16string n;
    for (int i = 0; i < digits; ++i) n += static_cast<char16_t>(u'0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    return n;
  };
  auto two = [&rng](int max) {
    int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(max));
    return std::u16string{static_cast<char16_t>(u'0' + v / 10), static_cast<char16_t>(u'0' + v % 10)};
  };
  std::u16string page;
  for (size_t i = 0; i < words; ++i) {
    if (i > 0) page += (i % 12 == 0) ? u"\r\n" : u" ";
    switch (rng() % 40) {
      case 0:
        page += two(28) + u"." + two(12) + u".2024";
        break;
      case 1:
        page += u"2024-" + two(12) + u"-" + two(28);
        break;
      case 2:
        page += two(28) + u". " + months[rng() % months.size()] + u" 2024";
        break;
      case 3:
        page += number(4);
        break;
      case 4:
        page += number(3) + u"," + number(2);
        break;
      default:
        page += vocabulary[rng() % vocabulary.size()];
        break;
    }
  }
  return page;
}

void BM_GetAllDates_MonthReplacement(benchmark::State& state) {
  const std::u16string page = page_of(static_cast<size_t>(state.range(0)));
  size_t dates = 0;
  for (auto _ : state) {
    std::u16string content = page;
    int32_t region = 4;
    TStringList list;
    TvxDateFinder::GetAllDates(content, region, true, list);
    dates = static_cast<size_t>(list.Count());
    benchmark::DoNotOptimize(dates);
  }
  state.counters["dates"] = static_cast<double>(dates);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first words of the page that make 4 KB of text (4,096 UTF-16 code
// units, all but a few letters ASCII).
std::u16string page_of_4kb() {
  std::u16string page = page_of(1000);
  size_t end = 4096;
  while (end > 0 && page[end] != u' ') --end;
  page.resize(end);
  return page;
}

void BM_ValueParsers_Page4KB(benchmark::State& state) {
  using enum TvxElementSubDataType;
  const std::u16string page = page_of_4kb();
  size_t dates = 0;
  for (auto _ : state) {
    dates = TvxDrevaTools::TryGetDatesFromText(page).size();
    benchmark::DoNotOptimize(TvxDrevaTools::TryGetDateFromText(page));
    benchmark::DoNotOptimize(TvxDrevaTools::TryGetNumeralsFromText(page, true));
    benchmark::DoNotOptimize(TvxDrevaTools::TryGetNumeralFromText(page, false));
    try {
      benchmark::DoNotOptimize(TvxDrevaTools::TryGetCalendarWeekFromText(page, 0, vxDT_DateTime_Date_DMY));
    } catch (const std::exception&) {  // a page names no single week
    }
  }
  state.counters["dates"] = static_cast<double>(dates);
  state.counters["units"] = static_cast<double>(page.size());
}

void BM_GetAllDates_Page4KB(benchmark::State& state) {
  const std::u16string page = page_of_4kb();
  for (auto _ : state) {
    std::u16string content = page;
    int32_t region = 4;
    TStringList list;
    TvxDateFinder::GetAllDates(content, region, true, list);
    benchmark::DoNotOptimize(list.Count());
  }
}

void BM_PlainRegexScan_Page4KB(benchmark::State& state) {
  const std::u16string page = page_of_4kb();
  const vx::Regex dates(
      uR"(\b(\d{1,2}[./-] ?\d{1,2}[./-] ?\d{2,4}|\d{4}[./-]\d{1,2}[./-]\d{1,2}|\d{1,2}\. ?\p{L}+\.? \d{4})\b)");
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    vx::RegexMatcher matcher(dates, page);
    for (bool match = matcher.exec(1); match; match = matcher.exec_next()) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.counters["dates"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_GetAllDates_MonthReplacement)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueParsers_Page4KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllDates_Page4KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRegexScan_Page4KB)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_GetAllDates_Page4KB, BM_PlainRegexScan_Page4KB);
VX_BENCH_PEER(BM_ValueParsers_Page4KB, BM_PlainRegexScan_Page4KB);
VX_BENCH_NO_PEER(BM_GetAllDates_MonthReplacement, "linear growth: the 4,000-word page within 6x the 1,000-word page");
VX_BENCH_MAIN_WITH_RATIOS()
