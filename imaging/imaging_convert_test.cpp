// TvxImaging's format conversions: the width and height rules, the page
// treatment, the save table by kind, the pages of ConvertAllPages with
// their free names, cut-outs, resampling and the resizing of a held image,
// the source deletion (never of a target written over its source), and
// the script binding.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/math_error.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"

namespace {

using vx::image::FileKind;
using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// Checks the conversions from outside: a test writes a source into its own temporary folder, runs
// the call through a short wrapper, then reads the target back and compares size, depth,
// resolution or pixels. The wrappers fill the long argument lists from ConvertArgs, so a test sets
// just the values it is about. Where a size is not enough, the expected result comes from a second
// route, such as a direct rendering or the reader's own status text. Failure cases also check what
// was left on disk and in the list of files.
std::u16string cv_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// The arguments of Convert and ConvertAllPages after the paths, with the
// values the recognition preparation passes.
struct ConvertArgs {
  bool delete_source = false;
  // -1 derives the compression from the bit depth of the image.
  int32_t tiff_compression = -1;
  int32_t jpeg_quality = 90;
  int32_t pdf_dpi = 72;
  bool to_1bpp = false;
  bool edge_enhance = false;
  // Caps of 0 or less are off.
  int32_t max_width = -1;
  int32_t max_height = -1;
  bool smooth_1bpp = false;
  int32_t png_compression = 6;
  // 0 matches no depth conversion, so the page keeps its depth.
  int32_t bit_depth = 0;
  // Values of 0 or less keep the resolution of the source.
  int32_t dpi = -1;
  TvxBinarizationMode mode = vxBM_Default;
};

// max_height is not passed on, as Convert has no cap for the height; only convert_all uses it.
bool convert(const std::string& source, const std::string& target, const ConvertArgs& a = {}) {
  return TvxImaging::Convert(cv_path(source), cv_path(target), a.delete_source, a.tiff_compression, a.jpeg_quality,
                             a.pdf_dpi, a.to_1bpp, a.edge_enhance, a.max_width, a.smooth_1bpp, a.png_compression,
                             a.bit_depth, a.dpi, a.mode);
}

bool convert_all(const std::string& source, const std::string& target, TStringList& files,
                 const ConvertArgs& a = {}) {
  return TvxImaging::ConvertAllPages(cv_path(source), cv_path(target), files, a.delete_source, a.tiff_compression,
                                     a.jpeg_quality, a.pdf_dpi, a.to_1bpp, a.edge_enhance, a.max_width, a.max_height,
                                     a.smooth_1bpp, a.png_compression, a.bit_depth, a.dpi, a.mode);
}

// JPEG quality 90, 72 dpi for PDFs and PNG level 6 are fixed here, matching the defaults of
// ConvertArgs.
bool crop(const std::string& source, const std::string& target, TRect zone, bool delete_source = false,
          bool to_1bpp = false, int32_t tiff_compression = -1) {
  return TvxImaging::ConvertAndCrop(cv_path(source), cv_path(target), zone, delete_source, tiff_compression, 90, 72,
                                    to_1bpp, false, 6, vxBM_Default);
}

std::unique_ptr<Image> load_converted(const std::string& path) {
  std::unique_ptr<Image> image;
  // EXPECT and not ASSERT, because ASSERT leaves through a plain return, which a function with a
  // result cannot use.
  EXPECT_EQ(vx::image::read_image_file(path, image), 0u) << path;
  return image;
}

// Only size and resolution are set; the remaining fields keep the defaults of the fixture, and
// tests that need 1 bit or another seed change them afterwards.
vx::test::TestImageSpec colour_spec(int32_t width, int32_t height, double dpi) {
  vx::test::TestImageSpec spec;
  spec.width = width;
  spec.height = height;
  spec.xres = spec.yres = dpi;
  return spec;
}

// The compression scheme line of tiffinfo for the file.
std::string tiff_scheme(const std::string& path) {
  std::string output;
  vx::test::run_program({"tiffinfo", path}, output);
  const size_t at = output.find("Compression Scheme: ");
  // The label is 20 characters long, so for "Compression Scheme: LZW" the text from there to the
  // line end is "LZW". Without the label the whole output is returned and shows up in the failed
  // comparison.
  return at == std::string::npos ? output : output.substr(at + 20, output.find('\n', at) - at - 20);
}

// A PDF of `pages` A4 pages, each with its own lines.
void write_pages_pdf(const std::string& path, int32_t pages) {
  vx::test::TextPdfSpec spec;
  for (int32_t p = 1; p <= pages; ++p) {
    vx::test::TextPdfPage page;
    // Page 1 gets 3 lines, page 2 gets 6 and page 3 gets 9, so renderings of different pages
    // cannot be mistaken for one another.
    for (int32_t l = 0; l < p * 3; ++l) page.lines.push_back(u"Page " + vx::utf8_to_utf16(std::to_string(p)));
    spec.pages.push_back(page);
  }
  vx::test::write_text_pdf(path, spec);
}

class ConvertTest : public ::testing::Test {
 protected:
  // A new folder for each test, since the fixture is built anew each time; files of one test
  // cannot take names in another.
  vx::test::TempDir dir_;
};

TEST_F(ConvertTest, TheWidthRuleScalesToTheResolutionAndCapsTheWidth) {
  struct Case {
    int32_t width;
    int32_t dpi;
    int32_t max_width;
    int32_t expected_width;
    double expected_dpi;
  };
  // The sources are all 40 pixels high at 100 dpi, so the scaling factor is simply dpi / 100.
  const Case cases[] = {
      {1000, 300, 2000, 2000, 300},  // scaled to 3000, capped
      {1000, 300, 0, 3000, 300},     // no cap
      {1000, -1, 800, 800, 100},     // kept resolution, capped
      {600, -1, 800, 600, 100},      // narrower than the cap: untouched
      {1000, 100, 0, 1000, 100},     // the resolution asked already
      {1000, 50, 0, 500, 50},        // shrunk
  };
  for (const Case& c : cases) {
    // The same two names serve all the cases, so each conversion overwrites the target of the one
    // before.
    const std::string source = dir_ / "source.png", target = dir_ / "target.png";
    vx::test::write_test_image(source, colour_spec(c.width, 40, 100), FileKind::png);
    ConvertArgs args;
    args.dpi = c.dpi;
    args.max_width = c.max_width;
    ASSERT_TRUE(convert(source, target, args)) << c.width << " " << c.dpi << " " << c.max_width;
    const auto result = load_converted(target);
    EXPECT_EQ(result->width(), c.expected_width) << c.width << " " << c.dpi << " " << c.max_width;
    // The height has no rule of its own and must follow the width: 1000 to 2000 turns 40 into 80,
    // and 1000 to 800 turns it into 32.
    EXPECT_EQ(result->height(), 40 * c.expected_width / c.width);
    EXPECT_NEAR(result->xres(), c.expected_dpi, 0.05);  // PNG keeps pixels per metre
    EXPECT_NEAR(result->yres(), c.expected_dpi, 0.05);
  }
}

TEST_F(ConvertTest, BinarisingComesFirstSoThatEdgeEnhancementLeavesABinarisedPage) {
  const std::string source = dir_ / "colour.png";
  vx::test::write_test_image(source, colour_spec(200, 120, 150), FileKind::png);
  ConvertArgs binarise;
  binarise.to_1bpp = true;
  // Copied from binarise, so the two runs differ in the edge enhancement alone.
  ConvertArgs both = binarise;
  both.edge_enhance = true;
  ConvertArgs enhance;
  enhance.edge_enhance = true;
  ASSERT_TRUE(convert(source, dir_ / "binarised.tif", binarise));
  ASSERT_TRUE(convert(source, dir_ / "both.tif", both));
  ASSERT_TRUE(convert(source, dir_ / "enhanced.png", enhance));
  const auto binarised = load_converted(dir_ / "binarised.tif"), with_both = load_converted(dir_ / "both.tif");
  EXPECT_EQ(with_both->bit_depth(), 1);
  // Equal pixels show that the enhancement was skipped. Had it run before the binarising, the
  // threshold would have worked on different values.
  EXPECT_TRUE(vx::test::same_pixels(*binarised, *with_both));
  // Without binarising the enhancement does change the page.
  EXPECT_FALSE(vx::test::same_pixels(*load_converted(source), *load_converted(dir_ / "enhanced.png")));
}

TEST_F(ConvertTest, APdfSourceGivesItsFirstPageRenderedAtTheResolutionAsked) {
  const std::string source = dir_ / "three.pdf";
  write_pages_pdf(source, 3);
  ConvertArgs args;
  // Differs from the default of 72, so a rendering that ignored the argument would have another
  // size.
  args.pdf_dpi = 50;
  ASSERT_TRUE(convert(source, dir_ / "first.png", args));
  // The reference pages are rendered directly with the SDK, at the same 50 dpi and with form
  // fields, as load_source_page does it.
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(cv_path(source), false), 0u);
  GdPictureImaging imaging;
  std::vector<std::shared_ptr<Image>> rendered;
  for (int32_t page = 1; page <= 2; ++page) {
    pdf.SelectPage(page);
    const int32_t id = pdf.RenderPageToGdPictureImage(50, true);
    // The shared pointer keeps the pixels alive after the id is released on the next line.
    rendered.push_back(ImageRegistry::instance().find(id));
    imaging.ReleaseGdPictureImage(id);
  }
  pdf.CloseDocument();
  const auto first = load_converted(dir_ / "first.png");
  EXPECT_TRUE(vx::test::same_pixels(*first, *rendered[0]));
  // The second page is compared too, since a match with the first alone would not show that the
  // pages differ.
  EXPECT_FALSE(vx::test::same_pixels(*first, *rendered[1]));
  EXPECT_NEAR(first->xres(), 50, 0.05);
}

TEST_F(ConvertTest, TargetsOfAnotherKindRaiseAndMissingSourcesGiveFalse) {
  const std::string source = dir_ / "source.png";
  vx::test::write_test_image(source, colour_spec(40, 30, 100), FileKind::png);
  // PDF is accepted as a source but has no branch in the save table, and a name without an
  // extension matches none either.
  for (const std::string name : {"out.pdf", "out.docx", "noextension"}) {
    const std::string target = dir_ / name;
    try {
      convert(source, target);
      ADD_FAILURE() << name << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"unsupported target file type (" + cv_path(target) + u")");
    }
    // The kind is refused before any writer is called, so no empty file is left.
    EXPECT_FALSE(std::filesystem::exists(target)) << name;
  }
  ConvertArgs deleting;
  deleting.delete_source = true;
  // The exception leaves Convert before its deletion step, so the source survives although its
  // deletion was asked.
  EXPECT_THROW(convert(source, dir_ / "out.pdf", deleting), Exception);
  EXPECT_TRUE(std::filesystem::exists(source));
  EXPECT_FALSE(convert(dir_ / "missing.png", dir_ / "new/out.png"));
  // The missing source is noticed before the target's folder would be created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new"));
  TStringList files;
  EXPECT_FALSE(convert_all(dir_ / "missing.pdf", dir_ / "new/out.png", files));
  EXPECT_EQ(files.Count(), 0);
  EXPECT_FALSE(crop(dir_ / "missing.png", dir_ / "out.png", {0, 0, 5, 5}));
  // A source that is no image raises the reader's status.
  vx::test::write_bytes_file(dir_ / "broken.png", "not a png at all");
  // The name says PNG, so the file gets as far as the reader and fails there by its content.
  EXPECT_THROW(convert(dir_ / "broken.png", dir_ / "out.png"), Exception);
}

TEST_F(ConvertTest, ASourceThatDoesNotLoadRaisesTheStatusOfItsLoad) {
  // An empty file names the reader's own status, not the generic one a
  // status read before the load would give.
  vx::test::write_bytes_file(dir_ / "empty.png", "");
  vx::test::write_bytes_file(dir_ / "empty.tif", "");
  GdPictureImaging probe;
  EXPECT_EQ(probe.CreateGdPictureImageFromFile(cv_path(dir_ / "empty.tif")), 0);
  // The expected text is taken from the reader itself and not written out, so the test follows the
  // reader's wording.
  const std::u16string tiff_message = TvxImaging::GetGdPictureErrorMessage(probe.GetStat());
  // Status 1 is what checked_id falls back on. If the two texts were equal, the comparison below
  // could not tell the real status from the fallback.
  EXPECT_NE(tiff_message, TvxImaging::GetGdPictureErrorMessage(1));
  struct Case {
    const char* call;
    // The calls take different arguments, so each is wrapped as a function without any and run by
    // the same loop.
    std::function<void()> run;
    std::u16string expected;
  };
  TStringList files;
  const std::string png = dir_ / "empty.png", tif = dir_ / "empty.tif", target = dir_ / "out.png";
  const Case cases[] = {
      {"Convert", [&] { convert(png, target); }, u"unknown image format"},
      {"ConvertAllPages", [&] { convert_all(png, target, files); }, u"unknown image format"},
      {"ConvertAllPages of a TIFF", [&] { convert_all(tif, target, files); }, tiff_message},
      {"ConvertAndCrop", [&] { crop(png, target, {0, 0, 5, 5}); }, u"unknown image format"},
      {"ResampleImage",
       [&] {
         TvxImaging::ResampleImage(cv_path(png), cv_path(target), false, 0, 0, false, false, false, 90, false);
       },
       u"unknown image format"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.call << ": no exception";
    } catch (const Exception& e) {
      // Compared as UTF-8 so that a mismatch prints as readable text.
      EXPECT_EQ(vx::utf16_to_utf8(e.Message()), vx::utf16_to_utf8(c.expected)) << c.call;
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << c.call;
  }
  // A page joins the list only after its file was saved, so loads that fail add nothing.
  EXPECT_EQ(files.Count(), 0);
}

TEST_F(ConvertTest, DeleteSourceRemovesTheSourceOnlyAfterTheTargetWasWritten) {
  const std::string source = dir_ / "source.png";
  vx::test::write_test_image(source, colour_spec(40, 30, 100), FileKind::png);
  ConvertArgs deleting;
  deleting.delete_source = true;
  // Neither folder exists yet; Convert has to make both before it saves.
  ASSERT_TRUE(convert(source, dir_ / "sub/folder/out.jpg", deleting));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sub/folder/out.jpg"));
  EXPECT_FALSE(std::filesystem::exists(source));
  // Written over itself, the file is the result and is not deleted.
  vx::test::write_test_image(source, colour_spec(40, 30, 100), FileKind::png);
  // The cap changes the 40-pixel file to 20, so the check below can tell the rewritten file from
  // the untouched source.
  deleting.max_width = 20;
  // Source and target are the same file here, so the deletion has to be skipped although it was
  // asked.
  ASSERT_TRUE(convert(source, source, deleting));
  ASSERT_TRUE(std::filesystem::exists(source));
  EXPECT_EQ(load_converted(source)->width(), 20);
}

TEST_F(ConvertTest, PageTreatmentSoftensOneBitPagesAndReducesDepths) {
  vx::test::TestImageSpec bilevel = colour_spec(120, 80, 200);
  // Already 1 bit in the source, so the softening applies without any binarising first.
  bilevel.bit_depth = 1;
  const std::string bilevel_source = dir_ / "bilevel.tif", colour_source = dir_ / "colour.png";
  vx::test::write_test_image(bilevel_source, bilevel, FileKind::tiff);
  vx::test::write_test_image(colour_source, colour_spec(120, 80, 200), FileKind::png);

  ConvertArgs smooth;
  smooth.smooth_1bpp = true;
  ASSERT_TRUE(convert(bilevel_source, dir_ / "smooth.png", smooth));
  const auto softened = load_converted(dir_ / "smooth.png");
  EXPECT_EQ(softened->bit_depth(), 8);
  // A 1-bit page holds only black and white; values strictly between 20 and 235 are greys that the
  // softening made at the edges.
  EXPECT_GT(vx::test::count_pixels(*softened, 0, 0, 120, 80,
                                   [](uint8_t r, uint8_t, uint8_t) { return r > 20 && r < 235; }),
            0);

  ConvertArgs eight;
  eight.bit_depth = 8;
  ASSERT_TRUE(convert(colour_source, dir_ / "eight.png", eight));
  const auto indexed = load_converted(dir_ / "eight.png");
  ASSERT_EQ(indexed->bit_depth(), 8);
  // A palette shows that the page was quantised to colours and not turned into 8-bit grey.
  ASSERT_NE(pixGetColormap(indexed->pix()), nullptr);
  EXPECT_LE(pixcmapGetCount(pixGetColormap(indexed->pix())), 256);

  ConvertArgs sixteen;
  sixteen.bit_depth = 16;
  ASSERT_TRUE(convert(colour_source, dir_ / "sixteen.bmp", sixteen));
  const std::string bmp = vx::test::read_file(dir_ / "sixteen.bmp");
  // 54 bytes are the file header of 14 and the info header of 40; a BMP must be longer than that
  // to hold pixels.
  ASSERT_GT(bmp.size(), 54u);
  // Offset 28 holds the low byte of the bits per pixel in the info header.
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 16);
  const auto five_bit = load_converted(dir_ / "sixteen.bmp");
  // With 5 bits for each channel the read values are steps of 8, up to 31 * 8 = 248, so no channel
  // may leave a remainder.
  EXPECT_EQ(vx::test::count_pixels(*five_bit, 0, 0, 120, 80,
                                   [](uint8_t r, uint8_t g, uint8_t b) { return r % 8 || g % 8 || b % 8; }),
            0);
  // A depth at or below the one asked is left alone.
  ConvertArgs twenty_four;
  twenty_four.bit_depth = 24;
  // The page has 1 bit, which is not above 24, so no conversion is chosen.
  ASSERT_TRUE(convert(bilevel_source, dir_ / "still1.tif", twenty_four));
  EXPECT_EQ(load_converted(dir_ / "still1.tif")->bit_depth(), 1);
}

TEST_F(ConvertTest, TheSaveTableWritesEachKind) {
  const std::string source = dir_ / "colour.png";
  vx::test::write_test_image(source, colour_spec(160, 100, 150), FileKind::png);
  const auto original = load_converted(source);
  // tiffinfo is an outside program; without it only these compression checks are left out and the
  // rest of the test still runs.
  if (vx::test::have_program("tiffinfo")) {
    ConvertArgs binarise;
    binarise.to_1bpp = true;
    // The compression stays at -1 in this and the next call, so the saved depth decides: 1 bit
    // gives CCITT Group 4, colour gives LZW.
    ASSERT_TRUE(convert(source, dir_ / "g4.tif", binarise));
    ASSERT_TRUE(convert(source, dir_ / "lzw.tif"));
    EXPECT_EQ(tiff_scheme(dir_ / "g4.tif"), "CCITT Group 4");
    EXPECT_EQ(tiff_scheme(dir_ / "lzw.tif"), "LZW");
    ConvertArgs deflate;
    // An explicit code goes past the choice by depth, so the colour page is no longer LZW.
    deflate.tiff_compression = 8;
    ASSERT_TRUE(convert(source, dir_ / "deflate.tif", deflate));
    EXPECT_NE(tiff_scheme(dir_ / "deflate.tif").find("Deflate"), std::string::npos);
  }
  ConvertArgs level1, level9;
  level1.png_compression = 1;
  level9.png_compression = 9;
  ASSERT_TRUE(convert(source, dir_ / "level1.png", level1));
  ASSERT_TRUE(convert(source, dir_ / "level9.png", level9));
  // Not strictly smaller, because on so small an image both levels may reach the same size.
  EXPECT_LE(std::filesystem::file_size(dir_ / "level9.png"), std::filesystem::file_size(dir_ / "level1.png"));
  ASSERT_TRUE(convert(source, dir_ / "lossless.jp2"));
  EXPECT_TRUE(vx::test::same_pixels(*original, *load_converted(dir_ / "lossless.jp2")));
  // Only the size is compared, since some of these formats do not keep the colours: GIF has a
  // palette, JBIG2 is black and white, and JPEG is lossy.
  for (const std::string name : {"out.gif", "out.tga", "out.jb2", "out.jpeg", "out.bmp"}) {
    ASSERT_TRUE(convert(source, dir_ / name)) << name;
    const auto back = load_converted(dir_ / name);
    EXPECT_EQ(back->width(), 160) << name;
    EXPECT_EQ(back->height(), 100) << name;
  }
}

TEST_F(ConvertTest, AllPagesOfAPdfGoToNumberedFreeNamesAppendedToTheList) {
  const std::string source = dir_ / "doc.pdf";
  write_pages_pdf(source, 3);
  TStringList files;
  // An entry from before the call shows that pages are appended and the list is not cleared.
  files.Add(u"already there");
  ConvertArgs args;
  args.pdf_dpi = 40;
  // The registry may hold one more image than now: one page at a time.
  vx::image::ImageLimits limits = vx::image::image_limits();
  limits.max_live_images = static_cast<uint32_t>(ImageRegistry::instance().live_images()) + 1;
  {
    // The lowered limit holds for this block only; later images in the test work under the old one
    // again.
    const vx::ProcessSetting<vx::image::ImageLimits>::Scoped one_page(vx::image::image_limits_setting(), limits);
    ASSERT_TRUE(convert_all(source, dir_ / "out/doc.png", files, args));
  }
  // The earlier entry and three pages, so files[page] is the file of that page.
  ASSERT_EQ(files.Count(), 4);
  EXPECT_EQ(files[0], u"already there");
  for (int32_t page = 1; page <= 3; ++page) {
    const std::string expected = dir_ / ("out/doc-0000" + std::to_string(page) + ".png");
    EXPECT_EQ(files[page], cv_path(expected));
    EXPECT_TRUE(std::filesystem::exists(expected)) << expected;
  }
  // The target name serves only as a pattern for the numbered names and is not itself written.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/doc.png"));
  // A name that is taken gets "-2".
  TStringList again;
  ASSERT_TRUE(convert_all(source, dir_ / "out/doc.png", again, args));
  ASSERT_EQ(again.Count(), 3);
  EXPECT_EQ(again[0], cv_path(dir_ / "out/doc-00001-2.png"));
  EXPECT_EQ(again[2], cv_path(dir_ / "out/doc-00003-2.png"));
}

TEST_F(ConvertTest, AllPagesApplyTheHeightCapAfterTheWidthRule) {
  // At 400 x 1000 and 100 dpi the height is 2.5 times the width, so the two caps can be told apart
  // by the results.
  const std::string source = dir_ / "tall.png";
  vx::test::write_test_image(source, colour_spec(400, 1000, 100), FileKind::png);
  struct Case {
    int32_t dpi, max_width, max_height;
    int32_t width, height;
  };
  const Case cases[] = {
      {-1, 0, 500, 200, 500},   // the height alone
      {200, 0, 1000, 400, 1000},  // widened to 800 x 2000 by the resolution, then capped
      {-1, 200, 800, 200, 500},   // the width cap already brought it under the height cap
  };
  for (const Case& c : cases) {
    TStringList files;
    ConvertArgs args;
    args.dpi = c.dpi;
    args.max_width = c.max_width;
    args.max_height = c.max_height;
    // Height cap and dpi go into the name, which keeps the files of the three cases apart.
    const std::string target = dir_ / ("cap" + std::to_string(c.max_height) + "-" + std::to_string(c.dpi) + ".png");
    ASSERT_TRUE(convert_all(source, target, files, args));
    ASSERT_EQ(files.Count(), 1);
    const auto page = load_converted(vx::utf16_to_utf8(files[0]));
    EXPECT_EQ(page->width(), c.width) << c.dpi << " " << c.max_height;
    EXPECT_EQ(page->height(), c.height) << c.dpi << " " << c.max_height;
  }
}

TEST_F(ConvertTest, AllPagesOfATiffAndTheSinglePageOfAnImage) {
  vx::test::TestTiffFile tiff;
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    vx::test::TestTiffPage page;
    page.image = colour_spec(60, 40, 100);
    page.image.seed = seed;
    // TIFF compression 5 is LZW.
    page.compression = 5;
    tiff.pages.push_back(page);
  }
  vx::test::write_test_tiff(dir_ / "two.tif", tiff);
  TStringList files;
  ConvertArgs deleting;
  deleting.delete_source = true;
  ASSERT_TRUE(convert_all(dir_ / "two.tif", dir_ / "page.jpg", files, deleting));
  ASSERT_EQ(files.Count(), 2);
  // The number is the page within the TIFF, padded to five digits, and the extension comes from
  // the target.
  EXPECT_EQ(files[1], cv_path(dir_ / "page-00002.jpg"));
  // The source goes once, after both pages were written.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "two.tif"));
  vx::test::write_test_image(dir_ / "one.png", colour_spec(60, 40, 100), FileKind::png);
  TStringList single;
  ASSERT_TRUE(convert_all(dir_ / "one.png", dir_ / "single.bmp", single));
  ASSERT_EQ(single.Count(), 1);
  // A source with a single page is numbered as well, so callers must take the name from the list
  // and not from the target they passed.
  EXPECT_EQ(single[0], cv_path(dir_ / "single-00001.bmp"));
}

TEST_F(ConvertTest, CropWritesTheZoneOrGivesFalseForAZoneTheImageRefuses) {
  const std::string source = dir_ / "page.png";
  vx::test::write_test_image(source, colour_spec(200, 100, 150), FileKind::png);
  // Right and bottom are exclusive: 120 - 20 = 100 wide and 60 - 10 = 50 high.
  ASSERT_TRUE(crop(source, dir_ / "zone.png", {20, 10, 120, 60}));
  const auto zone = load_converted(dir_ / "zone.png");
  EXPECT_EQ(zone->width(), 100);
  EXPECT_EQ(zone->height(), 50);
  // In order: no width, a right edge beyond the 200 pixels, a negative left edge, a right edge
  // left of the left one, and a width of 4294967295 that does not fit 32 bits.
  const TRect refused[] = {{20, 10, 20, 60}, {150, 10, 250, 60}, {-5, 0, 10, 10}, {50, 50, 40, 60},
                           {INT32_MIN, 0, INT32_MAX, 10}};
  for (const TRect& r : refused) {
    // Deletion is asked in each call, so the source still being there shows that a refused zone
    // returns before that step.
    EXPECT_FALSE(crop(source, dir_ / "refused.png", r, true)) << r.Left << "," << r.Top << "," << r.Right;
    EXPECT_TRUE(std::filesystem::exists(source));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "refused.png"));
  }
  // No folder is made for the target.
  EXPECT_THROW(crop(source, dir_ / "missing/zone.png", {0, 0, 10, 10}), Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
  if (vx::test::have_program("tiffinfo")) {
    // Binarised, the cut-out is 1 bit but takes the compression of the
    // colour page it came from.
    ASSERT_TRUE(crop(source, dir_ / "zone.tif", {0, 0, 100, 100}, false, true));
    EXPECT_EQ(load_converted(dir_ / "zone.tif")->bit_depth(), 1);
    EXPECT_EQ(tiff_scheme(dir_ / "zone.tif"), "LZW");
  }
  // The zone covers the whole page, its largest allowed size, and this successful call does delete
  // the source.
  ASSERT_TRUE(crop(source, dir_ / "last.png", {0, 0, 200, 100}, true));
  EXPECT_FALSE(std::filesystem::exists(source));
}

TEST_F(ConvertTest, ResampleKeepsTheWidthBetweenItsLimitsAndSmoothingWins) {
  struct Case {
    int32_t width;
    int32_t expected;
  };
  // With a maximum of 800 and a minimum of 1000, 1200 exceeds the maximum and shrinks to 800,
  // while 500 is below the minimum and grows to 1000.
  for (const Case c : {Case{1200, 800}, Case{500, 1000}}) {
    const std::string source = dir_ / "wide.png", target = dir_ / "resampled.png";
    vx::test::write_test_image(source, colour_spec(c.width, 30, 100), FileKind::png);
    ASSERT_TRUE(TvxImaging::ResampleImage(cv_path(source), cv_path(target), false, 800, 1000, false, false, false, 90,
                                          false));
    EXPECT_EQ(load_converted(target)->width(), c.expected) << c.width;
  }
  // The file left by the last round above, 500 pixels wide, since those calls did not delete it.
  const std::string source = dir_ / "wide.png";
  // Both width limits are 0 here, so nothing is resized and the results differ by the filters or
  // the JPEG mode alone.
  const auto resample = [&](const std::string& name, bool grey, bool sharpen, bool smooth, bool progressive) {
    return TvxImaging::ResampleImage(cv_path(source), cv_path(dir_ / name), false, 0, 0, grey, sharpen, smooth, 90,
                                     progressive);
  };
  ASSERT_TRUE(resample("smooth.png", false, false, true, false));
  ASSERT_TRUE(resample("both.png", false, true, true, false));
  ASSERT_TRUE(resample("sharp.png", false, true, false, false));
  // Asking for both gives the same pixels as smoothing alone; the next check shows that sharpening
  // would have been visible.
  EXPECT_TRUE(vx::test::same_pixels(*load_converted(dir_ / "smooth.png"), *load_converted(dir_ / "both.png")));
  EXPECT_FALSE(vx::test::same_pixels(*load_converted(dir_ / "smooth.png"), *load_converted(dir_ / "sharp.png")));
  ASSERT_TRUE(resample("grey.png", true, false, false, false));
  EXPECT_EQ(load_converted(dir_ / "grey.png")->bit_depth(), 8);
  ASSERT_TRUE(resample("progressive.jpg", false, false, false, true));
  ASSERT_TRUE(resample("baseline.jpg", false, false, false, false));
  const std::string progressive = vx::test::read_file(dir_ / "progressive.jpg");
  const std::string baseline = vx::test::read_file(dir_ / "baseline.jpg");
  // FF C2 is the frame marker of a progressive JPEG. Inside compressed data an FF byte is followed
  // by 00 or a restart marker, so the baseline file does not show the pair by chance there.
  EXPECT_NE(progressive.find("\xFF\xC2"), std::string::npos);
  EXPECT_EQ(baseline.find("\xFF\xC2"), std::string::npos);
  // Not an image by name, or missing: false, nothing written.
  vx::test::write_bytes_file(dir_ / "notes.txt", "text");
  // Deletion is asked here too; the name is refused first, so the text file must survive.
  EXPECT_FALSE(TvxImaging::ResampleImage(cv_path(dir_ / "notes.txt"), cv_path(dir_ / "notes.png"), true, 0, 0, false,
                                         false, false, 90, false));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "notes.png"));
  EXPECT_THROW(resample("out.pdf", false, false, false, false), Exception);
}

TEST(ResizeImage, ResamplesAHeldImageToTheResolutionAsked) {
  GdPictureImaging imaging;
  // The image is made by this object, while ResizeImage uses an imaging object of its own; the id
  // is what connects them.
  const int32_t id = imaging.CreateNewGdPictureImage(400, 300, 24, 0xFFFFFFFF);
  ASSERT_NE(id, 0);
  imaging.SetHorizontalResolution(id, 200);
  imaging.SetVerticalResolution(id, 200);
  // From 200 to 100 dpi halves both sides: 400 * (100 / 200) = 200 and 300 * (100 / 200) = 150.
  EXPECT_TRUE(TvxImaging::ResizeImage(id, 100));
  EXPECT_EQ(imaging.GetWidth(id), 200);
  EXPECT_EQ(imaging.GetHeight(id), 150);
  EXPECT_EQ(imaging.GetHorizontalResolution(id), 100);
  EXPECT_EQ(imaging.GetVerticalResolution(id), 100);
  EXPECT_NE(ImageRegistry::instance().find(id), nullptr);  // still the caller's
  imaging.ReleaseGdPictureImage(id);
  // An id of 0 gives false before any resolution is read, so it does not end in the division
  // error.
  EXPECT_FALSE(TvxImaging::ResizeImage(0, 100));
  // An image whose resolution is 0 (only a reader could make one).
  vx::image::PageState page;
  // The page is built by hand and added to the registry directly, which stores the resolution of 0
  // as given.
  page.pix.reset(pixCreate(10, 10, 8));
  page.format = vx::image::kFormat8bppIndexed;
  page.xres = 0;
  page.yres = 0;
  int32_t zero = 0;
  ASSERT_EQ(ImageRegistry::instance().add(std::make_shared<Image>(std::move(page)), zero), 0u);
  EXPECT_THROW(TvxImaging::ResizeImage(zero, 100), EZeroDivide);
  // The throw leaves the image registered, so it is released here like any held image.
  imaging.ReleaseGdPictureImage(zero);
}

TEST_F(ConvertTest, AResolutionThatRoundsToZeroRaisesTheDivisionErrorOfTheWidthRule) {
  vx::test::TestTiffFile tiff;
  vx::test::TestTiffPage page;
  // 0.3 dpi rounds to 0, which differs from the 300 asked and so reaches the division.
  page.image = colour_spec(40, 20, 0.3);
  tiff.pages.push_back(page);
  vx::test::write_test_tiff(dir_ / "tiny.tif", tiff);
  ConvertArgs args;
  args.dpi = 300;
  EXPECT_THROW(convert(dir_ / "tiny.tif", dir_ / "out.png", args), EZeroDivide);
  TStringList files;
  EXPECT_THROW(convert_all(dir_ / "tiny.tif", dir_ / "out.png", files, args), EZeroDivide);
  // The width rule runs before a page gets its file name, so the list stays empty and no file is
  // made.
  EXPECT_EQ(files.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.png"));
  // Without a resolution asked nothing is divided.
  args.dpi = -1;
  EXPECT_TRUE(convert(dir_ / "tiny.tif", dir_ / "out.png", args));
}

}  // namespace
