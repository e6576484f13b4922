// The OCR object beside the tesseract program on the same five A4 page
// images at 300 dpi (40 lines of 11-point text each, written as PNG files):
// ours reads each file, sets it on the OCR object of a new thread (so its
// engine starts once, as the program's does) and recognises it; the
// program recognises a list file of the five in one run, same language
// ("eng") and page segmentation (automatic, --psm 3), text to standard
// output. One run each. Run both with the same OMP_THREAD_LIMIT (the
// service sets 1). The files live in a temp folder removed afterwards.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image_io.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int kPages = 5;

class PageFiles {
 public:
  PageFiles() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxocrbench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    const std::vector<std::string>& pool = vx::test::text_page_lines();
    std::ofstream list(folder_ + "pages.txt");
    for (int p = 0; p < kPages; ++p) {
      vx::test::TextPageSpec spec;
      spec.width_inches = 8.27;
      spec.height_inches = 11.69;
      spec.dpi = 300;
      spec.font_points = 11;
      for (int l = 0; l < 40; ++l)
        spec.lines.push_back(pool[static_cast<size_t>(l * 7 + p) % pool.size()] + " " + std::to_string(p * 100 + l));
      const std::string path = folder_ + "page" + std::to_string(p + 1) + ".png";
      if (vx::image::save_image(*vx::test::make_text_page(spec).image, path, vx::image::FileKind::png, {}) != 0)
        std::abort();
      paths_.push_back(path);
      list << path << "\n";
    }
  }
  ~PageFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::vector<std::string>& paths() const { return paths_; }
  std::string list() const { return folder_ + "pages.txt"; }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

const PageFiles& page_files() {
  static PageFiles files;
  return files;
}

void BM_Ocr_Ours(benchmark::State& state) {
  const PageFiles& files = page_files();
  size_t characters = 0;
  for (auto _ : state) {
    std::thread run([&] {
      vx::imaging_sdk::GdPictureImaging imaging;
      vx::imaging_sdk::GdPictureOCR ocr;
      for (const std::string& path : files.paths()) {
        const int32_t id = imaging.CreateGdPictureImageFromFile(vx::utf8_to_utf16(path));
        ocr.SetImage(id);
        characters += ocr.GetOCRResultText(ocr.RunOCR()).size();
        imaging.ReleaseGdPictureImage(id);
      }
      ocr.ReleaseOCRResults();
    });
    run.join();
  }
  if (characters == 0) state.SkipWithError("no text recognised");
  state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ocr_TesseractProgram(benchmark::State& state) {
  if (!vx::test::have_program("tesseract")) {
    state.SkipWithError("tesseract is missing");
    return;
  }
  const PageFiles& files = page_files();
  const std::vector<std::string> argv = {"tesseract", files.list(), "stdout", "-l", "eng", "--psm", "3"};
  std::string output;
  for (auto _ : state)
    if (vx::test::run_program(argv, output) != 0) state.SkipWithError(output.c_str());
  if (output.size() < 1000) state.SkipWithError("no text recognised");
  state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_Ocr_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Ocr_TesseractProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

VX_BENCH_PEER(BM_Ocr_Ours, BM_Ocr_TesseractProgram);

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  page_files();                     // the files are made before either run
  return vx::bench::run_with_ratios(argc, argv);
}
