// The image layer as the imaging operations use it: the imaging SDK's
// object over the registry, the readers and writers of every format and the
// multi-page TIFF calls, on files made by the fixture library.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/image/image_test_util.h"
#include "platform/imaging_sdk/gd_picture_document_utilities.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace vx::image;
using vx::imaging_sdk::GdPictureImaging;
using vx::test::TestImageSpec;

std::u16string path16(const std::string& path) { return vx::utf8_to_utf16(path); }

// Gives the tests the image behind an id, so they can compare pixels without going through the
// imaging object.
std::shared_ptr<Image> image_of(int32_t id) { return ImageRegistry::instance().find(id); }

// An id in the registry for the image the description makes.
int32_t registered(const TestImageSpec& spec) {
  // The caller owns the id and has to release it through the imaging object.
  int32_t id = 0;
  EXPECT_EQ(ImageRegistry::instance().add(vx::test::make_test_image(spec), id), kStatusOk);
  return id;
}

// Returns the output of a shell command with its error output mixed in, so an unexpected message
// makes a comparison fail. The exit status is lost. Callers put paths in single quotes.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  std::string out;
  // A line longer than the buffer arrives in several pieces, which are simply joined.
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// `command -v` is built into the shell and exits with 0 when the program is found. Tests use this
// to skip checks that need an outside tool.
bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// ---- writers and readers -----------------------------------------------------------

TEST(ImageLayer, EveryWriterReloadsWithItsSizeResolutionAndLosslessPixels) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // Picks the save call in the switch below; the two PNG kinds differ in whether a compression
  // level is passed.
  enum Kind { kTiff, kJpeg, kJp2, kPng, kPngLevel, kBmp, kTga, kGif, kWebp };
  struct Case {
    const char* name;
    Kind kind;
    int32_t code;  // the TIFF compression, the quality, the rate
    int32_t bit_depth;
    int32_t colours;
    bool lossless;
  };
  // For TIFF the codes are the format's own compression numbers: 1 none, 4 Group 4, 5 LZW, 7 JPEG,
  // 8 Deflate; 65536 leaves the choice to the library. A GIF frame holds at most 256 colours, so
  // the image with 200 colours must come back exactly while "gif-many" may not. For WebP the
  // quality 100 is the case expected to be lossless.
  const Case cases[] = {
      {"tiff-none.tif", kTiff, 1, 24, 0, true},    {"tiff-g4.tif", kTiff, 4, 1, 0, true},
      {"tiff-lzw.tif", kTiff, 5, 8, 0, true},      {"tiff-lzw-map.tif", kTiff, 5, 8, 40, true},
      {"tiff-deflate.tif", kTiff, 8, 32, 0, true}, {"tiff-auto.tif", kTiff, 65536, 1, 0, true},
      {"tiff-jpeg.tif", kTiff, 7, 24, 0, false},   {"tiff-jpeg-grey.tif", kTiff, 7, 8, 0, false},
      {"jpeg.jpg", kJpeg, 80, 24, 0, false},       {"jpeg-1bit.jpg", kJpeg, 90, 1, 0, false},
      {"j2k-lossless.jp2", kJp2, 1, 24, 0, true},  {"j2k-grey.jp2", kJp2, 1, 8, 0, true},
      {"j2k-lossy.jp2", kJp2, 20, 24, 0, false},   {"png.png", kPng, 0, 24, 0, true},
      {"png-alpha.png", kPng, 0, 32, 0, true},     {"png-1bit.png", kPngLevel, 9, 1, 0, true},
      {"png-map.png", kPngLevel, 0, 8, 17, true},  {"bmp.bmp", kBmp, 0, 24, 0, true},
      {"bmp-grey.bmp", kBmp, 0, 8, 0, true},       {"bmp-1bit.bmp", kBmp, 0, 1, 0, true},
      {"tga.tga", kTga, 0, 24, 0, true},           {"tga-alpha.tga", kTga, 0, 32, 0, true},
      {"tga-map.tga", kTga, 0, 8, 30, true},       {"gif.gif", kGif, 0, 24, 200, true},
      {"gif-grey.gif", kGif, 0, 8, 0, true},       {"gif-many.gif", kGif, 0, 24, 0, false},
      {"webp.webp", kWebp, 75, 24, 0, false},      {"webp-lossless.webp", kWebp, 100, 32, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Width and height differ, and so do the two resolutions, so exchanged axes would show. A
    // width of 97 is no multiple of 8, which makes 1-bit rows end inside a byte.
    const TestImageSpec spec{
        .width = 97, .height = 61, .bit_depth = c.bit_depth, .xres = 300, .yres = 150, .colours = c.colours};
    const int32_t id = registered(spec);
    const std::u16string path = path16(dir / c.name);
    GdPictureStatus status = kStatusOk;
    switch (c.kind) {
      case kTiff:
        status = imaging.SaveAsTIFF_2(id, path, c.code, 85);
        break;
      case kJpeg:
        status = imaging.SaveAsJPEG_2(id, path, c.code);
        break;
      case kJp2:
        status = imaging.SaveAsJP2_2(id, path, static_cast<float>(c.code));
        break;
      case kPng:
        status = imaging.SaveAsPNG(id, path);
        break;
      case kPngLevel:
        status = imaging.SaveAsPNG_2(id, path, c.code);
        break;
      case kBmp:
        status = imaging.SaveAsBMP(id, path);
        break;
      case kTga:
        status = imaging.SaveAsTGA(id, path);
        break;
      case kGif:
        status = imaging.SaveAsGIF(id, path);
        break;
      case kWebp:
        status = imaging.SaveAsWEBP(id, path, static_cast<float>(c.code), 4);
        break;
    }
    ASSERT_EQ(status, kStatusOk);
    // The file is read back by its content through the general loader, so each writer is checked
    // against the matching reader.
    const int32_t back = imaging.CreateGdPictureImageFromFile(path);
    ASSERT_NE(back, 0) << "status " << imaging.GetStat();
    EXPECT_EQ(imaging.GetWidth(back), 97);
    EXPECT_EQ(imaging.GetHeight(back), 61);
    // TGA, GIF and WebP hold no resolution: they read as 96 dpi.
    const bool resolution = c.kind != kTga && c.kind != kGif && c.kind != kWebp;
    // Rounded because some formats store other units: PNG keeps whole pixels per metre, so 300 dpi
    // becomes 11811 and reads back as about 299.9994.
    EXPECT_EQ(std::lround(imaging.GetHorizontalResolution(back)), resolution ? 300 : 96);
    EXPECT_EQ(std::lround(imaging.GetVerticalResolution(back)), resolution ? 150 : 96);
    // Lossless cases must match in each pixel. The others are held to a small average difference,
    // which still catches a wrong colour order or a shifted picture.
    if (c.lossless)
      EXPECT_TRUE(vx::test::same_pixels(*image_of(id), *image_of(back)));
    else
      EXPECT_LT(vx::test::mean_difference(*image_of(id), *image_of(back)), 12);
    imaging.ReleaseGdPictureImage(id);
    imaging.ReleaseGdPictureImage(back);
  }
}

TEST(ImageLayer, PixelFormatsOfWhatIsRead) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // Four sources of different depth: the reader is expected to keep the depth of the file and not
  // to widen everything to 24 or 32 bits.
  vx::test::write_test_tiff(dir / "bilevel.tif", vx::test::tiff_of_pages(1, {.bit_depth = 1}, 4));
  vx::test::write_test_image(dir / "alpha.png", {.bit_depth = 32}, FileKind::png);
  vx::test::write_test_image(dir / "grey.jpg", {.bit_depth = 8}, FileKind::jpeg);
  vx::test::write_test_image(dir / "colour.jpg", {.bit_depth = 24}, FileKind::jpeg);
  struct Case {
    const char* file;
    int32_t format, depth;
  };
  // The expected numbers are part of what callers see, so they are written out here instead of
  // being taken from a constant of the library.
  for (const Case& c : {Case{"bilevel.tif", 196865, 1}, Case{"alpha.png", 2498570, 32}, Case{"grey.jpg", 198659, 8},
                        Case{"colour.jpg", 137224, 24}}) {
    const int32_t id = imaging.CreateGdPictureImageFromFile(path16(dir / c.file));
    EXPECT_EQ(imaging.GetPixelFormat(id), c.format) << c.file;
    EXPECT_EQ(imaging.GetBitDepth(id), c.depth) << c.file;
    imaging.ReleaseGdPictureImage(id);
  }
  // A depth of 16 bits is made directly, as none of the files above has it. A new image starts at
  // 96 dpi.
  const int32_t id = imaging.CreateNewGdPictureImage(10, 20, 16, 0xFF102030);
  EXPECT_EQ(imaging.GetPixelFormat(id), 135173);
  EXPECT_EQ(imaging.GetBitDepth(id), 16);
  EXPECT_EQ(imaging.GetHorizontalResolution(id), 96);
  imaging.ReleaseGdPictureImage(id);
}

TEST(ImageLayer, TiffLayoutsOfLibtiff) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  struct Case {
    const char* what;
    int32_t bit_depth;
    uint16_t compression;
    // Tiling, the meaning of 0 in 1-bit pages and the palette are set per page, the byte order for
    // the whole file.
    bool tiled, min_is_black, palette, big_endian;
  };
  const Case cases[] = {
      {"1 bit, Group 4, big-endian", 1, 4, false, false, false, true},
      {"1 bit, min-is-black, tiles", 1, 1, true, true, false, false},
      {"1 bit, Group 3", 1, 3, false, false, false, false},
      {"8 bits, PackBits, tiles", 8, 32773, true, false, false, true},
      {"8 bits, palette", 8, 8, false, false, true, false},
      {"24 bits, LZW, tiles", 24, 5, true, false, false, false},
      {"32 bits with alpha", 32, 8, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vx::test::TestTiffFile file;
    file.big_endian = c.big_endian;
    vx::test::TestTiffPage page;
    // 45 by 37 fits neither whole bytes of 1-bit pixels nor whole tiles, whose sides are multiples
    // of 16 in TIFF, so the padding at the right and bottom has to be cut off correctly.
    page.image = {.width = 45, .height = 37, .bit_depth = c.bit_depth, .xres = 200, .yres = 200};
    page.compression = c.compression;
    page.tiled = c.tiled;
    page.min_is_black = c.min_is_black;
    page.palette = c.palette;
    file.pages = {page};
    vx::test::write_test_tiff(dir / "layout.tif", file);
    const int32_t id = imaging.CreateGdPictureImageFromFile(path16(dir / "layout.tif"));
    ASSERT_NE(id, 0) << imaging.GetStat();
    // The loaded image still reports the compression of its file; the multi-page test below passes
    // this value on when it saves.
    EXPECT_EQ(imaging.GetTiffCompression(id), c.compression);
    if (!c.palette) {
      const auto expected = vx::test::make_test_image(page.image);
      EXPECT_TRUE(vx::test::same_pixels(*expected, *image_of(id)));
    } else {
      // The same format number as for a grey JPEG. For the palette page this is checked in place
      // of the pixels.
      EXPECT_EQ(imaging.GetPixelFormat(id), 198659);
    }
    imaging.ReleaseGdPictureImage(id);
  }
  // A JPEG page in YCbCr, the colour through libtiff's JPEG codec.
  vx::test::write_test_tiff(dir / "jpeg.tif", vx::test::tiff_of_pages(1, {.width = 48, .height = 32}, 7));
  const int32_t id = imaging.CreateGdPictureImageFromFile(path16(dir / "jpeg.tif"));
  ASSERT_NE(id, 0);
  // JPEG is lossy, so only the average difference is limited. A mix-up between YCbCr and RGB would
  // go far beyond 10.
  EXPECT_LT(vx::test::mean_difference(*vx::test::make_test_image({.width = 48, .height = 32}), *image_of(id)), 10);
  imaging.ReleaseGdPictureImage(id);
}

TEST(ImageLayer, JpegQualityProgressionAndOriginalBytes) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  const int32_t id = registered({.width = 400, .height = 300});
  ASSERT_EQ(imaging.SaveAsJPEG_2(id, path16(dir / "q90.jpg"), 90), kStatusOk);
  ASSERT_EQ(imaging.SaveAsJPEG_2(id, path16(dir / "q50.jpg"), 50), kStatusOk);
  ASSERT_EQ(imaging.SaveAsJPEG_3(id, path16(dir / "progressive.jpg"), 75, true), kStatusOk);
  ASSERT_EQ(imaging.SaveAsJPEG_3(id, path16(dir / "baseline.jpg"), 75, false), kStatusOk);
  // The same picture at a higher quality has to take more bytes, which shows that the quality
  // reaches the encoder.
  EXPECT_GT(vx::test::read_file(dir / "q90.jpg").size(), vx::test::read_file(dir / "q50.jpg").size());
  // FF C2 is the marker that starts a progressive frame. Inside coded picture data an FF byte is
  // followed by 00 or a restart marker, so the pair does not turn up there by chance.
  EXPECT_NE(vx::test::read_file(dir / "progressive.jpg").find("\xFF\xC2"), std::string::npos);
  EXPECT_EQ(vx::test::read_file(dir / "baseline.jpg").find("\xFF\xC2"), std::string::npos);
  if (have_program("djpeg")) {  // the progressive file decodes with libjpeg-turbo's own program
    // P6 is the header of a binary colour PNM file, so these two bytes show that the decoder got
    // as far as writing a colour picture.
    EXPECT_EQ(run("djpeg -pnm '" + dir / "progressive.jpg" + "' | head -c 2"), "P6");
  }

  // Without a quality an unchanged JPEG keeps its bytes; a new resolution
  // changes only its density; changed pixels are coded again.
  const std::string original = vx::test::read_file(dir / "q50.jpg");
  const int32_t loaded = imaging.CreateGdPictureImageFromFile(path16(dir / "q50.jpg"));
  // SaveAsJPEG takes no quality, which lets it pass the loaded bytes on without a new loss.
  ASSERT_EQ(imaging.SaveAsJPEG(loaded, path16(dir / "same.jpg")), kStatusOk);
  EXPECT_EQ(vx::test::read_file(dir / "same.jpg"), original);
  imaging.SetHorizontalResolution(loaded, 200);
  imaging.SetVerticalResolution(loaded, 200);
  // Setting a resolution must not drop the kept bytes, or the next save would have to code the
  // picture again.
  ASSERT_NE(image_of(loaded)->encoded_origin(), nullptr);
  ASSERT_EQ(imaging.SaveAsJPEG(loaded, path16(dir / "density.jpg")), kStatusOk);
  const std::string density = vx::test::read_file(dir / "density.jpg");
  // The density fields in the header have a fixed size, so they can be changed in place and the
  // length stays the same.
  EXPECT_EQ(density.size(), original.size());
  const int32_t reread = imaging.CreateGdPictureImageFromFile(path16(dir / "density.jpg"));
  EXPECT_EQ(imaging.GetHorizontalResolution(reread), 200);
  EXPECT_TRUE(vx::test::same_pixels(*image_of(loaded), *image_of(reread)));
  // Asking for the pixels in order to change them drops the kept bytes at once. Otherwise a later
  // save could write the old picture.
  image_of(loaded)->pix_for_change();
  EXPECT_EQ(image_of(loaded)->encoded_origin(), nullptr);
  for (int32_t i : {id, loaded, reread}) imaging.ReleaseGdPictureImage(i);

  // An alpha channel is composed over white for JPEG, alone or in a TIFF.
  const int32_t clear = imaging.CreateNewGdPictureImage(16, 16, 32, 0x00000000);
  const int32_t white = imaging.CreateNewGdPictureImage(16, 16, 24, 0xFFFFFFFF);
  ASSERT_EQ(imaging.SaveAsJPEG_2(clear, path16(dir / "clear.jpg"), 90), kStatusOk);
  ASSERT_EQ(imaging.SaveAsTIFF_2(clear, path16(dir / "clear.tif"), 7, 90), kStatusOk);
  for (const char* file : {"clear.jpg", "clear.tif"}) {
    const int32_t back = imaging.CreateGdPictureImageFromFile(path16(dir / file));
    EXPECT_LT(vx::test::mean_difference(*image_of(white), *image_of(back)), 2) << file;
    imaging.ReleaseGdPictureImage(back);
  }
  imaging.ReleaseGdPictureImage(clear);
  imaging.ReleaseGdPictureImage(white);
}

TEST(ImageLayer, StatusesOfTheImagingObject) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // A failed load returns the id 0, and GetStat then tells why. It reflects the latest call, so
  // each check reads it directly after the call it belongs to.
  EXPECT_EQ(imaging.CreateGdPictureImageFromFile(path16(dir / "missing.png")), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusFileNotFound);
  vx::test::write_file(dir / "text.png", "no image here");
  EXPECT_EQ(imaging.CreateGdPictureImageFromFile(path16(dir / "text.png")), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusUnknownImageFormat);
  // The eight signature bytes of a JBIG2 file and one more, with no content behind them. The
  // answer is the generic error, not the unknown format reported for plain text.
  EXPECT_EQ(imaging.CreateGdPictureImageFromIStream("\x97JB2\r\n\x1A\n\x01"), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusGenericError);

  const int32_t colour = registered({.bit_depth = 24});
  const std::u16string target = path16(dir / "out.tif");
  // Group 4 codes 1-bit pages only, so a 24-bit image is refused and not converted silently.
  EXPECT_EQ(imaging.SaveAsTIFF(colour, target, 4), kStatusUnsupportedPixelFormat);
  EXPECT_EQ(imaging.SaveAsTIFF(colour, target, 6), kStatusInvalidParameter);
  // The PNG level runs from 0 to 9, both of which are used in the writer test; 10 is just outside.
  EXPECT_EQ(imaging.SaveAsPNG_2(colour, path16(dir / "out.png"), 10), kStatusInvalidParameter);
  // Checks that the save fails without fixing which status it gives.
  EXPECT_NE(imaging.SaveAsJBIG2(colour, path16(dir / "no/such/folder/out.jb2")), kStatusOk);
  EXPECT_EQ(imaging.SaveAsTIFF(colour, path16(dir / "no/such/folder/out.tif"), 5), kStatusCannotCreateFile);
  EXPECT_EQ(imaging.SetHorizontalResolution(colour, 0), kStatusInvalidParameter);
  // A single image counts as a document of one page, so page 2 is out of range.
  EXPECT_EQ(imaging.TiffSelectPage(colour, 2), kStatusInvalidParameter);
  EXPECT_EQ(imaging.TiffGetPageCount(colour), 1);
  // A failed save leaves no file, not even a half one or a temporary file.
  EXPECT_EQ(run("ls -A '" + dir.path() + "'"), "text.png\n");

  EXPECT_EQ(imaging.ReleaseGdPictureImage(colour), kStatusOk);
  // Releasing an id a second time is an error and not a silent success.
  EXPECT_EQ(imaging.ReleaseGdPictureImage(colour), kStatusInvalidParameter);
  // A width of 0 stands for failure here, with the reason in GetStat.
  EXPECT_EQ(imaging.GetWidth(colour), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusInvalidParameter);
  EXPECT_EQ(imaging.CreateNewGdPictureImage(0, 10, 24, 0), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusInvalidParameter);
  vx::imaging_sdk::GdPictureDocumentUtilities utilities;
  EXPECT_EQ(utilities.ForceGarbageCollection(), kStatusOk);
}

TEST(ImageLayer, ADamagedJpegFailsTheFirstOperationOnItsPixels) {
  vx::test::TempDir dir;
  vx::test::write_test_image(dir / "page.jpg", {.width = 160, .height = 120, .bit_depth = 24}, FileKind::jpeg);
  const std::string damaged = vx::image::test::jpeg_with_second_soi(vx::test::read_file(dir / "page.jpg"));
  // Makes sure the helper did return a damaged file; with empty data the checks below would fail
  // for another reason.
  ASSERT_FALSE(damaged.empty());
  vx::test::write_file(dir / "damaged.jpg", damaged);
  if (have_program("djpeg")) {
    // An independent check that the damage is real: where djpeg is installed, it has to fail on
    // the file as well.
    EXPECT_NE(std::system(("djpeg '" + dir / "damaged.jpg" + "' >/dev/null 2>&1").c_str()), 0) << "not damaged";
  }
  GdPictureImaging imaging;
  // Loading stays deferred: it succeeds and the size is there.
  const auto load = [&] {
    // Each call gives a fresh id, because a failed decode stays with its image and would affect
    // the next case.
    const int32_t id = imaging.CreateGdPictureImageFromFile(path16(dir / "damaged.jpg"));
    EXPECT_NE(id, 0);
    return id;
  };
  struct Case {
    const char* operation;
    // Wraps each operation in the same signature, so one loop can run them all.
    std::function<GdPictureStatus(int32_t id)> run;
  };
  // Operations that make a new image return an id instead of a status. This turns 0 into the
  // status from GetStat and releases an image that was made against expectation, so it does not
  // leak.
  const auto created = [&](int32_t made) {
    if (made != 0) imaging.ReleaseGdPictureImage(made);
    return made != 0 ? kStatusOk : imaging.GetStat();
  };
  std::vector<uint8_t> samples;
  const Case cases[] = {
      {"SaveAsPNG", [&](int32_t id) { return imaging.SaveAsPNG(id, path16(dir / "out.png")); }},
      {"SaveAsTIFF", [&](int32_t id) { return imaging.SaveAsTIFF(id, path16(dir / "out.tif"), 5); }},
      {"SaveAsJPEG_2", [&](int32_t id) { return imaging.SaveAsJPEG_2(id, path16(dir / "out.jpg"), 80); }},
      {"ConvertTo1Bpp", [&](int32_t id) { return imaging.ConvertTo1Bpp(id); }},
      {"Rotate", [&](int32_t id) { return imaging.Rotate(id, 1); }},
      {"AutoDeskew", [&](int32_t id) { return imaging.AutoDeskew(id); }},
      {"CreateClonedGdPictureImageArea",
       [&](int32_t id) { return created(imaging.CreateClonedGdPictureImageArea(id, 0, 0, 10, 10)); }},
      {"CreateThumbnailHQ", [&](int32_t id) { return created(imaging.CreateThumbnailHQ(id, 16, 16)); }},
      {"GetPixelArrayByte8bpp",
       [&](int32_t id) { return imaging.GetPixelArrayByte8bpp(id, samples, 0, 0, 10, 10); }},
      {"TiffSaveAsMultiPageFile_2",
       [&](int32_t id) { return imaging.TiffSaveAsMultiPageFile_2(id, path16(dir / "out.tif"), 5, 75); }},
      {"TiffSaveMultiPageToFile",
       [&](int32_t id) { return imaging.TiffSaveMultiPageToFile(id, path16(dir / "out.tif"), 5); }},
      {"TiffMergeFileList",
       [&](int32_t) { return imaging.TiffMergeFileList(path16(dir / "damaged.jpg"), path16(dir / "out.tif"), 5); }},
  };
  for (const Case& c : cases) {
    const int32_t id = load();
    // The first use of the pixels forces the deferred decode, so the error appears here and not at
    // loading.
    EXPECT_EQ(c.run(id), kStatusGenericError) << c.operation;
    // ... and stays so, rather than turning into a white page.
    EXPECT_EQ(imaging.SaveAsPNG(id, path16(dir / "out.png")), kStatusGenericError) << c.operation;
    imaging.ReleaseGdPictureImage(id);
  }
  // An output file begun with a good page refuses the damaged one.
  const int32_t good = registered({.bit_depth = 24});
  const int32_t bad = load();
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(good, path16(dir / "out.tif"), 5, 75), kStatusOk);
  // The refusal leaves the output file open. Releasing `good` below without closing it discards
  // the file, which the listing at the end confirms.
  EXPECT_EQ(imaging.TiffAddToMultiPageFile(good, bad), kStatusGenericError);
  imaging.ReleaseGdPictureImage(good);
  // The bytes passed on unchanged need no decode.
  EXPECT_EQ(imaging.SaveAsJPEG(bad, path16(dir / "same.jpg")), kStatusOk);
  // Byte for byte the damaged source, as no pixel is needed to pass it on.
  EXPECT_EQ(vx::test::read_file(dir / "same.jpg"), damaged);
  imaging.ReleaseGdPictureImage(bad);
  // The two inputs and the one copy remain; none of the failed saves left an out.png, out.tif or
  // out.jpg, nor a temporary file.
  EXPECT_EQ(run("ls -A '" + dir.path() + "'"), "damaged.jpg\npage.jpg\nsame.jpg\n");
}

// ---- multi-page TIFF ---------------------------------------------------------------

// tiffinfo's resolution lines, one per page ("300, 300 pixels/inch").
std::vector<std::string> resolutions(const std::string& path) {
  // Asks a separate program, so a mistake shared by the reader and the writer of this library
  // cannot hide itself.
  const std::string out = run("tiffinfo '" + path + "'");
  std::vector<std::string> lines;
  // "Resolution: " is 12 characters long; what follows up to the end of the line is kept, in page
  // order.
  for (size_t at = out.find("Resolution: "); at != std::string::npos; at = out.find("Resolution: ", at + 1))
    lines.push_back(out.substr(at + 12, out.find('\n', at) - at - 12));
  return lines;
}

TEST(ImageLayer, MultiPageDocumentsKeepTheirSelectedPages) {
  if (!have_program("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  vx::test::write_test_tiff(dir / "three.tif",
                            vx::test::tiff_of_pages(3, {.width = 64, .height = 40, .bit_depth = 1}, 4));
  const int32_t id = imaging.TiffCreateMultiPageFromFile(path16(dir / "three.tif"));
  ASSERT_NE(id, 0);
  EXPECT_EQ(imaging.TiffGetPageCount(id), 3);
  // Changes page 2 alone and then moves on. Page 3 must still read 300, and the 600 must survive
  // the switch and turn up in the saved file.
  ASSERT_EQ(imaging.TiffSelectPage(id, 2), kStatusOk);
  imaging.SetHorizontalResolution(id, 600);
  imaging.SetVerticalResolution(id, 600);
  ASSERT_EQ(imaging.TiffSelectPage(id, 3), kStatusOk);
  EXPECT_EQ(imaging.GetHorizontalResolution(id), 300);
  // Pages count from 1, so both 0 and one past the last page are refused.
  EXPECT_EQ(imaging.TiffSelectPage(id, 4), kStatusInvalidParameter);
  EXPECT_EQ(imaging.TiffSelectPage(id, 0), kStatusInvalidParameter);
  // Passes the compression of the loaded page straight back, here Group 4 from the fixture.
  ASSERT_EQ(imaging.TiffSaveMultiPageToFile(id, path16(dir / "saved.tif"), imaging.GetTiffCompression(id)), kStatusOk);
  EXPECT_EQ(resolutions(dir / "saved.tif"),
            (std::vector<std::string>{"300, 300 pixels/inch", "600, 600 pixels/inch", "300, 300 pixels/inch"}));
  // Every page keeps its pixels.
  const int32_t saved = imaging.TiffCreateMultiPageFromFile(path16(dir / "saved.tif"));
  // Both documents are moved to the same page first, because image_of gives the page that is
  // selected at that moment.
  for (int32_t page = 1; page <= 3; ++page) {
    imaging.TiffSelectPage(saved, page);
    imaging.TiffSelectPage(id, page);
    EXPECT_TRUE(vx::test::same_pixels(*image_of(id), *image_of(saved))) << "page " << page;
  }
  imaging.ReleaseGdPictureImage(id);
  imaging.ReleaseGdPictureImage(saved);
}

TEST(ImageLayer, OutputFilesAndMerges) {
  if (!have_program("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  const int32_t first = registered({.bit_depth = 1, .seed = 1});
  const int32_t second = registered({.bit_depth = 24, .seed = 2});
  const int32_t third = registered({.bit_depth = 8, .seed = 3});
  const std::u16string target = path16(dir / "out.tif");
  // From here on the id `first` stands for the open output file as well as for the image. Its own
  // picture is the first page, and the calls that add or close take this id.
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(first, target, 65536, 90), kStatusOk);
  ASSERT_EQ(imaging.TiffAddToMultiPageFile(first, second), kStatusOk);
  // Gives this page its own compression, 8 for Deflate, while the page before it follows the
  // automatic choice. That is why three different schemes are expected below.
  ASSERT_EQ(imaging.TiffAddToMultiPageFile_3(first, third, 8, 90), kStatusOk);
  EXPECT_FALSE(std::ifstream(dir / "out.tif").good()) << "written only when closed";
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(first), kStatusOk);
  // Closing ends the output file, so a second close finds nothing open and is refused.
  EXPECT_EQ(imaging.TiffCloseMultiPageFile(first), kStatusInvalidParameter);
  const std::string info = run("tiffinfo '" + dir / "out.tif" + "'");
  EXPECT_EQ(resolutions(dir / "out.tif").size(), 3u) << info;
  for (const char* scheme : {"CCITT Group 4", "LZW", "AdobeDeflate"})
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + scheme), std::string::npos) << scheme;
  // Group 4 for the colour page of an output file begun so.
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(first, path16(dir / "g4.tif"), 4, 90), kStatusOk);
  // The compression chosen at the start applies to added pages, and a 24-bit page cannot be stored
  // as Group 4.
  EXPECT_EQ(imaging.TiffAddToMultiPageFile(first, second), kStatusUnsupportedPixelFormat);
  // Released unclosed, an output file writes nothing.
  imaging.ReleaseGdPictureImage(first);
  EXPECT_FALSE(std::ifstream(dir / "g4.tif").good());
  // A folder that does not exist is reported when the file is begun, not first when it is closed.
  EXPECT_EQ(imaging.TiffSaveAsMultiPageFile_2(second, path16(dir / "none/x.tif"), 5, 90), kStatusCannotCreateFile);

  // A merge: the three-page file, a PNG and the file again.
  vx::test::write_test_image(dir / "page.png", {.bit_depth = 24}, FileKind::png);
  // The names are separated by commas. The file of three pages counts twice and the PNG once,
  // which gives 3 + 1 + 3 = 7 pages.
  const std::string list = dir / "out.tif" + "," + dir / "page.png" + "," + dir / "out.tif";
  ASSERT_EQ(imaging.TiffMergeFileList(path16(list), path16(dir / "merged.tif"), 65536), kStatusOk);
  EXPECT_EQ(resolutions(dir / "merged.tif").size(), 7u);
  EXPECT_EQ(imaging.TiffMergeFileList(path16(dir / "missing.tif"), path16(dir / "m2.tif"), 65536), kStatusFileNotFound);
  imaging.ReleaseGdPictureImage(second);
  imaging.ReleaseGdPictureImage(third);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's allocator counts what is allocated (its header is not
// always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the allocator holds for the program now.
uint64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Under a sanitizer its own allocator serves the program, so the figures of the C library would
  // not count these allocations.
  return __sanitizer_get_current_allocated_bytes();
#else
  // glibc gives large blocks their own mapping and counts them in hblkhd, not in uordblks. Page
  // buffers of 3 MB can be such blocks, so both numbers are needed.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

TEST(ImageLayer, OutputFilesGoToDiskPageByPage) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // Uncompressed colour pages of 3 MB each.
  constexpr int32_t kPages = 24;
  // 1000 x 1000 pixels of 3 bytes, 3,000,000 in all. Without compression a page takes at least
  // this much in the file too.
  constexpr uint64_t kPageBytes = 1000 * 1000 * 3;
  const int32_t first = registered({.width = 1000, .height = 1000, .bit_depth = 24, .seed = 1});
  const int32_t page = registered({.width = 1000, .height = 1000, .bit_depth = 24, .seed = 2});
  const std::string target = dir / "out.tif";
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(first, path16(target), 1, 75), kStatusOk);
  // Taken after both images exist and the file has been begun, so the growth measured is that of
  // the added pages.
  const uint64_t start = heap_in_use();
  uint64_t peak = start;
  // Starts at 2 because the first page is already in the file, so 23 pages are added. Held in
  // memory they would take 69 MB, far above the 9 MB allowed below.
  for (int32_t added = 2; added <= kPages; ++added) {
    ASSERT_EQ(imaging.TiffAddToMultiPageFile(first, page), kStatusOk);
    peak = std::max(peak, heap_in_use());
  }
  // The pages are in a temporary file beside the target, not in memory.
  EXPECT_LT(peak - start, 3 * kPageBytes) << "grew " << (peak - start) / 1000000 << " MB over " << kPages << " pages";
  uint64_t on_disk = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Nothing but the temporary file may be in the folder at this point; its name starts with a
    // dot and carries the name of the target.
    EXPECT_NE(entry.path().filename().string().find(".out.tif.vxtmp-"), std::string::npos) << entry.path();
    on_disk += entry.file_size();
  }
  // At least 23 of the 24 pages, 69,000,000 bytes, must be on disk before the file is closed.
  EXPECT_GE(on_disk, (kPages - 1) * kPageBytes);
  EXPECT_FALSE(std::filesystem::exists(target)) << "renamed into place when closed";
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(first), kStatusOk);
  // Closing leaves the target alone in the folder, with the temporary name gone.
  EXPECT_EQ(run("ls -A '" + dir.path() + "'"), "out.tif\n");
  const int32_t written = imaging.TiffCreateMultiPageFromFile(path16(target));
  EXPECT_EQ(imaging.TiffGetPageCount(written), kPages);
  // The last page is the one compared, as it was added after all the others had been written out.
  imaging.TiffSelectPage(written, kPages);
  EXPECT_TRUE(vx::test::same_pixels(*image_of(written), *image_of(page)));
  imaging.ReleaseGdPictureImage(written);
  // Released unclosed, an output file leaves no temporary file behind.
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(page, path16(dir / "dropped.tif"), 1, 75), kStatusOk);
  imaging.ReleaseGdPictureImage(page);
  imaging.ReleaseGdPictureImage(first);
  EXPECT_EQ(run("ls -A '" + dir.path() + "'"), "out.tif\n");
}

TEST(ImageLayer, DirectoryCapOfMultiPageFiles) {
  vx::test::TempDir dir;
  // The limits hold for the whole process and reach beyond this test, so the saver has to stand
  // before they are changed.
  vx::test::ProcessSettingsSaver saver;
  vx::test::write_test_tiff(dir / "five.tif", vx::test::tiff_of_pages(5, {.width = 8, .height = 8, .bit_depth = 1}, 1));
  ImageLimits limits;
  // One less than the five pages in the file.
  limits.max_tiff_directories = 4;
  image_limits_setting().set(limits);
  GdPictureImaging imaging;
  EXPECT_EQ(imaging.TiffCreateMultiPageFromFile(path16(dir / "five.tif")), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusMaxPagesReached);
  // Loading as a plain image is refused too, although a single page would do: the cap applies to
  // the file and does not cut it down to four pages.
  EXPECT_EQ(imaging.CreateGdPictureImageFromFile(path16(dir / "five.tif")), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusMaxPagesReached);
}

}  // namespace
