// The image layer's hot paths beside the libraries called directly on the
// same pixels, in one run: SaveAsJPEG at quality 75 of a 2480 x 3508 RGB
// page beside libjpeg-turbo, SaveAsTIFF with Group 4 of a 1-bit page of that
// size beside libtiff, and TvxTIFF::ReadTIFFInfo of a 50-page TIFF beside
// TIFFOpen with TIFFNumberOfDirectories. Every peer writes the same file a
// save writes (same tags, strips and density). The files live in a temp
// folder that is removed afterwards.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_program.h"
#include "bench/peer_ratio.h"
#include "imaging/vx_tiff.h"
#include "platform/files/file_io.h"
#include "platform/image/image.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/text/text_convert.h"

namespace {

// Compares saving a JPEG, saving a Group 4 TIFF and counting TIFF pages with direct library calls.
// The test pages are drawn once, on the first call of pages(), which every benchmark makes before
// its loop. Each pixel is stored twice: in a registered image that our code takes by id, and in a
// plain byte buffer that libjpeg-turbo or libtiff reads row by row. Both forms must stay
// identical, or the two sides would compress different pictures.
constexpr int kWidth = 2480, kHeight = 3508;

// The pages, their pixels as the peers take them, and the 50-page TIFF.
class Pages {
 public:
  Pages() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vximagebench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
    vx::imaging_sdk::GdPictureImaging imaging;
    colour_ = imaging.CreateNewGdPictureImage(kWidth, kHeight, 24, 0xFFFFFFFF);
    bilevel_ = imaging.CreateNewGdPictureImage(kWidth, kHeight, 1, 0xFFFFFFFF);
    imaging.SetHorizontalResolution(colour_, 300);
    imaging.SetVerticalResolution(colour_, 300);
    imaging.SetHorizontalResolution(bilevel_, 300);
    imaging.SetVerticalResolution(bilevel_, 300);
    // A scanned page: a light, slowly changing background with dark text
    // lines of 12-pixel glyph blocks.
    PIX* colour = vx::image::ImageRegistry::instance().find(colour_)->pix_for_change();
    PIX* bilevel = vx::image::ImageRegistry::instance().find(bilevel_)->pix_for_change();
    rgb_.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    // Rows are padded to whole bytes: (2480 + 7) / 8 gives 310 bytes a row. resize() zeroes them,
    // and a zero bit is white, so only ink has to be set.
    bits_.resize(static_cast<size_t>((kWidth + 7) / 8) * kHeight);
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The generator steps once for every pixel, inked or not, from a fixed seed, so each run
        // draws the same page.
        noise = noise * 1664525u + 1013904223u;
        // Ink lies in every second band of 40 rows, from row 9 of the band on. One 12-pixel block
        // in five stays empty: in band 1, block 2 (x from 24 to 35) gives (2 * 7 + 1) % 5 = 0. The
        // two noise bits leave out about a quarter of the remaining pixels.
        const bool ink = (y / 40) % 2 == 1 && (y % 40) > 8 && ((x / 12) * 7 + y / 40) % 5 != 0 && ((noise >> 28) & 3);
        // The background stays light: red runs from 235 to 254 across the page, green from 230 to
        // 249 down it, and blue varies between 220 and 227 with the noise.
        uint8_t r = static_cast<uint8_t>(235 + (x * 20) / kWidth), g = static_cast<uint8_t>(230 + (y * 20) / kHeight),
                b = static_cast<uint8_t>(220 + ((noise >> 24) & 7));
        // Ink is a dark grey between 20 and 51.
        if (ink) r = g = b = static_cast<uint8_t>(20 + ((noise >> 20) & 31));
        uint8_t* p = &rgb_[(static_cast<size_t>(y) * kWidth + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        pixSetRGBPixel(colour, x, y, r, g, b);
        if (ink) {
          pixSetPixel(bilevel, x, y, 1);
          // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row.
          bits_[static_cast<size_t>(y) * ((kWidth + 7) / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    // 50 pages of the 1-bit page for the directory reader.
    const std::u16string multi = vx::utf8_to_utf16(path_ + "fifty.tif");
    if (imaging.TiffSaveAsMultiPageFile_2(bilevel_, multi, 4, 75) != 0) std::abort();
    // The save above wrote the first page, so 49 more make 50. The same image id names both the
    // open file and the page to append.
    for (int i = 1; i < 50; ++i) imaging.TiffAddToMultiPageFile(bilevel_, bilevel_);
    // The file is read only after this close, so a failure here ends the program before anything
    // is measured.
    if (imaging.TiffCloseMultiPageFile(bilevel_) != 0) std::abort();
  }
  ~Pages() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  int32_t colour() const { return colour_; }
  int32_t bilevel() const { return bilevel_; }
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  const std::vector<uint8_t>& bits() const { return bits_; }

 private:
  std::string path_;
  int32_t colour_ = 0, bilevel_ = 0;
  std::vector<uint8_t> rgb_, bits_;
};

const Pages& pages() {
  static Pages p;
  return p;
}

void BM_SaveAsJPEG(benchmark::State& state) {
  // This object did not create the page; the id still works because images are found through the
  // shared registry.
  vx::imaging_sdk::GdPictureImaging imaging;
  const std::u16string target = vx::utf8_to_utf16(pages().path() + "ours.jpg");
  for (auto _ : state)
    if (imaging.SaveAsJPEG_2(pages().colour(), target, 75) != 0) state.SkipWithError("save failed");
}

void BM_LibjpegTurbo(benchmark::State& state) {
  const std::string target = pages().path() + "peer.jpg";
  const vx::ReplaceOptions options = vx::bench::peer_write_options();
  for (auto _ : state) {
    const vx::Status written = vx::replace_file_with(target, options, [](int fd) {
      // fclose below closes the descriptor it was given, so it gets a duplicate and fd stays open
      // for replace_file_with.
      FILE* file = fdopen(dup(fd), "wb");
      jpeg_compress_struct cinfo;
      jpeg_error_mgr errors;
      cinfo.err = jpeg_std_error(&errors);
      jpeg_create_compress(&cinfo);
      jpeg_stdio_dest(&cinfo, file);
      cinfo.image_width = kWidth;
      cinfo.image_height = kHeight;
      cinfo.input_components = 3;
      cinfo.in_color_space = JCS_RGB;
      // The defaults depend on the colour space set above, and they overwrite quality and density,
      // so those two have to follow this call.
      jpeg_set_defaults(&cinfo);
      jpeg_set_quality(&cinfo, 75, TRUE);
      // Unit 1 means dots per inch.
      cinfo.density_unit = 1;
      cinfo.X_density = cinfo.Y_density = 300;
      jpeg_start_compress(&cinfo, TRUE);
      // jpeg_write_scanlines advances next_scanline, which ends the loop and picks the row: row 2
      // starts at byte 2 * 2480 * 3 = 14,880.
      while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pages().rgb()[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_compress(&cinfo);
      jpeg_destroy_compress(&cinfo);
      // Buffered bytes may reach the file only on closing, so the result of fclose decides whether
      // the write succeeded.
      return std::fclose(file) == 0 ? vx::Status::Ok() : vx::Status::FromErrno("close", "peer.jpg");
    });
    if (!written) state.SkipWithError("write failed");
  }
}

void BM_SaveAsTIFFGroup4(benchmark::State& state) {
  vx::imaging_sdk::GdPictureImaging imaging;
  const std::u16string target = vx::utf8_to_utf16(pages().path() + "ours.tif");
  for (auto _ : state)
    if (imaging.SaveAsTIFF(pages().bilevel(), target, 4) != 0) state.SkipWithError("save failed");
}

void BM_LibtiffGroup4(benchmark::State& state) {
  const std::string target = pages().path() + "peer.tif";
  const vx::ReplaceOptions options = vx::bench::peer_write_options();
  for (auto _ : state) {
    const vx::Status written = vx::replace_file_with(target, options, [](int fd) {
      // In the mode, "w" creates the file and "l" makes it little-endian whatever the machine. The
      // descriptor is duplicated because TIFFClose closes it.
      TIFF* tif = TIFFFdOpen(dup(fd), "peer.tif", "wl");
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      // Zero is white here, which matches the bit buffer; the opposite setting would show the page
      // inverted.
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      // All rows go into a single strip, so the Group 4 coding is not restarted within the page.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
      // The rows must go in from top to bottom, as Group 4 codes each one against the row above.
      for (int y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(&pages().bits()[static_cast<size_t>(y) * ((kWidth + 7) / 8)]), y,
                          0);
      TIFFClose(tif);
      return vx::Status::Ok();
    });
    if (!written) state.SkipWithError("write failed");
  }
}

void BM_ReadTIFFInfo(benchmark::State& state) {
  const std::u16string path = vx::utf8_to_utf16(pages().path() + "fifty.tif");
  for (auto _ : state) {
    TvxTIFFInfo info;
    // Checking the count shows that the whole chain of pages was followed, not just the first
    // directory.
    if (!TvxTIFF::ReadTIFFInfo(path, info) || info.Images != 50) state.SkipWithError("read failed");
    // Keeps the compiler from dropping work whose result is otherwise little used.
    benchmark::DoNotOptimize(info);
  }
}

void BM_LibtiffCountDirectories(benchmark::State& state) {
  const std::string path = pages().path() + "fifty.tif";
  // The handler is global to the process, so libtiff's warnings stay off for whatever runs after
  // this too.
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // libtiff finds the number by walking from directory to directory, without decoding pixels.
    if (!tif || TIFFNumberOfDirectories(tif) != 50) state.SkipWithError("read failed");
    if (tif) TIFFClose(tif);
  }
}

}  // namespace

BENCHMARK(BM_SaveAsJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsTIFFGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffGroup4)->Unit(benchmark::kMillisecond);
// Counting pages reads no image data, so these two report in microseconds while the saves use
// milliseconds.
BENCHMARK(BM_ReadTIFFInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibtiffCountDirectories)->Unit(benchmark::kMicrosecond);

VX_BENCH_PEER(BM_SaveAsJPEG, BM_LibjpegTurbo);
VX_BENCH_PEER(BM_SaveAsTIFFGroup4, BM_LibtiffGroup4);
VX_BENCH_PEER(BM_ReadTIFFInfo, BM_LibtiffCountDirectories);
VX_BENCH_MAIN_WITH_RATIOS()
