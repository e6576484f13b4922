// The multi-page files of TvxImaging beside the command-line tools that
// do the same work, each peer started as a child process with an argument
// vector: ConvertPDFtoTIFF of the 10-page text fixture at 300 dpi with JPEG
// pages beside `pdftoppm -r 300 -tiff -tiffcompression jpeg` (one TIFF per
// page), and CreateTIFF of 20 one-page LZW TIFFs (A4 at 150 dpi, colour)
// beside `tiffcp` joining the same files; and ConvertPDFtoTIFF of the
// outside PDFs of testdata/pdf (run from the source folder) on a worker
// thread, as the daemon renders, beside pdftoppm on the same files. The
// files live in a temp folder that is removed afterwards; this process runs
// with the daemon's heap policy. pdftoppm's start-up (`pdftoppm -v`) is
// measured beside it, and its ratios are printed with and without it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int32_t kTiffFiles = 20;

class BenchFiles {
 public:
  BenchFiles() {
    vx::keep_freed_heap_for_reuse();  // as the daemon runs
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxfilesbench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    vx::test::write_bytes_file(text(), vx::test::default_text_pdf_bytes());
    vx::test::TestImageSpec spec;
    spec.width = 1240;
    spec.height = 1754;
    spec.bit_depth = 24;
    spec.xres = spec.yres = 150;
    spec.colours = 16;  // a scanned form: few colours, as LZW meets them
    for (int32_t i = 1; i <= kTiffFiles; ++i) {
      spec.seed = static_cast<uint32_t>(i);
      vx::test::TestTiffFile file;
      vx::test::TestTiffPage page;
      page.image = spec;
      page.compression = 5;
      file.pages.push_back(page);
      const std::string path = folder_ + "page" + std::to_string(i) + ".tif";
      vx::test::write_test_tiff(path, file);
      pages_.push_back(path);
    }
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string text() const { return folder_ + "text.pdf"; }
  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& pages() const { return pages_; }

 private:
  std::string folder_;
  std::vector<std::string> pages_;
};

const BenchFiles& bench_files() {
  static BenchFiles f;
  return f;
}

void BM_PdfToTiff300Jpeg_Ours(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(bench_files().text());
  const std::u16string target = vx::utf8_to_utf16(bench_files().folder() + "ours.tif");
  for (auto _ : state)
    if (!TvxImaging::ConvertPDFtoTIFF(source, target, 300, false, false, 0, vxBM_Default, 75))
      state.SkipWithError("ConvertPDFtoTIFF failed");
  state.counters["pages/s"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PdfToTiff300Jpeg_Pdftoppm(benchmark::State& state) {
  vx::bench::run_peer_program(state,
                              {"pdftoppm", "-r", "300", "-tiff", "-tiffcompression", "jpeg", bench_files().text(),
                               bench_files().folder() + "peer-page"},
                              10);
}

// The outside PDFs and their page counts.
struct OutsidePdf {
  const char* path;
  int32_t pages;
};
constexpr OutsidePdf kOutsidePdfs[] = {{"testdata/pdf/fontconfig-user.pdf", 15}, {"testdata/pdf/bzip2-manual.pdf", 38}};

// One long-lived thread that runs each job given to it, as a worker of the
// daemon does: its allocations come from its own arena.
class WorkerThread {
 public:
  WorkerThread() : thread_([this] { loop(); }) {}
  ~WorkerThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !job_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || job_; });
      if (stop_) return;
      lock.unlock();
      job_();
      lock.lock();
      job_ = nullptr;
      changed_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool stop_ = false;
  std::thread thread_;
};

void BM_OutsidePdfToTiff300Jpeg_OursOnWorker(benchmark::State& state) {
  const OutsidePdf& pdf = kOutsidePdfs[state.range(0)];
  state.SetLabel(std::filesystem::path(pdf.path).filename().string());
  const std::u16string source = vx::utf8_to_utf16(pdf.path);
  const std::u16string target = vx::utf8_to_utf16(bench_files().folder() + "outside.tif");
  static WorkerThread worker;
  for (auto _ : state) {
    bool done = false;
    worker.run([&] { done = TvxImaging::ConvertPDFtoTIFF(source, target, 300, false, false, 0, vxBM_Default, 75); });
    if (!done) state.SkipWithError("ConvertPDFtoTIFF failed");
  }
  state.counters["pages/s"] = benchmark::Counter(pdf.pages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OutsidePdfToTiff300Jpeg_Pdftoppm(benchmark::State& state) {
  const OutsidePdf& pdf = kOutsidePdfs[state.range(0)];
  state.SetLabel(std::filesystem::path(pdf.path).filename().string());
  vx::bench::run_peer_program(
      state,
      {"pdftoppm", "-r", "300", "-tiff", "-tiffcompression", "jpeg", pdf.path, bench_files().folder() + "outside-page"},
      pdf.pages);
}

void BM_PdftoppmStartup(benchmark::State& state) { vx::bench::run_peer_startup(state, {"pdftoppm", "-v"}); }

void BM_CreateTiff20Lzw_Ours(benchmark::State& state) {
  TStringList sources;
  for (const std::string& path : bench_files().pages()) sources.Add(vx::utf8_to_utf16(path));
  const std::string target = bench_files().folder() + "ours-joined.tif";
  for (auto _ : state) {
    ::unlink(target.c_str());
    if (!TvxImaging::CreateTIFF(sources, vx::utf8_to_utf16(target))) state.SkipWithError("CreateTIFF failed");
  }
  state.counters["pages/s"] = benchmark::Counter(kTiffFiles, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CreateTiff20Lzw_Tiffcp(benchmark::State& state) {
  std::vector<std::string> argv = {"tiffcp"};
  for (const std::string& path : bench_files().pages()) argv.push_back(path);
  const std::string target = bench_files().folder() + "peer-joined.tif";
  argv.push_back(target);
  if (!vx::test::have_program("tiffcp")) {
    state.SkipWithError("tiffcp is missing (libtiff-tools)");
    return;
  }
  std::string output;
  for (auto _ : state) {
    ::unlink(target.c_str());  // both start without the target
    if (vx::test::run_program(argv, output) != 0) state.SkipWithError(output.c_str());
  }
  state.counters["pages/s"] = benchmark::Counter(kTiffFiles, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_PdfToTiff300Jpeg_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PdfToTiff300Jpeg_Pdftoppm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Ours on both files, then pdftoppm on both, in one run.
BENCHMARK(BM_OutsidePdfToTiff300Jpeg_OursOnWorker)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OutsidePdfToTiff300Jpeg_Pdftoppm)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PdftoppmStartup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CreateTiff20Lzw_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CreateTiff20Lzw_Tiffcp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

VX_BENCH_PEER_MINUS_STARTUP(BM_PdfToTiff300Jpeg_Ours, BM_PdfToTiff300Jpeg_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_PEER_MINUS_STARTUP(BM_OutsidePdfToTiff300Jpeg_OursOnWorker, BM_OutsidePdfToTiff300Jpeg_Pdftoppm,
                            BM_PdftoppmStartup);
VX_BENCH_PEER(BM_CreateTiff20Lzw_Ours, BM_CreateTiff20Lzw_Tiffcp);
VX_BENCH_MAIN_WITH_RATIOS()
