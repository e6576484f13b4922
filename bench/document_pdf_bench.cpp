// TvxImaging's document text and PDF creation beside the command-line
// tools that do the same work, each peer started as a child process with
// an argument vector, one run each: GetFullText of the 10-page text fixture
// beside `pdftotext`, and CreatePDF of 50 JPEG scans (A4 at 300 dpi, the
// colour and grey JPEG pages of the scan fixture in turn) beside `img2pdf`
// on the same files. The files live in a temp folder that is removed
// afterwards; this process runs with the daemon's heap policy. img2pdf is
// a Python program: its start-up alone (`img2pdf --version`, the
// interpreter and its modules loaded) is measured beside it, and the ratio
// is printed against its time with and without that start-up.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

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

constexpr int32_t kScans = 50;

class DocumentBenchFiles {
 public:
  DocumentBenchFiles() {
    vx::keep_freed_heap_for_reuse();  // as the daemon runs
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxdocpdfbench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    folder_ = tmpl + "/";
    vx::test::write_bytes_file(text(), vx::test::default_text_pdf_bytes());
    std::vector<std::string> scans;
    for (const auto& page : vx::test::default_scan_manifest().pages)
      for (const auto& image : page.images)
        if (image.kind != vx::test::ScanImageKind::group4 && image.width > 1000) scans.push_back(image.bytes);
    for (int32_t i = 0; i < kScans; ++i) {
      const std::string path = folder_ + "scan" + std::to_string(1000 + i) + ".jpg";
      vx::test::write_bytes_file(path, scans[static_cast<size_t>(i) % scans.size()]);
      scans_.push_back(path);
    }
  }
  ~DocumentBenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string text() const { return folder_ + "text.pdf"; }
  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& scans() const { return scans_; }

 private:
  std::string folder_;
  std::vector<std::string> scans_;
};

const DocumentBenchFiles& document_bench_files() {
  static DocumentBenchFiles files;
  return files;
}

void BM_FullText10Pages_Ours(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(document_bench_files().text());
  for (auto _ : state) {
    std::u16string text;
    if (!TvxImaging::GetFullText(source, text) || text.empty()) state.SkipWithError("GetFullText failed");
    benchmark::DoNotOptimize(text);
  }
  state.counters["pages/s"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FullText10Pages_Pdftotext(benchmark::State& state) {
  vx::bench::run_peer_program(
      state, {"pdftotext", document_bench_files().text(), document_bench_files().folder() + "peer.txt"}, 10);
}

void BM_CreatePdf50Jpeg_Ours(benchmark::State& state) {
  TStringList sources;
  for (const std::string& path : document_bench_files().scans()) sources.Add(vx::utf8_to_utf16(path));
  const std::u16string target = vx::utf8_to_utf16(document_bench_files().folder() + "ours.pdf");
  const TvxFileMetaData meta = TvxImaging::GetFileMetaDataRecord(u"Scans", u"", u"", u"", u"");
  for (auto _ : state)
    if (!TvxImaging::CreatePDF(sources, target, meta, vxPDF_Common, false, 75, 10))
      state.SkipWithError("CreatePDF failed");
  state.counters["pages/s"] = benchmark::Counter(kScans, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CreatePdf50Jpeg_Img2pdf(benchmark::State& state) {
  std::vector<std::string> argv = {"img2pdf"};
  for (const std::string& path : document_bench_files().scans()) argv.push_back(path);
  argv.push_back("-o");
  argv.push_back(document_bench_files().folder() + "peer.pdf");
  vx::bench::run_peer_program(state, argv, kScans);
}

void BM_Img2pdfStartup(benchmark::State& state) { vx::bench::run_peer_startup(state, {"img2pdf", "--version"}); }

}  // namespace

BENCHMARK(BM_FullText10Pages_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullText10Pages_Pdftotext)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CreatePdf50Jpeg_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CreatePdf50Jpeg_Img2pdf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Img2pdfStartup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
VX_BENCH_PEER(BM_FullText10Pages_Ours, BM_FullText10Pages_Pdftotext);
VX_BENCH_PEER_MINUS_STARTUP(BM_CreatePdf50Jpeg_Ours, BM_CreatePdf50Jpeg_Img2pdf, BM_Img2pdfStartup);

VX_BENCH_MAIN_WITH_RATIOS()
