// Our JBIG2 encoder beside libtiff's Group 4 encoder on the same 1-bit
// pages, in one run: SaveAsJBIG2 of each page beside a one-strip Group 4
// TIFF of it written with libtiff directly (the same resolution, one strip,
// MINISWHITE). The pages: two pages of the text PDF of the imaging tests
// rendered at 300 dpi in 1 bit (Liberation Sans lines), the scan fixture's
// page of word blocks (2480 x 3508) and the noisy glyph-block page of the
// codec benchmark. The counter "bytes" is the size of the files of one
// round. The files live in a temp folder that is removed afterwards.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"
#include "platform/image/image.h"
#include "platform/image/image_build.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;

constexpr int kWidth = 2480, kHeight = 3508;

struct Page {
  int32_t id = 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bits;  // rows of bytes, most significant bit first, 1 = black
};

class Pages {
 public:
  Pages() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxjbig2bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
    GdPictureImaging imaging;
    // The text PDF at 300 dpi, pages 1 and 2, rendered in 1 bit.
    vx::test::write_text_pdf(path_ + "text.pdf", vx::test::default_text_pdf());
    vx::imaging_sdk::GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(path_ + "text.pdf"), false) != 0) std::abort();
    for (int32_t number = 1; number <= 2; ++number) {
      pdf.SelectPage(number);
      add(pdf.RenderPageToGdPictureImage_2(300, true, 196865));
    }
    pdf.CloseDocument();
    // The word blocks of the scan fixture.
    vx::image::CcittFaxParams fax;
    fax.k = -1;
    fax.columns = kWidth;
    fax.rows = kHeight;
    fax.xres = fax.yres = 300;
    std::unique_ptr<vx::image::Image> blocks;
    if (vx::image::read_ccitt_fax(vx::test::group4_page_bytes(kWidth, kHeight, 3), fax, blocks) != 0) std::abort();
    int32_t id = 0;
    vx::image::ImageRegistry::instance().add(std::shared_ptr<vx::image::Image>(std::move(blocks)), id);
    add(id);
    // Lines of 12-pixel glyph blocks, three pixels in four of a block black.
    id = imaging.CreateNewGdPictureImage(kWidth, kHeight, 1, 0xFFFFFFFF);
    imaging.SetHorizontalResolution(id, 300);
    imaging.SetVerticalResolution(id, 300);
    PIX* pix = vx::image::ImageRegistry::instance().find(id)->pix_for_change();
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        if ((y / 40) % 2 == 1 && (y % 40) > 8 && ((x / 12) * 7 + y / 40) % 5 != 0 && ((noise >> 28) & 3))
          pixSetPixel(pix, x, y, 1);
      }
    add(id);
  }
  ~Pages() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  const std::vector<Page>& pages() const { return pages_; }

 private:
  void add(int32_t id) {
    if (id == 0) std::abort();
    Page page;
    page.id = id;
    PIX* pix = vx::image::ImageRegistry::instance().find(id)->pix();
    if (pixGetDepth(pix) != 1) std::abort();
    page.width = pixGetWidth(pix);
    page.height = pixGetHeight(pix);
    const size_t stride = (static_cast<size_t>(page.width) + 7) / 8;
    page.bits.assign(stride * page.height, 0);
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        l_uint32 value = 0;
        pixGetPixel(pix, x, y, &value);
        if (value) page.bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    pages_.push_back(std::move(page));
  }

  std::string path_;
  std::vector<Page> pages_;
};

const Pages& pages() {
  static Pages p;
  return p;
}

uint64_t file_size(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

void BM_SaveAsJBIG2(benchmark::State& state) {
  GdPictureImaging imaging;
  pages();  // made before the clock runs
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (size_t i = 0; i < pages().pages().size(); ++i) {
      const std::string target = pages().path() + "ours" + std::to_string(i) + ".jb2";
      if (imaging.SaveAsJBIG2(pages().pages()[i].id, vx::utf8_to_utf16(target)) != 0)
        state.SkipWithError("save failed");
      bytes += file_size(target);
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LibtiffGroup4(benchmark::State& state) {
  pages();
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (size_t i = 0; i < pages().pages().size(); ++i) {
      const Page& page = pages().pages()[i];
      const std::string target = pages().path() + "peer" + std::to_string(i) + ".tif";
      const vx::Status written = vx::replace_file_with(target, vx::bench::peer_write_options(), [&page](int fd) {
        TIFF* tif = TIFFFdOpen(dup(fd), "peer.tif", "wl");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
        const size_t stride = (static_cast<size_t>(page.width) + 7) / 8;
        for (int y = 0; y < page.height; ++y)
          TIFFWriteScanline(tif, const_cast<uint8_t*>(&page.bits[static_cast<size_t>(y) * stride]), y, 0);
        TIFFClose(tif);
        return vx::Status::Ok();
      });
      if (!written) state.SkipWithError("write failed");
      bytes += file_size(target);
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_SaveAsJBIG2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffGroup4)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_SaveAsJBIG2, BM_LibtiffGroup4);
VX_BENCH_MAIN_WITH_RATIOS()
