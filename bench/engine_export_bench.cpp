// One export through the engine manager (ExecuteExport) of 50 fields and a
// table of 500 rows of 8 columns to an export engine of interface version 4,
// beside the same calls made bare with ExecEngineFuncEx2: the codes of the
// export's sequence with the same field, row and cell lines, built before
// the measurement. The fake plug-in (engines/fake) answers at once and
// writes no log. The difference is what the export adds to the calls: the
// checks, building the lines, the sequence's error handling and its lock.
// BM_ExportThenBareCalls runs both in each iteration; its "ratio" is the
// figure that holds on a loaded machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine_bench_setup.h"
#include "bench/peer_ratio.h"
#include "engines/engine_value_lines.h"
#include "engines/vx_engine_manager.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int kFields = 50;
constexpr int kRows = 500;
constexpr int kColumns = 8;

class ExportBench {
 public:
  ExportBench() {
    EngineBenchInstall::store_engine(u"Exp", vxET_ExportService, true, u"");
    TvxEngineManager& m = install_.manager();
    if (!m.DownloadEngine(u"Exp", vxET_ExportService))
      std::fprintf(stderr, "download failed: %s\n", vx::utf16_to_utf8(m.Message.get()).c_str());
    id_ = m.GetEngineIntId(vxET_ExportService, u"Exp");
    for (int i = 0; i < kFields; ++i) {
      TvxDocumentField& field = fields_.emplace_back();
      field.Name = u"Field" + vx::utf8_to_utf16(std::to_string(i));
      field.VarType = i % 2 ? 5 : 8;
      field.Value = i % 2 ? Variant(1234.5 + i) : Variant(u"value " + vx::utf8_to_utf16(std::to_string(i)));
      field.Page = 1;
      field.Zone = TRelRect{10.5, 20.5, 0, 0, 300, 40};
      field.Confidence = 97.5;
    }
    for (int c = 0; c < kColumns; ++c) {
      const std::u16string name = u"Column" + vx::utf8_to_utf16(std::to_string(c));
      table_.Header.push_back({name, name, static_cast<uint16_t>(c % 2 ? 5 : 8)});
    }
    for (int r = 0; r < kRows; ++r) {
      TvxMetaTableDataRow& row = table_.Rows.emplace_back();
      row.Page = 1 + r / 50;
      row.Zone = TRelRect{100, 200.5 + r, 0, 0, 1500, 30};
      row.Confidence = 88;
      for (int c = 0; c < kColumns; ++c) {
        const Variant value = c % 2 ? Variant(r * 1.25 + c) : Variant(u"cell " + vx::utf8_to_utf16(std::to_string(r)));
        row.Columns.push_back({value, 91.5, TRelRect{100.0 + c * 100, 200.5 + r, 0, 0, 90, 30}, row.Page});
      }
    }
  }

  TvxEngineManager& manager() { return install_.manager(); }
  int32_t id() const { return id_; }
  TvxDocumentFields& fields() { return fields_; }
  TvxMetaTableData& table() { return table_; }

  // The (code, value) pairs that one export sends.
  std::vector<std::pair<int32_t, std::u16string>> bare_calls() {
    std::vector<std::pair<int32_t, std::u16string>> calls = {{110, u""}, {550, u""},        {130, u"dest"}, {200, u""},
                                                             {160, u""}, {300, u"subject"}, {350, u""}};
    const TFormatSettings& settings = manager().v4FormatSettings;
    for (std::u16string& line : vx::engine_field_lines(fields_, 4, vx::EngineLinesFor::export_engine, settings))
      calls.emplace_back(400, std::move(line));
    for (vx::EngineRowLines& row : vx::engine_table_lines(table_, 4, vx::EngineLinesFor::export_engine, settings)) {
      calls.emplace_back(460, std::move(row.row));
      for (std::u16string& cell : row.cells) calls.emplace_back(450, std::move(cell));
    }
    calls.emplace_back(600, u"");
    calls.emplace_back(170, u"");
    return calls;
  }

 private:
  EngineBenchInstall install_;
  int32_t id_ = -1;
  TvxDocumentFields fields_;
  TvxMetaTableData table_;
};

std::unique_ptr<ExportBench> g_bench;

void BM_ExecuteExport(benchmark::State& state) {
  TvxEngineManager& m = g_bench->manager();
  TvxDocumentBlobs blobs;
  std::u16string buffer;
  for (auto _ : state) {
    if (!m.ExecuteExport(g_bench->id(), g_bench->fields(), blobs, g_bench->table(), u"dest", u"subject", false, false,
                         buffer, "", false, false, "")) {
      state.SkipWithError("export failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareCalls(benchmark::State& state) {
  TvxEngineManager& m = g_bench->manager();
  const std::vector<std::pair<int32_t, std::u16string>> calls = g_bench->bare_calls();
  const int32_t id = g_bench->id();
  std::u16string answer, message;
  for (auto _ : state) {
    for (const auto& [code, value] : calls) {
      if (m.ExecEngineFuncEx2(id, code, value, answer, message) != 0) {
        state.SkipWithError("call failed");
        return;
      }
    }
  }
  state.counters["calls"] = static_cast<double>(calls.size());
  state.SetItemsProcessed(state.iterations());
}

// One export and then the bare calls in every iteration, so that the load of
// a busy machine falls on both alike: counters with the mean time of each
// and the median of the per-iteration ratios.
void BM_ExportThenBareCalls(benchmark::State& state) {
  TvxEngineManager& m = g_bench->manager();
  const std::vector<std::pair<int32_t, std::u16string>> calls = g_bench->bare_calls();
  const int32_t id = g_bench->id();
  TvxDocumentBlobs blobs;
  std::u16string buffer, answer, message;
  std::vector<double> ratios;
  double export_seconds = 0, bare_seconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool exported = m.ExecuteExport(id, g_bench->fields(), blobs, g_bench->table(), u"dest", u"subject", false,
                                          false, buffer, "", false, false, "");
    const Clock::time_point middle = Clock::now();
    bool called = true;
    for (const auto& [code, value] : calls)
      called = m.ExecEngineFuncEx2(id, code, value, answer, message) == 0 && called;
    const Clock::time_point end = Clock::now();
    if (!exported || !called) {
      state.SkipWithError("export or call failed");
      return;
    }
    const double export_time = std::chrono::duration<double>(middle - start).count();
    const double bare_time = std::chrono::duration<double>(end - middle).count();
    export_seconds += export_time;
    bare_seconds += bare_time;
    ratios.push_back(export_time / bare_time);
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  const double n = static_cast<double>(ratios.size());
  state.counters["export_ms"] = export_seconds / n * 1e3;
  state.counters["bare_ms"] = bare_seconds / n * 1e3;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

// After the ratios: the time of one export against the bare calls, from
// the medians.
void print_export_ratio(const vx::bench::RatioReporter& reporter) {
  const double exported = reporter.median_seconds("BM_ExecuteExport");
  const double bare = reporter.median_seconds("BM_BareCalls");
  if (exported <= 0 || bare <= 0) return;
  const auto ratio = reporter.ratio("BM_ExecuteExport", "BM_BareCalls");
  std::printf("export %.2f ms, bare calls %.2f ms, export %.2f x bare calls [%.2f-%.2f] (goal: at most 1.5)\n",
              exported * 1e3, bare * 1e3, ratio.median, ratio.least, ratio.most);
}

}  // namespace

BENCHMARK(BM_ExecuteExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportThenBareCalls)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_ExecuteExport, BM_BareCalls);
VX_BENCH_NO_PEER(BM_ExportThenBareCalls, "both sides in each iteration: its counters give the ratio per iteration");

int main(int argc, char** argv) {
  g_bench = std::make_unique<ExportBench>();
  const int result = vx::bench::run_with_ratios(argc, argv, print_export_ratio);
  g_bench.reset();
  return result;
}
