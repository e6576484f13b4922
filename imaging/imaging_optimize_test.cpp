// TvxImaging's preparation for recognition: the optimisation pipeline
// around the pages (page limit, output kinds, the working file, refusals),
// the crop zone's and the resolution's rules, how the steps work together,
// PrepareForOCR's paths and RemoveColor. Pages are drawn with leptonica
// and checked by their properties.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::FileKind;
using vx::image::Image;
using vx::image::ImageRegistry;
using vx::image::PageState;
using vx::imaging_sdk::GdPictureImaging;

std::u16string opt_u16(const std::string& path) { return vx::utf8_to_utf16(path); }

// Depth 1 and 8 are taken as given; any other value makes a 32-bit pix labelled 24bpp RGB, since
// leptonica keeps colour in 32-bit words. The same dpi goes to both axes.
std::unique_ptr<Image> opt_page(int32_t width, int32_t height, int32_t depth, double dpi = 300) {
  PageState page;
  page.pix.reset(pixCreate(width, height, depth == 1 ? 1 : depth == 8 ? 8 : 32));
  // pixCreate clears every bit. At 1 bit that is already a white page, because a set bit is black,
  // but at 8 or 32 bits zero is black, so those pages are set to white here.
  if (depth != 1) pixSetAll(page.pix.get());
  page.format = depth == 1 ? vx::image::kFormat1bppIndexed
                : depth == 8 ? vx::image::kFormat8bppIndexed
                             : vx::image::kFormat24bppRgb;
  page.xres = page.yres = dpi;
  return std::make_unique<Image>(std::move(page));
}

// Black (or, on a colour page, the colour) over the rectangle.
void opt_fill(Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r = 0, uint8_t g = 0,
              uint8_t b = 0) {
  Pix* pix = image.pix_for_change();
  if (pixGetDepth(pix) == 1) {
    // A set bit is the only ink at this depth, so r, g and b are ignored.
    pixRasterop(pix, x, y, w, h, PIX_SET, nullptr, 0, 0);
    return;
  }
  Box* box = boxCreate(x, y, w, h);
  l_uint32 colour = 0;
  composeRGBPixel(r, g, b, &colour);
  // pixSetInRectArbitrary takes a raw pixel value. An 8-bit page therefore needs a grey level, the
  // weighted mean of the channels: pure red gives 255 * 299 / 1000 = 76. A 32-bit page takes the
  // composed RGB word.
  if (pixGetDepth(pix) == 8)
    pixSetInRectArbitrary(pix, box, (r * 299 + g * 587 + b * 114) / 1000);
  else
    pixSetInRectArbitrary(pix, box, colour);
  boxDestroy(&box);
}

// Counts the set bits inside the rectangle, which are the black pixels of a 1-bit page. leptonica
// counts at that depth only and leaves the count at 0 for another one, so check the bit depth
// first where a result of 0 must mean white.
int32_t opt_black(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h) {
  Box* box = boxCreate(x, y, w, h);
  l_int32 count = 0;
  pixCountPixelsInRect(image.pix(), box, &count, nullptr);
  boxDestroy(&box);
  return count;
}

// The pages of a file as the imaging object reads them (one for an image).
std::vector<std::shared_ptr<Image>> opt_read_pages(const std::string& path) {
  GdPictureImaging imaging;
  std::vector<std::shared_ptr<Image>> pages;
  const int32_t id = imaging.TiffCreateMultiPageFromFile(opt_u16(path));
  // An id of 0 means the file did not open as a TIFF, so it is read as a single image. If that
  // fails too, the list comes back empty, which is why callers assert its size before indexing
  // where the count matters.
  if (id == 0) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(vx::image::read_image_file(path, image), 0u) << path;
    if (image) pages.push_back(std::move(image));
    return pages;
  }
  // Pages are numbered from 1. Selecting a page changes what the one id stands for, so each page
  // is copied through PNG bytes before the next is selected, and the copies outlive the release of
  // the id below.
  for (int32_t p = 1; p <= imaging.TiffGetPageCount(id); ++p) {
    imaging.TiffSelectPage(id, p);
    std::string bytes;
    const auto image = ImageRegistry::instance().find(id);
    EXPECT_EQ(vx::image::encode_image(*image, FileKind::png, {}, bytes), 0u);
    std::unique_ptr<Image> copy;
    EXPECT_EQ(vx::image::read_image_bytes(bytes, copy), 0u);
    // PNG stores resolution as whole pixels per metre, so 300 dpi would come back as about
    // 299.9994. Copying both values keeps what the TIFF page reported.
    copy->set_xres(image->xres());
    copy->set_yres(image->yres());
    pages.push_back(std::move(copy));
  }
  imaging.ReleaseGdPictureImage(id);
  return pages;
}

// The pages as one multi-page TIFF (Group 4 for 1 bit, LZW otherwise).
void opt_write_tiff(const std::string& path, std::vector<std::unique_ptr<Image>> pages) {
  GdPictureImaging imaging;
  std::vector<int32_t> ids;
  for (auto& page : pages) {
    int32_t id = 0;
    // Read before the page is moved into the registry on the next line; afterwards the unique_ptr
    // is empty.
    const int32_t compression = page->bit_depth() == 1 ? 4 : 5;
    ASSERT_EQ(ImageRegistry::instance().add(std::shared_ptr<Image>(std::move(page)), id), 0u);
    // The first page creates the file, and its id then serves as the handle for adding the later
    // pages and for closing. The id is pushed only after this test, so an empty list marks the
    // first page.
    if (ids.empty())
      ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(id, opt_u16(path), compression, 75), 0u);
    else
      ASSERT_EQ(imaging.TiffAddToMultiPageFile_3(ids.front(), id, compression, 75), 0u);
    ids.push_back(id);
  }
  // At least one page is needed, because ids.front() is the file handle. Closing comes before the
  // release loop, which gives up that handle along with the other pages.
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(ids.front()), 0u);
  for (int32_t id : ids) imaging.ReleaseGdPictureImage(id);
}

// ASSERT_EQ returns from this helper alone, which is also why it must be void; the calling test
// records the failure but runs on.
void opt_write(const std::string& path, const Image& image, FileKind kind) {
  ASSERT_EQ(vx::image::save_image(image, path, kind, {}), 0u) << path;
}

bool opt_is_tiff(const std::string& path) {
  const std::string head = vx::test::read_file(path).substr(0, 4);
  // The length 4 is passed because both marks contain a zero byte. Without it the strings would
  // end early, at "II*" and "MM", and never equal the four bytes read.
  return head == std::string("II*\0", 4) || head == std::string("MM\0*", 4);
}

// The switches of OptimizeImage, all off.
struct OptSwitches {
  // Left, top, right and bottom in twips, 1440 to the inch, so the pixels covered depend on the
  // page's resolution. Right and bottom are edges, not sizes.
  TRect zone{0, 0, 0, 0};
  bool delete_source = false, edge_enhance = false, auto_deskew = false, remove_lines = false;
  bool crop_black_borders = false, despeckle = false, correct_negative = false, to_1bpp = false;
  bool dilate = false, auto_rotate = false;
  // Pages after the limit are written as read. With 0 the single-page sources below still go
  // through the pipeline.
  int32_t page_limit = 0;
  int32_t min_dpi = 0;
};

// The switches are passed by position and most are bool, so two swapped ones would still compile.
// The literal false and vxBM_Default stay fixed for every test here.
bool opt_run(const std::string& source, const std::string& target, const OptSwitches& s) {
  return TvxImaging::OptimizeImage(opt_u16(source), opt_u16(target), s.zone, s.delete_source, s.edge_enhance,
                                   s.auto_deskew, s.remove_lines, false, s.crop_black_borders, s.despeckle,
                                   s.correct_negative, s.to_1bpp, s.dilate, s.auto_rotate, s.page_limit,
                                   vxBM_Default, s.min_dpi);
}

// A 1-bit page with a speck of 3 pixels at (50, 50) and a full stop of
// 5 x 5 at (100, 50).
std::unique_ptr<Image> opt_speck_page() {
  // Despeckling has to tell the two marks apart: the 3 pixels should vanish and the 25 of the full
  // stop should stay. Tests count both, so a filter that is too weak or too strong shows up.
  auto page = opt_page(400, 300, 1);
  opt_fill(*page, 50, 50, 3, 1);
  opt_fill(*page, 100, 50, 5, 5);
  return page;
}

// Names containing "~~~" mark the working file that OptimizeImage uses when source and target are
// the same. Only the folder itself is searched, not its subfolders.
std::vector<std::string> opt_working_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find("~~~") != std::string::npos) found.push_back(entry.path().string());
  return found;
}

// googletest builds a new fixture object for each test, so tests can reuse file names such as
// out.tif or mono.tif without meeting each other's files.
class OptimizeImageTest : public ::testing::Test {
 protected:
  vx::test::TempDir dir_{"vx-optimize-"};
};

TEST_F(OptimizeImageTest, PagesUpToTheLimitAreCleanedAndEveryPageIsWritten) {
  const std::string source = dir_ / "three.tif";
  std::vector<std::unique_ptr<Image>> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(opt_speck_page());
  opt_write_tiff(source, std::move(pages));
  OptSwitches s;
  s.despeckle = true;
  s.page_limit = 1;
  // A TIFF source is a multi-page TIFF whatever the target is called.
  const std::string target = dir_ / "out.jpg";
  ASSERT_TRUE(opt_run(source, target, s));
  EXPECT_TRUE(opt_is_tiff(target));
  const auto written = opt_read_pages(target);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(opt_black(*written[0], 50, 50, 3, 1), 0) << "page 1 went through the pipeline";
  // Indexes 1 and 2 are pages 2 and 3, beyond the limit of 1. Their specks must keep all 3 pixels,
  // while the count of 3 pages above shows that the limit does not shorten the file.
  for (size_t p : {1u, 2u}) EXPECT_EQ(opt_black(*written[p], 50, 50, 3, 1), 3) << "page " << p + 1 << " as read";
  for (const auto& page : written) EXPECT_EQ(opt_black(*page, 100, 50, 5, 5), 25);
  EXPECT_TRUE(std::filesystem::exists(source));
}

TEST_F(OptimizeImageTest, SourceAsTargetIsReplacedThroughAWorkingFile) {
  const std::string source = dir_ / "page.png";
  opt_write(source, *opt_speck_page(), FileKind::png);
  OptSwitches s;
  s.despeckle = true;
  // The same path is source and target. A missing speck afterwards proves the file was really
  // replaced, and the search for working files proves nothing was left beside it.
  ASSERT_TRUE(opt_run(source, source, s));
  const auto written = opt_read_pages(source);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(opt_black(*written[0], 50, 50, 3, 1), 0);
  EXPECT_TRUE(opt_working_files(dir_.path()).empty());

  // DeleteSource removes the source only once the target is written.
  const std::string target = dir_ / "copy.png";
  s.delete_source = true;
  ASSERT_TRUE(opt_run(source, target, s));
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(OptimizeImageTest, RefusalsWriteNothing) {
  const std::string png = dir_ / "page.png";
  opt_write(png, *opt_speck_page(), FileKind::png);
  const std::string pdf_target = dir_ / "page.pdf";
  // A try block instead of EXPECT_THROW, because the text is checked as well: it must name the
  // target path. An unsupported target raises, whereas a source that is missing or holds no image
  // returns false, as below.
  try {
    opt_run(png, pdf_target, {});
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"unsupported target file type (" + opt_u16(pdf_target) + u")");
  }
  EXPECT_FALSE(std::filesystem::exists(pdf_target));

  EXPECT_FALSE(opt_run(dir_ / "missing.tif", dir_ / "missing-out.tif", {}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing-out.tif"));
  const std::string docx = dir_ / "letter.docx";
  vx::test::write_bytes_file(docx, "PK not an image");
  EXPECT_FALSE(opt_run(docx, dir_ / "letter.tif", {}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "letter.tif"));
}

TEST_F(OptimizeImageTest, TheZoneDecidesCroppingDeskewingAndLineRemoval) {
  // A 1-bit page of 1000 x 600 at 300 dpi with a ruled line in its top
  // rows and a skewed one lower down.
  const std::string source = dir_ / "ruled.tif";
  auto page = opt_page(1000, 600, 1);
  opt_fill(*page, 100, 30, 800, 3);
  // Integer division moves the stroke down one pixel every 40 columns, 19 rows in all, a slope of
  // about 1.4 degrees. It is drawn column by column, 3 pixels thick.
  for (int32_t x = 0; x < 800; ++x) opt_fill(*page, 100 + x, 300 + x / 40, 1, 3);
  // The vector is filled inside a lambda because an initializer list copies its elements and a
  // unique_ptr cannot be copied.
  opt_write_tiff(source, [&] {
    std::vector<std::unique_ptr<Image>> v;
    v.push_back(std::move(page));
    return v;
  }());
  // The zone is in twips, the expected size in pixels. At 300 dpi a right edge of 4800 is 4800 *
  // 300 / 1440 = 1000 pixels, and a bottom of 300 is 62.5, cut to 62, while 500 gives 104.
  struct Case {
    TRect zone;
    int32_t width, height;
    bool lines_removed;
  };
  const Case cases[] = {
      {{0, 0, 4800, 300}, 1000, 62, false},  // a small zone: cropped, lines and skew left
      {{0, 0, 0, 0}, 1000, 600, true},       // no zone: everything
      {{0, 0, 0, 500}, 1000, 600, true},     // width 0: no crop, a large zone on a page over 400 pixels
      {{0, 0, 4800, 500}, 1000, 104, true},  // large zone, cropped
  };
  for (const Case& c : cases) {
    OptSwitches s;
    s.zone = c.zone;
    s.remove_lines = true;
    s.auto_deskew = true;
    const std::string target = dir_ / "out.tif";
    // Each case writes over the out.tif of the one before. OptimizeImage accepts an existing
    // target, unlike the plain copy in PrepareForOCR.
    ASSERT_TRUE(opt_run(source, target, s));
    const auto written = opt_read_pages(target);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->width(), c.width) << c.zone.Bottom;
    EXPECT_EQ(written[0]->height(), c.height) << c.zone.Bottom;
    // The probe covers rows 25 to 37, around the ruled line in rows 30 to 32. It fits inside the
    // smallest crop of 62 rows and stays clear of the skewed line, which starts at row 300.
    EXPECT_EQ(opt_black(*written[0], 0, 25, 1000, 13) == 0, c.lines_removed) << c.zone.Bottom;
  }
}

TEST_F(OptimizeImageTest, ASmallZoneLeavesTheSkewAndNoZoneStraightensIt) {
  // A text page turned by 2 degrees, made 1 bit. A zone of width 0 crops
  // nothing; its height decides alone whether the page is deskewed.
  vx::test::TextPageSpec spec;
  spec.dpi = 300;
  spec.width_inches = 4;
  spec.height_inches = 2;
  auto text = vx::test::make_text_page(spec);
  Pix* grey = pixConvertRGBToLuminance(text.image->pix());
  Pix* bits = pixThresholdToBinary(grey, 128);
  // 0.0349 radians is 2.0 degrees. White is brought in so that the turned corners do not become
  // black wedges, and the zero width and height keep the page from being enlarged to hold the
  // corners.
  Pix* skewed = pixRotate(bits, 0.0349f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  PageState page;
  // The page takes ownership of the skewed pix, so only the two intermediate ones are destroyed
  // below.
  page.pix.reset(skewed);
  page.format = vx::image::kFormat1bppIndexed;
  page.xres = page.yres = 300;
  pixDestroy(&grey);
  pixDestroy(&bits);
  const std::string source = dir_ / "skewed.tif";
  opt_write(source, Image(std::move(page)), FileKind::tiff);
  struct Case {
    int32_t zone_height;
    bool straightened;
  };
  for (const Case c : {Case{300, false}, Case{0, true}}) {
    OptSwitches s;
    s.zone = TRect{0, 0, 0, c.zone_height};
    s.auto_deskew = true;
    ASSERT_TRUE(opt_run(source, dir_ / "straight.tif", s));
    const auto written = opt_read_pages(dir_ / "straight.tif");
    ASSERT_EQ(written.size(), 1u);
    l_float32 angle = 0, confidence = 0;
    // pixFindSkew wants a 1-bit page and reports degrees. The sign depends on the direction of
    // turning, so only the size is compared: above 1.5 the original 2 degrees are still there,
    // below 0.5 they are gone.
    ASSERT_EQ(pixFindSkew(written[0]->pix(), &angle, &confidence), 0);
    if (c.straightened)
      EXPECT_LT(std::abs(angle), 0.5) << c.zone_height;
    else
      EXPECT_GT(std::abs(angle), 1.5) << c.zone_height;
  }
}

TEST_F(OptimizeImageTest, ResolutionAndZoneInTwipsFollowTheRules) {
  // 200 dpi, 2000 pixels high: enlarged to 300 dpi, 3000 pixels.
  const std::string low = dir_ / "low.png";
  opt_write(low, *opt_page(100, 2000, 8, 200), FileKind::png);
  OptSwitches s;
  s.min_dpi = 300;
  ASSERT_TRUE(opt_run(low, dir_ / "low-out.png", s));
  auto written = opt_read_pages(dir_ / "low-out.png");
  ASSERT_EQ(written.size(), 1u);
  // The factor is 300 / 200 = 1.5 on both axes: 2000 becomes 3000 and 100 becomes 150. The
  // resolution is compared with a tolerance because PNG rounds it to whole pixels per metre.
  EXPECT_EQ(written[0]->height(), 3000);
  EXPECT_EQ(written[0]->width(), 150);
  EXPECT_NEAR(written[0]->xres(), 300, 0.5);
  EXPECT_NEAR(written[0]->yres(), 300, 0.5);

  // Twips (1440, 720)-(2880, 2160) on a 300-dpi page: 300, 150, 300 x 300 pixels.
  auto page = opt_page(800, 600, 1);
  // Three single pixels mark the edges of the crop: the first one inside, the last one inside, and
  // the first one outside, since right and bottom are exclusive. Exactly 2 must survive, at (0, 0)
  // and (299, 299).
  opt_fill(*page, 300, 150, 1, 1);
  opt_fill(*page, 599, 449, 1, 1);
  opt_fill(*page, 600, 450, 1, 1);
  const std::string zoned = dir_ / "zoned.tif";
  opt_write(zoned, *page, FileKind::tiff);
  OptSwitches z;
  z.zone = TRect{1440, 720, 2880, 2160};
  ASSERT_TRUE(opt_run(zoned, dir_ / "zoned-out.tif", z));
  written = opt_read_pages(dir_ / "zoned-out.tif");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]->width(), 300);
  EXPECT_EQ(written[0]->height(), 300);
  EXPECT_EQ(opt_black(*written[0], 0, 0, 300, 300), 2);
  EXPECT_EQ(opt_black(*written[0], 0, 0, 1, 1), 1);
  EXPECT_EQ(opt_black(*written[0], 299, 299, 1, 1), 1);

  // A zone not inside the page raises the status text of the crop.
  z.zone = TRect{1440, 720, 14400, 2160};
  // A right edge of 14400 twips is 3000 pixels on a page 800 wide. The zone is not trimmed to the
  // page; the call raises.
  EXPECT_THROW(opt_run(zoned, dir_ / "zoned-out2.tif", z), Exception);
}

TEST_F(OptimizeImageTest, StepsWorkTogether) {
  // A colour page with text-like blocks: edge-enhanced and binarised, not
  // dilated (its pixels are those of the run without Dilate).
  const std::string colour = dir_ / "colour.png";
  auto page = opt_page(300, 200, 24);
  opt_fill(*page, 40, 40, 100, 4, 20, 20, 90);
  opt_fill(*page, 40, 80, 4, 60, 20, 20, 90);
  opt_fill(*page, 200, 60, 3, 1, 10, 10, 10);  // a speck
  opt_fill(*page, 200, 120, 5, 5, 10, 10, 10);  // a full stop
  opt_write(colour, *page, FileKind::png);
  OptSwitches s;
  s.edge_enhance = s.to_1bpp = s.despeckle = true;
  ASSERT_TRUE(opt_run(colour, dir_ / "plain.tif", s));
  s.dilate = true;
  ASSERT_TRUE(opt_run(colour, dir_ / "dilated.tif", s));
  const auto plain = opt_read_pages(dir_ / "plain.tif");
  const auto dilated = opt_read_pages(dir_ / "dilated.tif");
  ASSERT_EQ(plain[0]->bit_depth(), 1);
  // Whole files are compared, not just pixels, so this also relies on the TIFF writer putting
  // nothing in the file that differs between runs.
  EXPECT_EQ(vx::test::read_file(dir_ / "plain.tif"), vx::test::read_file(dir_ / "dilated.tif"));
  EXPECT_EQ(opt_black(*plain[0], 200, 60, 3, 1), 0) << "despeckled after binarisation";
  // The bounds leave some room, 20 of 25 and 390 of 400 pixels, because sharpening and
  // thresholding may change pixels at the edges of a mark.
  EXPECT_GE(opt_black(*plain[0], 200, 120, 5, 5), 20);
  EXPECT_GE(opt_black(*plain[0], 40, 40, 100, 4), 390);

  // A 1-bit page dilated: a single stroke grows.
  const std::string mono = dir_ / "mono.tif";
  auto line = opt_page(100, 100, 1);
  opt_fill(*line, 50, 10, 1, 80);
  opt_write(mono, *line, FileKind::tiff);
  OptSwitches d;
  d.dilate = true;
  ASSERT_TRUE(opt_run(mono, dir_ / "mono-out.tif", d));
  // Each pixel grows to its four direct neighbours: the stroke becomes 3 columns of 80, plus one
  // pixel above and one below the middle column, 242 in all. A 3 x 3 square would give 3 * 82 =
  // 246.
  EXPECT_EQ(opt_black(*opt_read_pages(dir_ / "mono-out.tif")[0], 0, 0, 100, 100), 3 * 80 + 2);

  // A negative page comes out positive; a black border is cut.
  const std::string negative = dir_ / "negative.tif";
  auto inverted = opt_page(200, 100, 1);
  opt_fill(*inverted, 0, 0, 200, 100);
  // Clears a white bar of 100 x 5 in the black page. Once inverted, those 500 pixels are the only
  // black ones, which is the count expected below.
  pixRasterop(inverted->pix_for_change(), 50, 40, 100, 5, PIX_CLR, nullptr, 0, 0);
  opt_write(negative, *inverted, FileKind::tiff);
  OptSwitches n;
  n.correct_negative = true;
  ASSERT_TRUE(opt_run(negative, dir_ / "positive.tif", n));
  EXPECT_EQ(opt_black(*opt_read_pages(dir_ / "positive.tif")[0], 0, 0, 200, 100), 500);

  const std::string bordered = dir_ / "bordered.tif";
  auto border = opt_page(300, 200, 1);
  opt_fill(*border, 0, 0, 300, 12);
  opt_fill(*border, 0, 0, 16, 200);
  opt_fill(*border, 100, 100, 40, 4);
  opt_write(bordered, *border, FileKind::tiff);
  OptSwitches b;
  b.crop_black_borders = true;
  ASSERT_TRUE(opt_run(bordered, dir_ / "unbordered.tif", b));
  const auto cut = opt_read_pages(dir_ / "unbordered.tif");
  // The left border of 16 columns and the top one of 12 rows are cut: 300 - 16 = 284 and 200 - 12
  // = 188. The right and bottom sides have no border and lose nothing.
  EXPECT_EQ(cut[0]->width(), 284);
  EXPECT_EQ(cut[0]->height(), 188);
}

TEST_F(OptimizeImageTest, AutoRotateTurnsAPageUpright) {
  vx::test::TextPageSpec spec;
  spec.turned = 90;
  const std::string source = dir_ / "turned.png";
  opt_write(source, *vx::test::make_text_page(spec).image, FileKind::png);
  // Checked before the run, so that the 0 expected at the end can only come from turning the page
  // and not from a source that already read as upright.
  ASSERT_EQ(TvxImaging::GetImageOrientation(opt_u16(source)), 90);
  OptSwitches s;
  s.auto_rotate = true;
  ASSERT_TRUE(opt_run(source, dir_ / "upright.png", s));
  EXPECT_EQ(TvxImaging::GetImageOrientation(opt_u16(dir_ / "upright.png")), 0);
}

TEST_F(OptimizeImageTest, PrepareForOCRRendersConvertsOrCopies) {
  // A PDF: rendered to "<name>.tif" beside it, prepared, the intermediate
  // file deleted; a free name when "<name>.tif" is taken.
  const std::string pdf = dir_ / "letter.pdf";
  vx::test::write_text_pdf(pdf, vx::test::default_text_pdf());
  // Occupies the name the rendering would take first, which forces it to letter-2.tif. The checks
  // below want this file untouched and letter-2.tif deleted again.
  vx::test::write_bytes_file(dir_ / "letter.tif", "taken");
  ASSERT_TRUE(TvxImaging::PrepareForOCR(opt_u16(pdf), opt_u16(dir_ / "ready.tif"), TRect{}, 1, 100, true, false,
                                        false));
  const auto ready = opt_read_pages(dir_ / "ready.tif");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0]->bit_depth(), 1);
  EXPECT_NEAR(ready[0]->yres(), 300, 0.5) << "enlarged to 300 dpi";
  EXPECT_EQ(vx::test::read_file(dir_ / "letter.tif"), "taken");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "letter-2.tif"));

  // A preparation that raises leaves the rendered pages.
  EXPECT_THROW(TvxImaging::PrepareForOCR(opt_u16(pdf), opt_u16(dir_ / "no/such/folder/ready.tif"), TRect{}, 1, 100,
                                         true, false, false),
               Exception);
  // The missing target folder makes the preparation fail after the PDF was rendered. The name is
  // letter-2.tif once more, because the successful run above removed its own.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "letter-2.tif"));

  // Without Optimize: a TIFF is copied (an existing target refuses), an
  // image converted.
  const std::string tiff = dir_ / "scan.tif";
  opt_write(tiff, *opt_speck_page(), FileKind::tiff);
  ASSERT_TRUE(TvxImaging::PrepareForOCR(opt_u16(tiff), opt_u16(dir_ / "scan-copy.tif"), TRect{}, 0, 300, false, false,
                                        false));
  // Equal bytes show that the TIFF was copied and not decoded and written again. The same call
  // repeated then returns false, since the target now exists.
  EXPECT_EQ(vx::test::read_file(tiff), vx::test::read_file(dir_ / "scan-copy.tif"));
  EXPECT_FALSE(TvxImaging::PrepareForOCR(opt_u16(tiff), opt_u16(dir_ / "scan-copy.tif"), TRect{}, 0, 300, false,
                                         false, false));
  const std::string png = dir_ / "scan.png";
  opt_write(png, *opt_speck_page(), FileKind::png);
  ASSERT_TRUE(TvxImaging::PrepareForOCR(opt_u16(png), opt_u16(dir_ / "scan-conv.tif"), TRect{}, 0, 300, false, false,
                                        false));
  EXPECT_TRUE(opt_is_tiff(dir_ / "scan-conv.tif"));
}

TEST_F(OptimizeImageTest, RemoveColorWhitensTheColourOnEveryPage) {
  // A red stamp over black text on a JPEG.
  auto page = opt_page(300, 200, 24);
  opt_fill(*page, 20, 90, 260, 20, 0, 0, 0);     // text
  opt_fill(*page, 100, 40, 100, 120, 255, 0, 0);  // stamp
  // Drawn after the stamp, so black wins where they cross, at columns 100 to 199 of rows 90 to
  // 109.
  opt_fill(*page, 20, 90, 260, 20, 0, 0, 0);     // the text over the stamp
  const std::string jpeg = dir_ / "stamped.jpg";
  opt_write(jpeg, *page, FileKind::jpeg);
  ASSERT_TRUE(TvxImaging::RemoveColor(opt_u16(jpeg), opt_u16(dir_ / "clean.png"), false, 255, 0, 0, 10));
  const auto clean = opt_read_pages(dir_ / "clean.png");
  ASSERT_EQ(clean.size(), 1u);
  int64_t stamp = 0, white = 0;
  // Looks only at the inside of the stamp, 5 pixels in from its edges, and skips the text rows
  // with 5 more on either side, because JPEG smears colours across edges. That leaves 80 rows of
  // 90 columns, 7200 pixels.
  for (int32_t y = 45; y < 155; ++y)
    for (int32_t x = 105; x < 195; ++x) {
      if (y >= 85 && y < 115) continue;
      l_uint32 pixel = 0;
      pixGetPixel(clean[0]->pix(), x, y, &pixel);
      l_int32 r = 0, g = 0, b = 0;
      extractRGBValues(pixel, &r, &g, &b);
      ++stamp;
      if (r == 255 && g == 255 && b == 255) ++white;
    }
  // Multiplied out to stay in integers: at least 95 percent, or 6840 of the 7200 pixels, must be
  // pure white. JPEG noise may keep a few from matching the colour.
  EXPECT_GE(white * 100, stamp * 95);
  // Columns 30 and 270 are text on white and 150 is text over the stamp, at the middle row of the
  // text. All three must stay dark, so removing red must not eat the black.
  for (int32_t x : {30, 150, 270}) {
    l_uint32 pixel = 0;
    pixGetPixel(clean[0]->pix(), x, 100, &pixel);
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(pixel, &r, &g, &b);
    EXPECT_LT(r + g + b, 150) << x;
  }

  // Three colour pages: each swapped, written as a multi-page TIFF under a
  // .png name.
  std::vector<std::unique_ptr<Image>> pages;
  for (int i = 0; i < 3; ++i) {
    auto p = opt_page(60, 40, 24);
    opt_fill(*p, 10, 10, 20, 20, 255, 0, 0);
    pages.push_back(std::move(p));
  }
  const std::string three = dir_ / "three.tif";
  opt_write_tiff(three, std::move(pages));
  const std::string target = dir_ / "three-out.png";
  ASSERT_TRUE(TvxImaging::RemoveColor(opt_u16(three), opt_u16(target), false, 255, 0, 0, 5));
  EXPECT_TRUE(opt_is_tiff(target));
  const auto swapped = opt_read_pages(target);
  ASSERT_EQ(swapped.size(), 3u);
  for (const auto& p : swapped) {
    l_uint32 pixel = 0;
    pixGetPixel(p->pix(), 20, 20, &pixel);
    // leptonica keeps red, green and blue in the upper three bytes. The shift drops the lowest
    // byte, which holds no colour, so 0xFFFFFF is white.
    EXPECT_EQ(pixel >> 8, 0xFFFFFFu);
  }

  // Refusals: a 1-bit source (nothing written), a .tif target of another
  // image, a missing source.
  const std::string mono = dir_ / "mono.tif";
  opt_write(mono, *opt_speck_page(), FileKind::tiff);
  EXPECT_FALSE(TvxImaging::RemoveColor(opt_u16(mono), opt_u16(dir_ / "mono-out.tif"), true, 0, 0, 0, 10));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mono-out.tif"));
  // The source must survive the refusal although the third argument is true in this call.
  EXPECT_TRUE(std::filesystem::exists(mono));
  const std::string png = dir_ / "colour.png";
  opt_write(png, *opt_page(20, 20, 24), FileKind::png);
  // RemoveColor raises for a .tif target when the source is a single image, while OptimizeImage
  // above writes colour.png to plain.tif. A TIFF source goes the other way and keeps its format
  // under a .png name.
  try {
    TvxImaging::RemoveColor(opt_u16(png), opt_u16(dir_ / "colour.tif"), false, 255, 0, 0, 10);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"unsupported target file type (" + opt_u16(dir_ / "colour.tif") + u")");
  }
  EXPECT_FALSE(TvxImaging::RemoveColor(opt_u16(dir_ / "none.png"), opt_u16(dir_ / "none-out.png"), false, 1, 2, 3, 4));
}

}  // namespace
