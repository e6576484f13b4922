// The page images of the TULM worker: GenerateWebImages of the 10-page
// text fixture at 96 dpi and JPEG quality 80 beside `pdftoppm -r 96 -jpeg
// -jpegopt quality=80` on the same file (started as a child process with an
// argument vector). Pages per second of each in wall time (the peer works
// in a child process, whose CPU time this process does not see); the files
// live in a temp folder that is removed afterwards; this process runs with
// the daemon's heap policy. pdftoppm's start-up (`pdftoppm -v`) is measured
// beside it, and the ratio is printed with and without it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int32_t kWebBenchPages = 10;

class WebBenchFiles {
 public:
  WebBenchFiles() {
    vx::keep_freed_heap_for_reuse();  // as the daemon runs
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxwebbench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    vx::test::write_bytes_file(text(), vx::test::default_text_pdf_bytes());
  }
  ~WebBenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string text() const { return folder_ + "text.pdf"; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

const WebBenchFiles& web_bench_files() {
  static WebBenchFiles f;
  return f;
}

void BM_WebImages96_Ours(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(web_bench_files().text());
  const std::u16string target = vx::utf8_to_utf16(web_bench_files().folder() + "ours/page");
  for (auto _ : state) {
    TStringList files;
    if (!TvxImaging::GenerateWebImages(source, target, &files, 80, 96, u"") || files.Count() != kWebBenchPages)
      state.SkipWithError("GenerateWebImages failed");
  }
  state.counters["pages/s"] = benchmark::Counter(kWebBenchPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WebImages96_Pdftoppm(benchmark::State& state) {
  vx::bench::run_peer_program(state,
                              {"pdftoppm", "-r", "96", "-jpeg", "-jpegopt", "quality=80", web_bench_files().text(),
                               web_bench_files().folder() + "peer-page"},
                              kWebBenchPages);
}

void BM_PdftoppmStartup(benchmark::State& state) { vx::bench::run_peer_startup(state, {"pdftoppm", "-v"}); }

}  // namespace

BENCHMARK(BM_WebImages96_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WebImages96_Pdftoppm)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PdftoppmStartup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

VX_BENCH_PEER_MINUS_STARTUP(BM_WebImages96_Ours, BM_WebImages96_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_MAIN_WITH_RATIOS()
