// Convert of a 300-dpi A4 PNG page (2480 x 3508 pixels, shaded colour with
// text) into a 150-dpi JPEG of quality 90, beside the same work done with
// leptonica called directly: read the PNG, scale by a half, write the JPEG.
// Both read and write files in a folder of their own under the temporary
// folder.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/peer_ratio.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

// The folder of the run and its A4 page, written once.
const std::string& page_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-convert-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    vx::test::TextPageSpec spec;
    spec.width_inches = 8.27;
    spec.height_inches = 11.69;
    spec.dpi = 300;
    spec.shaded = true;
    const std::vector<std::string>& pool = vx::test::text_page_lines();
    for (int l = 0; l < 40; ++l) spec.lines.push_back(pool[static_cast<size_t>(l) % pool.size()]);
    const vx::test::TextPage page = vx::test::make_text_page(spec);
    if (vx::image::save_image(*page.image, pattern + "/page.png", vx::image::FileKind::png, {}) != 0) std::abort();
    return pattern + "/";
  }();
  return folder;
}

void BM_Convert(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(page_folder() + "page.png");
  const std::u16string target = vx::utf8_to_utf16(page_folder() + "ours.jpg");
  for (auto _ : state) {
    if (!TvxImaging::Convert(source, target, false, -1, 90, 300, false, false, -1, false, 6, 0, 150, vxBM_Default))
      state.SkipWithError("Convert failed");
  }
}

void BM_LeptonicaReadScaleWrite(benchmark::State& state) {
  const std::string source = page_folder() + "page.png";
  const std::string target = page_folder() + "leptonica.jpg";
  for (auto _ : state) {
    Pix* page = pixRead(source.c_str());
    Pix* half = page ? pixScale(page, 0.5f, 0.5f) : nullptr;
    if (!half) state.SkipWithError("leptonica failed");
    pixSetResolution(half, 150, 150);
    if (half && pixWriteJpeg(target.c_str(), half, 90, 0) != 0) state.SkipWithError("leptonica failed to write");
    pixDestroy(&half);
    pixDestroy(&page);
  }
}

}  // namespace

BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LeptonicaReadScaleWrite)->Unit(benchmark::kMillisecond)->MinTime(3);

VX_BENCH_PEER(BM_Convert, BM_LeptonicaReadScaleWrite);

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  page_folder();                    // the page is written before the runs
  const int code = vx::bench::run_with_ratios(argc, argv);
  std::filesystem::remove_all(page_folder());
  return code;
}
