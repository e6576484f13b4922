// Binarisation of a colour A4 page at 300 dpi (2480 x 3508 pixels, dark
// text on a shaded light background) through the imaging object beside
// leptonica called directly on the same pixels: ConvertTo1BppSauvola beside
// the luminance and pixSauvolaBinarize (factor 0.35, half window 15),
// ConvertTo1BppAT beside the luminance and pixOtsuAdaptiveThreshold (tiles
// of half the width and height); and our Bradley (ConvertTo1BppBradley 38)
// beside the direct Sauvola. Each of ours works on a fresh copy of the
// page, made outside the timing.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <memory>
#include <string>

#include "bench/peer_ratio.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/process/heap_policy.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;

const Image& colour_page() {
  static const std::unique_ptr<Image> page = [] {
    vx::test::TextPageSpec spec;
    spec.width_inches = 8.27;
    spec.height_inches = 11.69;
    spec.dpi = 300;
    spec.shaded = true;
    const std::vector<std::string>& pool = vx::test::text_page_lines();
    for (int l = 0; l < 40; ++l) spec.lines.push_back(pool[static_cast<size_t>(l) % pool.size()]);
    return std::move(vx::test::make_text_page(spec).image);
  }();
  return *page;
}

// A copy of the page under a new id.
int32_t fresh_page() {
  vx::image::PageState page;
  page.pix.reset(pixCopy(nullptr, colour_page().pix()));
  page.format = colour_page().pixel_format();
  page.xres = page.yres = 300;
  int32_t id = 0;
  ImageRegistry::instance().add(std::make_shared<Image>(std::move(page)), id);
  return id;
}

template <class Convert>
void run_ours(benchmark::State& state, Convert convert) {
  vx::imaging_sdk::GdPictureImaging imaging;
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t id = fresh_page();
    state.ResumeTiming();
    if (convert(imaging, id) != 0) state.SkipWithError("conversion failed");
    state.PauseTiming();
    imaging.ReleaseGdPictureImage(id);
    state.ResumeTiming();
  }
}

void BM_ConvertTo1BppSauvola(benchmark::State& state) {
  run_ours(state, [](auto& imaging, int32_t id) { return imaging.ConvertTo1BppSauvola(id, 0.35f); });
}

void BM_ConvertTo1BppAT(benchmark::State& state) {
  run_ours(state, [](auto& imaging, int32_t id) { return imaging.ConvertTo1BppAT(id); });
}

void BM_ConvertTo1BppBradley(benchmark::State& state) {
  run_ours(state, [](auto& imaging, int32_t id) { return imaging.ConvertTo1BppBradley(id, 38); });
}

void BM_LeptonicaSauvola(benchmark::State& state) {
  Pix* colour = colour_page().pix();
  for (auto _ : state) {
    Pix* grey = pixConvertRGBToLuminance(colour);
    Pix* bits = nullptr;
    if (pixSauvolaBinarize(grey, 15, 0.35f, 1, nullptr, nullptr, nullptr, &bits) != 0)
      state.SkipWithError("leptonica failed");
    pixDestroy(&bits);
    pixDestroy(&grey);
  }
}

void BM_LeptonicaOtsuAdaptive(benchmark::State& state) {
  Pix* colour = colour_page().pix();
  for (auto _ : state) {
    Pix* grey = pixConvertRGBToLuminance(colour);
    Pix* bits = nullptr;
    if (pixOtsuAdaptiveThreshold(grey, pixGetWidth(grey) / 2, pixGetHeight(grey) / 2, 0, 0, 0.1f, nullptr, &bits) != 0)
      state.SkipWithError("leptonica failed");
    pixDestroy(&bits);
    pixDestroy(&grey);
  }
}

}  // namespace

BENCHMARK(BM_ConvertTo1BppSauvola)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LeptonicaSauvola)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ConvertTo1BppAT)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LeptonicaOtsuAdaptive)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ConvertTo1BppBradley)->Unit(benchmark::kMillisecond)->MinTime(2);

VX_BENCH_PEER(BM_ConvertTo1BppSauvola, BM_LeptonicaSauvola);
VX_BENCH_PEER(BM_ConvertTo1BppAT, BM_LeptonicaOtsuAdaptive);
VX_BENCH_PEER(BM_ConvertTo1BppBradley, BM_LeptonicaSauvola);

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  colour_page();                    // the page is made before the runs
  return vx::bench::run_with_ratios(argc, argv);
}
