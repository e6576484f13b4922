// The table reader's cutting of result lines into typed cells beside a plain
// loop that cuts the same lines with std::u16string_view and converts the
// numbers with std::from_chars on an 8-bit copy of each value: 100,000 lines
// of 10 fields.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peer_ratio.h"
#include "data/sap/sap_read_table.h"

namespace {

constexpr int kRows = 100000;
// One column of the result lines; length counts UTF-16 units and leaves out the separator that
// follows the column.
struct FieldSpec {
  const char16_t* name;
  const char16_t* letter;
  int length;
};
constexpr FieldSpec kFields[] = {
    {u"MANDT", u"C", 3}, {u"ID", u"I", 10},   {u"NAME", u"C", 20}, {u"PRICE", u"P", 12},
    {u"DAY", u"D", 8},   {u"CODE", u"N", 6}, {u"QTY", u"I", 6},   {u"RATE", u"F", 10},
    {u"FLAG", u"C", 1},  {u"CITY", u"C", 15}};

struct Input {
  TvxSapTable fields, data;
  std::vector<std::u16string> lines;
};

// Fills with blanks on the right; text longer than length would be cut, as resize works both ways.
std::u16string padded(const std::u16string& text, int length) {
  std::u16string out = text;
  out.resize(size_t(length), u' ');
  return out;
}

// Built on the first call and shared by both benchmarks, which only read it. It is never deleted,
// so it stays valid until the process ends.
Input& input() {
  static Input* in = [] {
    auto* in = new Input;
    int offset = 0;
    for (int f = 0; f < 10; ++f) {
      in->fields.SetCells(u"FIELDNAME", f, Variant(std::u16string(kFields[f].name)));
      in->fields.SetCells(u"OFFSET", f, Variant(int32_t(offset)));
      in->fields.SetCells(u"LENGTH", f, Variant(int32_t(kFields[f].length)));
      in->fields.SetCells(u"TYPE", f, Variant(std::u16string(kFields[f].letter)));
      // The extra 1 steps over the "|" between columns, giving offsets 0, 4, 15, 36 and so on up
      // to 85 for CITY.
      offset += kFields[f].length + 1;
    }
    for (int r = 0; r < kRows; ++r) {
      std::string id = std::to_string(r), qty = std::to_string(r % 1000);
      std::u16string line = padded(u"100", 3) + u"|" + padded(std::u16string(id.begin(), id.end()), 10) +
                            u"|" + padded(u"Material name", 20) + u"|" + padded(u"1234.50", 12) + u"|" +
                            u"20240131|" + padded(u"000042", 6) + u"|" +
                            padded(std::u16string(qty.begin(), qty.end()), 6) + u"|" +
                            padded(u"0.25", 10) + u"|X|" + padded(u"Berlin", 15);
      // The same text is stored twice, as a plain string for the view-based loop and as a WA cell
      // for the table reader.
      in->lines.push_back(line);
      in->data.SetCells(u"WA", r, Variant(line));
    }
    return in;
  }();
  return *in;
}

void BM_QueryCutting(benchmark::State& state) {
  Input& in = input();
  for (auto _ : state) {
    TvxSapTable result;
    vx::sap::cut_read_table_lines(in.fields, in.data, result);
    benchmark::DoNotOptimize(result.RowCount());
  }
}
BENCHMARK(BM_QueryCutting)->Unit(benchmark::kMillisecond);

void BM_PlainCutting(benchmark::State& state) {
  Input& in = input();
  for (auto _ : state) {
    // Created inside the timed loop, so allocating and freeing the cells counts towards each
    // iteration.
    std::vector<std::vector<Variant>> cells(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::u16string_view line(in.lines[size_t(r)]);
      std::vector<Variant>& row = cells[size_t(r)];
      row.reserve(10);
      size_t offset = 0;
      for (const FieldSpec& field : kFields) {
        std::u16string_view part = line.substr(offset, size_t(field.length));
        offset += size_t(field.length) + 1;
        while (!part.empty() && part.back() < 33) part.remove_suffix(1);
        // std::from_chars reads only char, and the narrowing keeps the digits, sign and point of
        // these ASCII values intact.
        std::string bytes(part.begin(), part.end());
        if (field.letter[0] == u'I') {
          // Stays -1 when no number can be parsed, because from_chars then leaves value untouched.
          int64_t value = -1;
          std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
          row.emplace_back(value);
        } else if (field.letter[0] == u'P' || field.letter[0] == u'F') {
          double value = 0;
          std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
          row.emplace_back(value);
        } else {
          row.emplace_back(std::u16string(part));
        }
      }
    }
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_PlainCutting)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_QueryCutting, BM_PlainCutting);
VX_BENCH_MAIN_WITH_RATIOS()
