// TvxImaging's optical mark reading on forms drawn by the test (boxes and
// ovals, filled, empty or crossed) in PDFs, multi-page TIFFs, single
// images and office documents; marker preparation; and the floating-point
// control word the program sets at start.
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/imaging_startup.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tmpdir_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/office/office_settings.h"
#include "platform/process/system_paths.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::image::FileKind;
using vx::image::Image;
using vx::image::PageState;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// Paths are kept as UTF-8 std::string in these tests, while ReadOMR and the imaging objects take
// UTF-16.
std::u16string omr_u16(const std::string& path) { return vx::utf8_to_utf16(path); }

// A form page at 300 dpi, 600 x 300 pixels (2 x 1 inches): a box at
// (60, 60) and an oval at (300, 60), each 120 x 120 with a printed frame,
// filled as asked.
constexpr int32_t kOmrBox = 60, kOmrOval = 300, kOmrSide = 120;
// Zones are in twips, 1440 to the inch, so a pixel at 300 dpi is 1440 / 300 = 24/5 twips.
// Multiplying first keeps the integer arithmetic exact: 60 * 24 / 5 = 288 and 180 * 24 / 5 = 864,
// the same numbers as top and bottom.
const TRect kOmrBoxZone{kOmrBox * 24 / 5, 288, (kOmrBox + kOmrSide) * 24 / 5, 864};
// The oval spans pixels 300 to 420 across, so 1440 to 2016 twips.
const TRect kOmrOvalZone{kOmrOval * 24 / 5, 288, (kOmrOval + kOmrSide) * 24 / 5, 864};

// Draws the same shapes at either depth, so that 8-bit forms can become JPEGs and 1-bit forms
// bilevel TIFF pages. The caller owns the image.
std::unique_ptr<Image> omr_form(bool box_filled, bool oval_filled, int32_t depth = 8) {
  PageState page;
  page.pix.reset(pixCreate(600, 300, depth));
  page.format = depth == 1 ? vx::image::kFormat1bppIndexed : vx::image::kFormat8bppIndexed;
  // pixCreate clears the pixels to 0, which is white at 1 bit but black at 8 bits, so only the
  // grey page has to be set to white first.
  if (depth == 8) pixSetAll(page.pix.get());
  page.xres = page.yres = 300;
  Pix* pix = page.pix.get();
  // Leptonica's 1-bit images hold black as 1, its grey images as 0.
  const l_uint32 ink = depth == 1 ? 1 : 0;
  const auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    Box* box = boxCreate(x, y, w, h);
    pixSetInRectArbitrary(pix, box, ink);
    boxDestroy(&box);
  };
  // Four bars of 4 pixels make the frame. The far ones start at 60 + 116 = 176 and so end flush
  // with the 120-pixel side.
  fill(kOmrBox, 60, kOmrSide, 4);
  fill(kOmrBox, 176, kOmrSide, 4);
  fill(kOmrBox, 60, 4, kOmrSide);
  fill(kOmrBox + 116, 60, 4, kOmrSide);
  // The filling is inset by 20 pixels, which leaves a white gap of 16 between it and the frame on
  // each side.
  if (box_filled) fill(kOmrBox + 20, 80, 80, 80);
  for (int32_t y = 0; y < kOmrSide; ++y)
    for (int32_t x = 0; x < kOmrSide; ++x) {
      // Squared distance from the middle of pixels 0 to 119, which is 59.5. The ring lies between
      // radii 56 and 60, the filling within 42, so 14 white pixels part the two.
      const double d = (x - 59.5) * (x - 59.5) + (y - 59.5) * (y - 59.5);
      if ((d <= 60 * 60 && d >= 56 * 56) || (oval_filled && d <= 42 * 42)) pixSetPixel(pix, kOmrOval + x, 60 + y, ink);
    }
  // The raw pointer `pix` is only borrowed from the page, so all drawing has to be done before the
  // page is moved into the image.
  return std::make_unique<Image>(std::move(page));
}

// A failed encoding is reported with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string omr_jpeg(const Image& image) {
  std::string bytes;
  EXPECT_EQ(vx::image::encode_image(image, FileKind::jpeg, {}, bytes), 0u);
  return bytes;
}

// A PDF of form pages, each a grey JPEG over the whole page.
void omr_write_pdf(const std::string& path, const std::vector<bool>& box_filled) {
  vx::test::ScanPdfSpec spec;
  for (bool filled : box_filled) {
    vx::test::ScanPage page;
    // The page is in points, 72 to the inch: 144 x 72 is 2 x 1 inches, so the 600 x 300 image lies
    // on it at 300 dpi. Rendered at 300 dpi, the shapes fall where the zones expect them.
    page.width = 144;
    page.height = 72;
    vx::test::ScanImage image;
    image.kind = vx::test::ScanImageKind::jpeg_grey;
    image.width = 600;
    image.height = 300;
    image.w = 144;
    image.h = 72;
    image.bytes = omr_jpeg(*omr_form(filled, false));
    page.images.push_back(image);
    spec.pages.push_back(page);
  }
  vx::test::write_bytes_file(path, vx::test::scan_pdf_bytes(spec));
}

// Writes one 1-bit form page for each flag. A failing ASSERT here ends only this helper, not the
// test that called it.
void omr_write_tiff(const std::string& path, const std::vector<bool>& box_filled) {
  GdPictureImaging imaging;
  std::vector<int32_t> ids;
  for (bool filled : box_filled) {
    int32_t id = 0;
    // The registry shares ownership of the form and hands out the id by which the imaging object
    // reaches it.
    ASSERT_EQ(vx::image::ImageRegistry::instance().add(std::shared_ptr<Image>(omr_form(filled, false, 1)), id), 0u);
    // The first image opens the multi-page file, and each later one is appended through the id of
    // the first.
    if (ids.empty())
      ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(id, omr_u16(path), 4, 75), 0u);
    else
      ASSERT_EQ(imaging.TiffAddToMultiPageFile_3(ids.front(), id, 4, 75), 0u);
    // The ids are kept to the end because the first one stands for the open file until it is
    // closed.
    ids.push_back(id);
  }
  // The file is closed before any image is released, since closing still needs the first id.
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(ids.front()), 0u);
  for (int32_t id : ids) imaging.ReleaseGdPictureImage(id);
}

// `fallback` becomes the zone's Default, the answer ReadOMR gives when the page does not exist.
// Tests set it to true where a default must be told apart from an empty box.
TvxOMRZone omr_zone(int32_t id, int32_t page, TRect zone = kOmrBoxZone, bool fallback = false,
                    TvxOMRType type = vxOMR_Rectangle, double sensitivity = 50) {
  return TvxOMRZone{id, zone, page, fallback, type, sensitivity};
}

// Finds what ReadOMR's office path leaves behind, by the "~~~.tif" that ends its temporary names.
// The search goes into subfolders, so it does not depend on where below the temporary folder the
// file was put.
std::vector<std::string> omr_temp_tiffs(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find("~~~.tif") != std::string::npos) found.push_back(entry.path());
  return found;
}

// Points TMPDIR (the installation's temporary folder outside an
// installation) at a fresh folder, and the office suite at the fake one.
class ReadOMRTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::office::OfficeProcessSettings settings;
    settings.temp_folder = temp_.folder();
    settings.time_limit = std::chrono::seconds(2);
    vx::office::office_process_setting().set(settings);
  }
  // The requested behaviour travels only in the name of the link, such as "soffice-fail"; the
  // program behind it is the same each time. The other system paths are read first and set back
  // unchanged.
  void use_fake_office(const std::string& behaviour) {
    const std::string path = dir_ / ("soffice-" + behaviour);
    std::filesystem::create_symlink(VX_FAKE_OFFICE, path);
    vx::SystemPaths paths = vx::system_paths();
    paths.soffice = path;
    vx::set_system_paths(paths);
  }

  // Members are destroyed in reverse order, so the saver, declared first, goes last, after the
  // folders and the TMPDIR override.
  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir dir_{"vx-omr-"};
  vx::test::TempDir temp_{"vx-omr-tmp-"};
  // Declared after temp_, whose path it is built from.
  vx::test::TmpdirOverride tmpdir_{temp_.path()};
};

// Five zones form three runs on existing pages: page 1 twice, page 2, then page 1 again. Returning
// to page 1 renders it anew, since only the current page is kept, and page 5 renders nothing.
TEST_F(ReadOMRTest, PdfPagesAreRenderedOnceForEachRunOfZones) {
  const std::string pdf = dir_ / "forms.pdf";
  omr_write_pdf(pdf, {true, false, true});
  const TvxOMRZones zones{omr_zone(1, 1), omr_zone(2, 1), omr_zone(3, 2), omr_zone(4, 1), omr_zone(5, 5, kOmrBoxZone, true)};
  // The render log may already hold entries from before, so only those added by this call are
  // compared.
  const size_t renders_before = GdPicturePDF::page_render_log().size();
  const TvxOMRResults results = TvxImaging::ReadOMR(omr_u16(pdf), zones);
  const auto log = GdPicturePDF::page_render_log();
  ASSERT_EQ(log.size() - renders_before, 3u);
  const int32_t pages[] = {1, 2, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log[renders_before + i].page, pages[i]);
    EXPECT_EQ(log[renders_before + i].dpi, 300.0f);
  }
  ASSERT_EQ(results.size(), zones.size());
  // Pages 1 and 3 have the box filled and page 2 has it empty. The last value is the default of
  // the zone on page 5.
  const bool values[] = {true, true, false, true, true};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].Id, zones[i].Id);
    EXPECT_EQ(results[i].Zone, zones[i].Zone);
    EXPECT_EQ(results[i].Page, zones[i].Page);
    EXPECT_EQ(results[i].Value, values[i]) << i;
    EXPECT_GT(results[i].Confidence, 50) << i;
  }
  EXPECT_EQ(results[4].Confidence, 100) << "page 5 of 3: the default";
  // No zones give no results, but the file is still loaded.
  EXPECT_TRUE(TvxImaging::ReadOMR(omr_u16(pdf), {}).empty());
}

TEST_F(ReadOMRTest, TiffPagesAndSingleImages) {
  const std::string tiff = dir_ / "forms.tif";
  omr_write_tiff(tiff, {false, true});
  // Pages 3 and 0 lie just outside a two-page document at either end. Zones 1 and 2 keep a default
  // of false, so the true of zone 1 can only come from reading page 2.
  const TvxOMRZones zones{omr_zone(1, 2), omr_zone(2, 1), omr_zone(3, 3, kOmrBoxZone, true),
                          omr_zone(4, 0, kOmrBoxZone, true)};
  const TvxOMRResults results = TvxImaging::ReadOMR(omr_u16(tiff), zones);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Value);
  EXPECT_FALSE(results[1].Value);
  for (size_t i : {2u, 3u}) {
    EXPECT_TRUE(results[i].Value) << i;
    EXPECT_EQ(results[i].Confidence, 100) << i;
  }

  // A single JPEG: Page is not looked at; ovals read inside the ellipse.
  const std::string jpeg = dir_ / "form.jpg";
  vx::test::write_bytes_file(jpeg, omr_jpeg(*omr_form(false, true)));
  // Page 7 would take the default in a PDF or TIFF but is read here. Only the oval is filled, so a
  // zone read at the wrong place would change the answers.
  const TvxOMRResults single = TvxImaging::ReadOMR(
      omr_u16(jpeg), {omr_zone(1, 7), omr_zone(2, 7, kOmrOvalZone, false, vxOMR_Oval),
                      omr_zone(3, 1, kOmrOvalZone, false, vxOMR_Oval, 100)});
  ASSERT_EQ(single.size(), 3u);
  EXPECT_FALSE(single[0].Value);
  EXPECT_GT(single[0].Confidence, 50);
  EXPECT_TRUE(single[1].Value);
  EXPECT_GT(single[1].Confidence, 50);
  EXPECT_TRUE(single[2].Value);
}

TEST_F(ReadOMRTest, ZonesInTwipsAndLightMarks) {
  // 1440 x 720 twips at 300 dpi: exactly the black block of 300 x 150.
  PageState page;
  page.pix.reset(pixCreate(600, 400, 1));
  page.format = vx::image::kFormat1bppIndexed;
  page.xres = page.yres = 300;
  // The block covers x 100 to 400 and y 50 to 200. Its zone begins at 480 / 4.8 = 100 and 240 /
  // 4.8 = 50 pixels.
  pixRasterop(page.pix.get(), 100, 50, 300, 150, PIX_SET, nullptr, 0, 0);
  // A box with a thin cross.
  pixRasterop(page.pix.get(), 450, 250, 100, 3, PIX_SET, nullptr, 0, 0);
  pixRasterop(page.pix.get(), 450, 347, 100, 3, PIX_SET, nullptr, 0, 0);
  pixRasterop(page.pix.get(), 450, 250, 3, 100, PIX_SET, nullptr, 0, 0);
  pixRasterop(page.pix.get(), 547, 250, 3, 100, PIX_SET, nullptr, 0, 0);
  // The arms are 80 x 3 pixels and cross in the middle. Frame and cross together ink 1164 + 471 =
  // 1635 of the zone's 10000 pixels, about 16 percent, so sensitivity decides the answer.
  pixRasterop(page.pix.get(), 460, 298, 80, 3, PIX_SET, nullptr, 0, 0);
  pixRasterop(page.pix.get(), 498, 260, 3, 80, PIX_SET, nullptr, 0, 0);
  const std::string path = dir_ / "block.png";
  ASSERT_EQ(vx::image::save_image(Image(std::move(page)), path, FileKind::png, {}), 0u);
  const TRect block{480, 240, 480 + 1440, 240 + 720};
  // 900 twips are 187.5 pixels, so the zone reaches about 37 rows of white below the block and
  // only some 80 percent of it is black. That must bring the confidence below 100.
  const TRect taller{480, 240, 480 + 1440, 240 + 900};
  // 2160 / 4.8 = 450 and 1200 / 4.8 = 250, with sides of 480 / 4.8 = 100 pixels: the crossed box
  // including its frame.
  const TRect cross{2160, 1200, 2640, 1680};
  const TvxOMRResults results =
      TvxImaging::ReadOMR(omr_u16(path), {omr_zone(1, 1, block), omr_zone(2, 1, taller), omr_zone(3, 1, cross, false,
                                                                                                    vxOMR_Rectangle, 100),
                                          omr_zone(4, 1, cross, false, vxOMR_Rectangle, 0)});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Value);
  EXPECT_EQ(results[0].Confidence, 100);
  EXPECT_LT(results[1].Confidence, 100);
  EXPECT_TRUE(results[2].Value) << "a thin cross counts at sensitivity 100";
  EXPECT_FALSE(results[3].Value) << "and not at 0";
}

TEST_F(ReadOMRTest, FilesThatCannotBeReadRaise) {
  // A damaged PDF raises the status text of its load.
  const std::string damaged = dir_ / "damaged.pdf";
  vx::test::write_bytes_file(damaged, "%PDF-1.4\nnot a document at all");
  // The expected status is taken from a load of the same file, so the test does not fix its number
  // or wording.
  GdPicturePDF probe;
  const uint32_t status = probe.LoadFromFile(omr_u16(damaged), false);
  // With a status of 0 the comparison of messages below would prove nothing.
  ASSERT_NE(status, 0u);
  try {
    // The default is true in these failing reads, so a document treated as having no pages would
    // return an answer instead of raising.
    TvxImaging::ReadOMR(omr_u16(damaged), {omr_zone(1, 1, kOmrBoxZone, true)});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TvxImaging::GetGdPictureErrorMessage(status));
  }

  // A TIFF or an image that does not load raises too, rather than
  // answering defaults or reading nothing.
  for (const char* name : {"damaged.tif", "damaged.jpg"}) {
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, "not an image");
    EXPECT_THROW(TvxImaging::ReadOMR(omr_u16(path), {omr_zone(1, 1, kOmrBoxZone, true)}), Exception) << name;
  }
  // ... with the status of its load, not a generic one.
  const std::string empty = dir_ / "empty.png";
  vx::test::write_bytes_file(empty, "");
  try {
    TvxImaging::ReadOMR(omr_u16(empty), {omr_zone(1, 1, kOmrBoxZone, true)});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(vx::utf16_to_utf8(e.Message()), "unknown image format");
  }

  const std::string zip = dir_ / "forms.zip";
  vx::test::write_bytes_file(zip, "PK");
  try {
    // The file type is checked before any zone is looked at, so even an empty list of zones
    // raises.
    TvxImaging::ReadOMR(omr_u16(zip), {});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"invalid file type (" + omr_u16(zip) + u")");
  }

  use_fake_office("fail");
  const std::string docx = dir_ / "form.docx";
  vx::test::write_bytes_file(docx, "PK stand-in");
  try {
    TvxImaging::ReadOMR(omr_u16(docx), {omr_zone(1, 1)});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"office conversion exception");
  }
  // ReadOMR stores the temporary name before converting, so its cleanup also covers a conversion
  // that fails.
  EXPECT_TRUE(omr_temp_tiffs(temp_.path()).empty());
}

TEST_F(ReadOMRTest, TextFilesAreReadThroughATemporaryTiff) {
  const std::string text = dir_ / "note.txt";
  vx::test::write_bytes_file(text, "A short note\nwith two lines\n");
  // Zone 1 makes ReadOMR select and read a page of the converted text, but its answer is not
  // checked. Zone 2 asks for page 9 of a short note and so gets its default.
  const TvxOMRResults results =
      TvxImaging::ReadOMR(omr_u16(text), {omr_zone(1, 1, TRect{0, 0, 1440, 1440}), omr_zone(2, 9, kOmrBoxZone, true)});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].Value);
  EXPECT_EQ(results[1].Confidence, 100);
  // The temporary TIFF must also be gone after a successful reading.
  EXPECT_TRUE(omr_temp_tiffs(temp_.path()).empty());
}

TEST(PrepareMarker, ThickensAOneBitMarkerAt200Dpi) {
  vx::test::TempDir dir{"vx-marker-"};
  // The 1-bit source goes straight to resizing, while the 8-bit one is binarized first. Both must
  // give the same kind of marker.
  for (const int32_t depth : {1, 8}) {
    const auto form = omr_form(false, false, depth);
    const std::string source = dir / ("marker" + std::to_string(depth) + ".png");
    ASSERT_EQ(vx::image::save_image(*form, source, FileKind::png, {}), 0u);
    const std::string target = dir / ("marker" + std::to_string(depth) + ".tif");
    ASSERT_TRUE(TvxImaging::PrepareMarker(omr_u16(source), omr_u16(target)));
    GdPictureImaging imaging;
    const int32_t id = imaging.CreateGdPictureImageFromFile(omr_u16(target));
    ASSERT_NE(id, 0);
    EXPECT_EQ(imaging.GetBitDepth(id), 1);
    EXPECT_EQ(imaging.GetTiffCompression(id), 4);
    EXPECT_NEAR(imaging.GetHorizontalResolution(id), 200, 0.5);
    EXPECT_NEAR(imaging.GetVerticalResolution(id), 200, 0.5);
    // 600 pixels at 300 dpi become 600 * 200 / 300 = 400 at 200 dpi.
    EXPECT_EQ(imaging.GetWidth(id), 400);
    const auto image = vx::image::ImageRegistry::instance().find(id);
    l_int32 black = 0;
    // Set bits are black at this depth. The drawing holds 1856 pixels of box frame and about 1458
    // of ring, some 3314 in all; shrunk to 200 dpi that is about 1470. Passing the bound of 3156
    // therefore takes dilation that more than doubles the ink.
    pixCountPixels(image->pix(), &black, nullptr);
    // The frames hold 4 * 116 * 4 + the oval's ring at 300 dpi; at 200 dpi
    // undilated they would hold about 4/9 of it.
    EXPECT_GT(black, 4 * 116 * 4 + 1300) << depth;
    imaging.ReleaseGdPictureImage(id);
  }
}

TEST(StartupControlWord, MasksExceptionsWithFullPrecisionAndNearestRounding) {
  vx::imaging::set_startup_floating_point_control();
  // Exception masks (bits 0-5), precision (8-9) and rounding (10-11).
  constexpr fpu_control_t kFields = 0x0F3F;
  // The macro stores the x87 control word of the calling thread, so the same lambda serves for
  // both threads.
  const auto read = [] {
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    return word;
  };
  // 0x3F masks all six exceptions, 0x300 selects the 64-bit significand, and rounding bits of 0
  // mean to nearest.
  EXPECT_EQ(read() & kFields, 0x033Fu);
  fpu_control_t in_thread = 0;
  // A thread started after the call must have the same settings. The join comes before the check,
  // so in_thread has been written by then.
  std::thread([&] { in_thread = read(); }).join();
  EXPECT_EQ(in_thread & kFields, 0x033Fu);
}

}  // namespace
