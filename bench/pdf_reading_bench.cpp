// The reading side of the PDF object beside poppler's command-line tools on
// the same files (the 10-page text fixture and the 5-page 300-dpi scan
// fixture), each peer started as a child process with an argument vector:
// pages rendered at 150 dpi per second beside `pdftoppm -r 150`, the page
// text of every page beside `pdftotext`, the image scan of every page
// (count, size, depth of each image) beside `pdfimages -list`; this
// process runs with the daemon's heap policy (vx::keep_freed_heap_for_reuse).
// And the 300-dpi rendering of the text and the scan pages in a child
// process of this program with and without that policy: each child renders
// the pages once unmeasured, then three times, and reports the seconds and
// the page faults of those three passes. The files live in a temp folder
// that is removed afterwards. pdftoppm starts a process and writes each
// page as a file (an uncompressed PPM, 6.5 MB an A4 page at 150 dpi), where
// ours renders into memory: its start-up (`pdftoppm -v`, the program and
// poppler loaded) is measured beside it, and the ratio is printed against
// its time with and without that start-up; and ours also renders and writes
// each page as a file of the same kind, an uncompressed 24-bit BMP through
// the imaging object's SaveAsBMP (the same pixel bytes and a header), to
// the temp folder, beside the same pdftoppm runs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

class Files {
 public:
  Files() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxpdfbench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    vx::test::write_bytes_file(text(), vx::test::default_text_pdf_bytes());
    vx::test::write_bytes_file(scan(), vx::test::default_scan_pdf_bytes());
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string text() const { return folder_ + "text.pdf"; }
  std::string scan() const { return folder_ + "scan.pdf"; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

const Files& files() {
  static Files f;
  return f;
}

std::string self_program() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) std::abort();
  return std::string(path, static_cast<size_t>(n));
}

// Renders every page of the file at `dpi` through the PDF object; the pages.
// With a file prefix, each page is written as "<prefix>-<page>.bmp" too.
int32_t render_all(const std::string& path, float dpi, const std::string& bmp_prefix = "") {
  GdPicturePDF pdf;
  if (pdf.LoadFromFile(vx::utf8_to_utf16(path), false) != 0) return -1;
  const int32_t pages = pdf.GetPageCount();
  for (int32_t p = 1; p <= pages; ++p) {
    pdf.SelectPage(p);
    const int32_t id = pdf.RenderPageToGdPictureImage(dpi, true);
    if (id == 0) return -1;
    bool saved = true;
    if (!bmp_prefix.empty()) {
      GdPictureImaging imaging;
      saved = imaging.SaveAsBMP(id, vx::utf8_to_utf16(bmp_prefix + "-" + std::to_string(p) + ".bmp")) == 0;
    }
    vx::image::ImageRegistry::instance().release(id);
    if (!saved) return -1;
  }
  pdf.CloseDocument();
  return pages;
}

// Renders every page and writes it as a file, as pdftoppm does.
void render_and_write(benchmark::State& state, const std::string& path, const std::string& prefix) {
  int32_t pages = 0;
  for (auto _ : state) pages = render_all(path, 150, files().folder() + prefix);
  if (pages <= 0) state.SkipWithError("render or write failed");
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  state.counters["MB/page"] =
      static_cast<double>(std::filesystem::file_size(files().folder() + prefix + "-1.bmp", ec)) / 1e6;
}

void BM_RenderText150_Ours(benchmark::State& state) {
  int32_t pages = 0;
  for (auto _ : state) pages = render_all(files().text(), 150);
  if (pages <= 0) state.SkipWithError("render failed");
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderText150_Pdftoppm(benchmark::State& state) {
  vx::bench::run_peer_program(state, {"pdftoppm", "-r", "150", files().text(), files().folder() + "text-page"}, 10);
}

void BM_RenderText150_OursWritingBmp(benchmark::State& state) { render_and_write(state, files().text(), "text-ours"); }

void BM_RenderScan150_Ours(benchmark::State& state) {
  int32_t pages = 0;
  for (auto _ : state) pages = render_all(files().scan(), 150);
  if (pages <= 0) state.SkipWithError("render failed");
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderScan150_Pdftoppm(benchmark::State& state) {
  vx::bench::run_peer_program(state, {"pdftoppm", "-r", "150", files().scan(), files().folder() + "scan-page"}, 5);
}

void BM_RenderScan150_OursWritingBmp(benchmark::State& state) { render_and_write(state, files().scan(), "scan-ours"); }

void BM_PdftoppmStartup(benchmark::State& state) {
  vx::bench::run_peer_program(state, {"pdftoppm", "-v"}, 1);
}

void BM_PageText_Ours(benchmark::State& state) {
  size_t characters = 0;
  for (auto _ : state) {
    GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(files().text()), false) != 0) state.SkipWithError("load failed");
    for (int32_t p = 1; p <= pdf.GetPageCount(); ++p) {
      pdf.SelectPage(p);
      characters += pdf.GetPageText().size();
    }
  }
  benchmark::DoNotOptimize(characters);
  state.counters["pages/s"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PageText_Pdftotext(benchmark::State& state) {
  vx::bench::run_peer_program(state, {"pdftotext", files().text(), files().folder() + "text.txt"}, 10);
}

void BM_ImageScan_Ours(benchmark::State& state) {
  int64_t found = 0;
  for (auto _ : state) {
    GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(files().scan()), false) != 0) state.SkipWithError("load failed");
    for (int32_t p = 1; p <= pdf.GetPageCount(); ++p) {
      pdf.SelectPage(p);
      for (int32_t i = 0; i < pdf.GetPageImageCount(); ++i) {
        int32_t width = 0, height = 0;
        pdf.GetPageImageSize(i, width, height);
        found += width + pdf.GetPageImageBitDepth(i);
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["pages/s"] = benchmark::Counter(5, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImageScan_PdfimagesList(benchmark::State& state) {
  vx::bench::run_peer_program(state, {"pdfimages", "-list", files().scan()}, 5);
}

int64_t page_faults_so_far() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// What a child reports of its three passes of 300-dpi renderings of a file.
struct ChildPasses {
  double seconds = -1;
  double page_faults = 0;  // minor and major
};

ChildPasses render300_in_child(const std::string& path, bool heap_policy) {
  std::string output;
  ChildPasses passes;
  const int32_t code =
      vx::test::run_program({self_program(), "--render300", path, heap_policy ? "heap-policy" : "defaults"}, output);
  if (code != 0 || std::sscanf(output.c_str(), "%lf %lf", &passes.seconds, &passes.page_faults) != 2)
    return ChildPasses{};
  return passes;
}

void render300(benchmark::State& state, const std::string& path, int32_t pages, bool heap_policy) {
  ChildPasses passes;
  double faults = 0;
  for (auto _ : state) {
    passes = render300_in_child(path, heap_policy);
    if (passes.seconds < 0) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(passes.seconds);
    faults += passes.page_faults;
  }
  if (passes.seconds < 0) return;
  state.counters["pages/s"] = benchmark::Counter(3 * pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["faults/page"] = faults / (3.0 * pages * static_cast<double>(state.iterations()));
}

void BM_Render300Text_WithHeapPolicy(benchmark::State& state) { render300(state, files().text(), 10, true); }
void BM_Render300Text_LibraryDefaults(benchmark::State& state) { render300(state, files().text(), 10, false); }
void BM_Render300Scan_WithHeapPolicy(benchmark::State& state) { render300(state, files().scan(), 5, true); }
void BM_Render300Scan_LibraryDefaults(benchmark::State& state) { render300(state, files().scan(), 5, false); }

}  // namespace

// The renderings run for a while: poppler-cpp makes a renderer per page,
// and the first pass of a process (fonts, poppler's globals) is the slowest.
BENCHMARK(BM_RenderText150_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RenderText150_OursWritingBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RenderText150_Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RenderScan150_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RenderScan150_OursWritingBmp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RenderScan150_Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PdftoppmStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
VX_BENCH_PEER_MINUS_STARTUP(BM_RenderText150_Ours, BM_RenderText150_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_PEER_MINUS_STARTUP(BM_RenderText150_OursWritingBmp, BM_RenderText150_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_PEER_MINUS_STARTUP(BM_RenderScan150_Ours, BM_RenderScan150_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_PEER_MINUS_STARTUP(BM_RenderScan150_OursWritingBmp, BM_RenderScan150_Pdftoppm, BM_PdftoppmStartup);
VX_BENCH_PEER(BM_PageText_Ours, BM_PageText_Pdftotext);
VX_BENCH_PEER(BM_ImageScan_Ours, BM_ImageScan_PdfimagesList);
VX_BENCH_PEER(BM_Render300Text_WithHeapPolicy, BM_Render300Text_LibraryDefaults);
VX_BENCH_PEER(BM_Render300Scan_WithHeapPolicy, BM_Render300Scan_LibraryDefaults);
BENCHMARK(BM_PageText_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageText_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageScan_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageScan_PdfimagesList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Render300Text_WithHeapPolicy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Render300Text_LibraryDefaults)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Render300Scan_WithHeapPolicy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Render300Scan_LibraryDefaults)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The child of the 300-dpi figures: `--render300 <file> heap-policy|defaults`
// prints the seconds and the page faults of three passes; otherwise the
// benchmarks run.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render300") == 0) {
    if (std::strcmp(argv[3], "heap-policy") == 0 && !vx::keep_freed_heap_for_reuse()) {
      std::printf("the C library refused the heap policy\n");
      return 1;
    }
    // One pass before the clock: poppler's globals and the layer start, the
    // code is paged in and the heap grows for the first time, as a daemon
    // does once.
    if (render_all(argv[2], 300) <= 0) return 1;
    const int64_t faults = page_faults_so_far();
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 3; ++pass)
      if (render_all(argv[2], 300) <= 0) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %lld\n", seconds, static_cast<long long>(page_faults_so_far() - faults));
    return 0;
  }
  return vx::bench::run_with_ratios_as_the_daemon_runs(argc, argv);
}
