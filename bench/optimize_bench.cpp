// OptimizeImage with the settings PrepareForOCR gives it (edge
// enhancement, binarisation, despeckling, negative correction, deskewing,
// line removal, at least 300 dpi; no crop zone, not turned) on a colour A4
// page at 300 dpi (2480 x 3508 pixels, dark text on a shaded background),
// PNG to Group 4 TIFF, beside the same leptonica calls made directly in
// the same order: read, unsharp masking, luminance and one Otsu threshold,
// specks of up to 5 pixels removed, the negative test, deskewing, the
// openings of horizontal and vertical lines taken out, and the Group 4
// write.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image.h"
#include "platform/image/image_io.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

struct OptimizeBenchFiles {
  std::string folder;
  std::string source;
  std::string ours;
  std::string direct;
};

const OptimizeBenchFiles& optimize_files() {
  static const OptimizeBenchFiles files = [] {
    OptimizeBenchFiles f;
    f.folder = (std::filesystem::temp_directory_path() / ("vx-optimize-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(f.folder);
    f.source = f.folder + "/page.png";
    f.ours = f.folder + "/ours.tif";
    f.direct = f.folder + "/direct.tif";
    vx::test::TextPageSpec spec;
    spec.width_inches = 8.27;
    spec.height_inches = 11.69;
    spec.dpi = 300;
    spec.shaded = true;
    const std::vector<std::string>& pool = vx::test::text_page_lines();
    for (int l = 0; l < 40; ++l) spec.lines.push_back(pool[static_cast<size_t>(l) % pool.size()]);
    vx::image::save_image(*vx::test::make_text_page(spec).image, f.source, vx::image::FileKind::png, {});
    return f;
  }();
  return files;
}

void BM_OptimizeImage(benchmark::State& state) {
  const OptimizeBenchFiles& f = optimize_files();
  const std::u16string source = vx::utf8_to_utf16(f.source), target = vx::utf8_to_utf16(f.ours);
  for (auto _ : state) {
    if (!TvxImaging::OptimizeImage(source, target, TRect{}, false, true, true, true, false, false, true, true, true,
                                   false, false, 0, vxBM_Default, 300))
      state.SkipWithError("optimisation failed");
  }
}

// One Otsu threshold of the luminance, as the default binarisation.
Pix* optimize_bench_otsu(Pix* grey) {
  Pix* bits = nullptr;
  if (pixOtsuAdaptiveThreshold(grey, pixGetWidth(grey), pixGetHeight(grey), 0, 0, 0.1f, nullptr, &bits) != 0)
    return nullptr;
  return bits;
}

void BM_LeptonicaDirect(benchmark::State& state) {
  const OptimizeBenchFiles& f = optimize_files();
  for (auto _ : state) {
    Pix* page = pixRead(f.source.c_str());
    Pix* sharp = pixUnsharpMasking(page, 1, 0.5f);
    Pix* grey = pixConvertRGBToLuminance(sharp);
    Pix* bits = optimize_bench_otsu(grey);
    l_int32 changed = 0;
    Pix* clean = pixSelectByArea(bits, 5, 8, L_SELECT_IF_GT, &changed);
    l_int32 black = 0;
    pixCountPixels(clean, &black, nullptr);
    if (black * 2 > pixGetWidth(clean) * pixGetHeight(clean)) pixInvert(clean, clean);
    l_float32 angle = 0, confidence = 0;
    Pix* straight = pixFindSkewAndDeskew(clean, 0, &angle, &confidence);
    const int32_t width = pixGetWidth(straight), height = pixGetHeight(straight);
    Pix* lines = pixOpenBrick(nullptr, straight, std::max(width / 20, 50), 1);
    pixSubtract(straight, straight, lines);
    pixDestroy(&lines);
    lines = pixOpenBrick(nullptr, straight, 1, std::max(height / 20, 50));
    pixSubtract(straight, straight, lines);
    pixDestroy(&lines);
    if (pixWrite(f.direct.c_str(), straight, IFF_TIFF_G4) != 0) state.SkipWithError("write failed");
    for (Pix* p : {page, sharp, grey, bits, clean, straight}) pixDestroy(&p);
  }
}

}  // namespace

BENCHMARK(BM_OptimizeImage)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LeptonicaDirect)->Unit(benchmark::kMillisecond)->MinTime(3);

VX_BENCH_PEER(BM_OptimizeImage, BM_LeptonicaDirect);

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  optimize_files();                 // the page is written before the runs
  const int result = vx::bench::run_with_ratios(argc, argv);
  std::filesystem::remove_all(optimize_files().folder);
  return result;
}
