// The PDF writer beside img2pdf on the same files: a PDF of 100 JPEG pages
// whose JPEG bytes pass in unchanged, the pages A4 scans at 300 dpi (2480 x
// 3508 pixels; the colour and grey JPEG pages of the scan fixture, in turn).
// Ours loads each file as an image, adds it as a page and saves the
// document (through a temporary file and a rename); img2pdf runs as a child
// process with an argument vector. One run each. img2pdf is a Python
// program: its start-up alone (`img2pdf --version`) is measured beside it,
// and the ratio is printed against its time with and without that start-up. The files live in a temp
// folder that is removed afterwards.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

constexpr int kPages = 100;

class JpegFiles {
 public:
  JpegFiles() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxpdfwrite-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    std::vector<std::string> scans;
    for (const auto& page : vx::test::default_scan_manifest().pages)
      for (const auto& image : page.images)
        if (image.kind != vx::test::ScanImageKind::group4 && image.width > 1000) scans.push_back(image.bytes);
    for (int i = 0; i < kPages; ++i) {
      const std::string path = folder_ + "page" + std::to_string(1000 + i) + ".jpg";
      vx::test::write_bytes_file(path, scans[static_cast<size_t>(i) % scans.size()]);
      paths_.push_back(path);
    }
  }
  ~JpegFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::vector<std::string>& paths() const { return paths_; }
  std::string out(const char* name) const { return folder_ + name; }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
};

const JpegFiles& jpeg_files() {
  static JpegFiles files;
  return files;
}

void BM_JpegPages_Ours(benchmark::State& state) {
  const JpegFiles& files = jpeg_files();
  for (auto _ : state) {
    GdPictureImaging imaging;
    GdPicturePDF pdf;
    pdf.NewPDF();
    for (const std::string& path : files.paths()) {
      const int32_t id = imaging.CreateGdPictureImageFromFile(vx::utf8_to_utf16(path));
      if (id == 0 || pdf.AddImageFromGdPictureImage(id, false, true).empty()) state.SkipWithError("add failed");
      imaging.ReleaseGdPictureImage(id);
    }
    if (pdf.SaveToFile(vx::utf8_to_utf16(files.out("ours.pdf"))) != 0) state.SkipWithError("save failed");
  }
  state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JpegPages_Img2pdf(benchmark::State& state) {
  if (!vx::test::have_program("img2pdf")) {
    state.SkipWithError("img2pdf is missing");
    return;
  }
  const JpegFiles& files = jpeg_files();
  std::vector<std::string> argv = {"img2pdf", "-o", files.out("img2pdf.pdf")};
  argv.insert(argv.end(), files.paths().begin(), files.paths().end());
  std::string output;
  for (auto _ : state)
    if (vx::test::run_program(argv, output) != 0) state.SkipWithError(output.c_str());
  state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Img2pdfStartup(benchmark::State& state) { vx::bench::run_peer_startup(state, {"img2pdf", "--version"}); }

}  // namespace

BENCHMARK(BM_JpegPages_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_JpegPages_Img2pdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Img2pdfStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
VX_BENCH_PEER_MINUS_STARTUP(BM_JpegPages_Ours, BM_JpegPages_Img2pdf, BM_Img2pdfStartup);

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  jpeg_files();                     // the files are made before either run
  return vx::bench::run_with_ratios(argc, argv);
}
