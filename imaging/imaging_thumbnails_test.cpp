// TvxImaging's thumbnails and web images: the sizes and names of the
// thumbnails of images and PDF pages, the private temporary thumbnails of
// every page, the two by two grid of the multi-page thumbnail (cells, fill,
// icon of other files, JPEG form), the web images of PDFs, TIFFs, office
// and text files (names, resolution, softening of 1-bit pages, the
// intermediate TIFF gone on every path), and the imaging object's
// thumbnail calls and bitmap handles beneath them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/testing/tmpdir_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/graphics/graphics.h"
#include "platform/image/image_io.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/system_paths_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;

std::u16string thumbs_u16(const std::string& path) { return vx::utf8_to_utf16(path); }

// Real channels run from 0 to 255, so -1 in a failure message shows a pixel that was never read.
struct ThumbsRgb {
  int r = -1, g = -1, b = -1;
};

// The file read back through the image layer (fails the test when it does not load).
std::unique_ptr<vx::image::Image> thumbs_read(const std::string& path) {
  std::unique_ptr<vx::image::Image> image;
  // A function that returns a value cannot use ASSERT, so a failed load is recorded here and the
  // caller must still test the pointer before using it.
  EXPECT_EQ(vx::image::read_image_file(path, image), 0) << path;
  return image;
}

ThumbsRgb thumbs_pixel(const vx::image::Image& image, int32_t x, int32_t y) {
  ThumbsRgb rgb;
  // The end coordinates are exclusive, so this visits exactly one pixel. The callback is used to
  // carry the colour out, and the count is dropped.
  vx::test::count_pixels(image, x, y, x + 1, y + 1, [&](uint8_t r, uint8_t g, uint8_t b) {
    rgb = {r, g, b};
    return true;
  });
  return rgb;
}

// Every channel within the JPEG tolerance of the colour.
bool thumbs_near(const ThumbsRgb& got, int r, int g, int b, int tolerance = 12) {
  return std::abs(got.r - r) <= tolerance && std::abs(got.g - g) <= tolerance && std::abs(got.b - b) <= tolerance;
}

// The fill of the multi-page thumbnail ($EFEFEF) as a line of one pixel
// beside white comes out of the JPEG: lighter than grey, darker than white.
bool thumbs_light_grey(const ThumbsRgb& got) {
  // The fill is 239 in each channel. The upper bound of 250 is what tells it from a white cell of
  // 255.
  return got.r >= 220 && got.r <= 250 && got.g >= 220 && got.g <= 250 && got.b >= 220 && got.b <= 250;
}

std::string thumbs_show(const ThumbsRgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Converted to UTF-8 strings so that whole lists can be compared and are readable in a failure
// message.
std::vector<std::string> thumbs_names(const TStrings& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(vx::utf16_to_utf8(list.Get(i)));
  return names;
}

size_t thumbs_files_in(const std::string& folder) {
  size_t n = 0;
  // Subfolders are neither entered nor counted.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// A PDF of `pages` A4 pages of one text line each.
std::string thumbs_text_pdf(int32_t pages) {
  std::vector<vx::test::SimplePdfPage> list(static_cast<size_t>(pages));
  // The list starts at index 0 but the printed text at "Page 1", like the page numbers of the
  // imaging calls.
  for (int32_t p = 0; p < pages; ++p) list[static_cast<size_t>(p)].text = "Page " + std::to_string(p + 1);
  return vx::test::simple_pdf_bytes(list);
}

// A TIFF of solid pages of the colours (ARGB), each width x height at dpi.
void thumbs_solid_tiff(const std::string& path, const std::vector<uint32_t>& colours, int32_t width, int32_t height,
                       int32_t bit_depth = 24, float dpi = 150) {
  GdPictureImaging imaging;
  // 0 stands for "no page written yet", which works because every id has been asserted to be
  // non-zero.
  int32_t first = 0;
  std::vector<int32_t> ids;
  for (uint32_t colour : colours) {
    const int32_t id = imaging.CreateNewGdPictureImage(width, height, static_cast<int16_t>(bit_depth), colour);
    // An ASSERT here leaves only this helper; the calling test goes on and then fails on the
    // incomplete file.
    ASSERT_NE(id, 0);
    // The resolution must be set before the page is written, as it goes into the file and
    // GenerateWebImages computes its scale from it.
    imaging.SetHorizontalResolution(id, dpi);
    imaging.SetVerticalResolution(id, dpi);
    ids.push_back(id);
    if (!first) {
      first = id;
      // The first page creates the file, and its id then stands for the open file in the calls
      // that add the other pages and close it.
      ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(id, thumbs_u16(path), bit_depth == 1 ? 4 : 5, 75), 0);
    } else {
      ASSERT_EQ(imaging.TiffAddToMultiPageFile(first, id), 0);
    }
  }
  // The pages are released only after this, since the id of the first one is needed up to the
  // close.
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(first), 0);
  for (int32_t id : ids) imaging.ReleaseGdPictureImage(id);
}

// Points TMPDIR (the temporary folder of TvxVelmo::GetTempPath in tests) at
// a fresh folder, so that what the calls leave there shows.
class ThumbnailsTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    // Creates missing parents, so a name such as "in/doc.pdf" works in a fresh folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    vx::test::write_bytes_file(path, bytes);
    return path;
  }
  std::string image(const std::string& name, int32_t width, int32_t height, int32_t depth = 24) {
    vx::test::TestImageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bit_depth = depth;
    const std::string path = dir_ / name;
    // The content is PNG whatever extension the name carries.
    vx::test::write_test_image(path, spec, vx::image::FileKind::png);
    return path;
  }

  // Sources and targets live here, apart from temp_, so that a file found in temp_ can only have
  // been left by the calls under test.
  vx::test::TempDir dir_{"vx-thumbs-"};
  vx::test::TempDir temp_{"vx-thumbs-tmp-"};
  // Must stay after temp_, whose path it reads when it is built; in reverse order the override
  // then ends before that folder does.
  vx::test::TmpdirOverride tmpdir_{temp_.path()};
};

// ---- CreateThumbnail, CreateDoubleThumbnail ----------------------------------------

TEST_F(ThumbnailsTest, ThumbnailKeepsTheAspectAndChoosesItsFormatByExtension) {
  // Twice as wide as high, so a width of 200 must give a height of 1000 / 2000 * 200 = 100.
  const std::string source = image("wide.png", 2000, 1000);
  struct Case {
    std::string target;
    vx::image::FileKind kind;
  };
  for (const Case& c : {Case{"out/t.jpg", vx::image::FileKind::jpeg}, Case{"out/t.png", vx::image::FileKind::png}}) {
    SCOPED_TRACE(c.target);
    // The folder "out" does not exist before the first case, so this also covers its creation.
    ASSERT_TRUE(TvxImaging::CreateThumbnail(thumbs_u16(source), thumbs_u16(dir_ / c.target), 200, 80));
    const auto thumb = thumbs_read(dir_ / c.target);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 200);
    EXPECT_EQ(thumb->height(), 100);
  }
  const std::string gif = dir_ / "out/t.gif";
  try {
    TvxImaging::CreateThumbnail(thumbs_u16(source), thumbs_u16(gif), 200, 80);
    ADD_FAILURE() << "a GIF target is refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"unsupported destination file type (" + thumbs_u16(gif) + u")");
  }
  // The type is refused after the thumbnail was computed but before any save, so no file appears.
  EXPECT_FALSE(std::filesystem::exists(gif));
  EXPECT_FALSE(TvxImaging::CreateThumbnail(thumbs_u16(dir_ / "missing.png"), thumbs_u16(dir_ / "m/t.jpg"), 200, 80));
  // The source is tested before the folder is created, so a missing source leaves no trace.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "m"));
  const std::string docx = write("a.docx", "PK");
  EXPECT_THROW(TvxImaging::CreateThumbnail(thumbs_u16(docx), thumbs_u16(dir_ / "d.jpg"), 200, 80), Exception);
}

TEST_F(ThumbnailsTest, PdfThumbnailsTakeTheFirstPageAt75Dpi) {
  const std::string pdf = write("in/doc.pdf", thumbs_text_pdf(2));
  // An A4 page at 75 dpi: 620 x 877 pixels.
  ASSERT_TRUE(TvxImaging::CreateThumbnail(thumbs_u16(pdf), thumbs_u16(dir_ / "p.jpg"), 100, 90));
  auto thumb = thumbs_read(dir_ / "p.jpg");
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 100);
  // 877 / 620 * 100 = 141.45, rounded down to 141.
  EXPECT_EQ(thumb->height(), 141);

  // No final "/": the folder still gets one.
  ASSERT_TRUE(TvxImaging::CreateDoubleThumbnail(thumbs_u16(pdf), thumbs_u16(dir_ / "thumbs"), u"A1", 300, 60, 85));
  // Both heights come from the same 620 x 877 page: 300 wide gives 424.35, so 424, and 60 wide
  // gives 84.87, so 85.
  for (const auto& [name, width, height] : {std::tuple{"A1M.jpg", 300, 424}, std::tuple{"A1S.jpg", 60, 85}}) {
    const auto image = thumbs_read(dir_ / ("thumbs/" + std::string(name)));
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->width(), width) << name;
    EXPECT_EQ(image->height(), height) << name;
  }
  EXPECT_FALSE(
      TvxImaging::CreateDoubleThumbnail(thumbs_u16(dir_ / "none.pdf"), thumbs_u16(dir_ / "t2"), u"B", 300, 60, 85));
  // As with the single thumbnail, false comes before the target folder is made.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "t2"));
}

// ---- CreateThumbnails -------------------------------------------------------------

TEST_F(ThumbnailsTest, ThumbnailsOfEveryPageArePrivateNewFiles) {
  const std::string pdf = write("twelve.pdf", thumbs_text_pdf(12));
  const std::string tiff = dir_ / "three.tif";
  thumbs_solid_tiff(tiff, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, 300, 200);
  const std::string png = image("one.png", 300, 150);
  struct Case {
    std::string source;
    int32_t count;
    int32_t expected;
  };
  // The limit lies below the page count, is 0 for no limit, and lies above the count; then come a
  // TIFF without limit and a plain image, which gives one thumbnail although four are allowed.
  for (const Case& c : {Case{pdf, 5, 5}, Case{pdf, 0, 12}, Case{pdf, 20, 12}, Case{tiff, 0, 3}, Case{png, 4, 1}}) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.count));
    TStringList files;
    // The stale entry must vanish, which shows that the list is emptied and not appended to.
    files.Add(u"stale");
    int32_t count = -1;
    ASSERT_TRUE(TvxImaging::CreateThumbnails(thumbs_u16(c.source), 50, c.count, files, count));
    EXPECT_EQ(count, c.expected);
    const std::vector<std::string> names = thumbs_names(files);
    ASSERT_EQ(names.size(), static_cast<size_t>(c.expected));
    std::smatch id;
    // The id is random, so it is captured from the first name and then demanded of all the others:
    // one call uses one id.
    ASSERT_TRUE(std::regex_match(names[0], id, std::regex(temp_.path() + "/vxThumb_([0-9A-F]{32})_00001~~~\\.jpg")))
        << names[0];
    for (size_t i = 0; i < names.size(); ++i) {
      char number[24];
      // File numbers start at 1 although the index starts at 0.
      std::snprintf(number, sizeof number, "%05zu", i + 1);
      EXPECT_EQ(names[i], temp_.path() + "/vxThumb_" + id[1].str() + "_" + number + "~~~.jpg");
      struct stat st {};
      ASSERT_EQ(::stat(names[i].c_str(), &st), 0) << names[i];
      // The mask leaves only the permission bits; nobody but the owner may read or write the file.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << names[i];
      const auto thumb = thumbs_read(names[i]);
      ASSERT_TRUE(thumb);
      EXPECT_EQ(thumb->width(), 50);
    }
    // Pages of 300 x 200 at width 50 are 33 pixels high, so (25, 15) lies near the middle. A blue
    // third page shows that the selected page changes from one thumbnail to the next.
    if (c.source == tiff) {
      // The pages in order: red, green, blue.
      const auto third = thumbs_read(names[2]);
      EXPECT_TRUE(thumbs_near(thumbs_pixel(*third, 25, 15), 0, 0, 255)) << thumbs_show(thumbs_pixel(*third, 25, 15));
    }
    for (const std::string& name : names) ::unlink(name.c_str());
  }
  // A missing source leaves the caller's list alone.
  TStringList files;
  files.Add(u"kept");
  int32_t count = 7;
  EXPECT_FALSE(TvxImaging::CreateThumbnails(thumbs_u16(dir_ / "none.pdf"), 50, 0, files, count));
  // The counter is reset even when the call answers false, unlike the list, which keeps its entry.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(thumbs_names(files), std::vector<std::string>{"kept"});
}

// ---- CreateMultipageThumbnail ---------------------------------------------------------

// The cell grid of a 200-pixel thumbnail of four or more pages: cells of
// 100 pixels from 1 to 98 and 101 to 197 each way; row and column 0, 99,
// 100, 198 and 199 stay light grey.
TEST_F(ThumbnailsTest, MultipageThumbnailDrawsUpToFourPagesIntoTheGrid) {
  const std::string tiff = dir_ / "five.tif";
  // The fifth page is yellow and must not show up, as the grid ends after four. The square pages
  // fill their cells without white margins.
  thumbs_solid_tiff(tiff, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFF00}, 300, 300);
  const std::string target = dir_ / "grid.jpg";
  ASSERT_TRUE(TvxImaging::CreateMultipageThumbnail(thumbs_u16(tiff), thumbs_u16(target), 200));
  const auto grid = thumbs_read(target);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->width(), 200);
  ASSERT_EQ(grid->height(), 200);
  struct Probe {
    int32_t x, y;
    int r, g, b;
  };
  // One probe sits in the middle of each cell and one near its outer corner, so both the page
  // order and the extent of the cells are checked.
  const Probe probes[] = {
      {50, 50, 255, 0, 0}, {150, 50, 0, 255, 0}, {50, 150, 0, 0, 255}, {150, 150, 0, 0, 0},
      {10, 10, 255, 0, 0}, {190, 10, 0, 255, 0}, {10, 190, 0, 0, 255}, {190, 190, 0, 0, 0},
  };
  for (const Probe& p : probes) {
    const ThumbsRgb got = thumbs_pixel(*grid, p.x, p.y);
    // A tolerance wider than the default allows for the losses of the strong colours at quality
    // 75.
    EXPECT_TRUE(thumbs_near(got, p.r, p.g, p.b, 40)) << p.x << "," << p.y << " " << thumbs_show(got);
  }

  // The JPEG: three components (24 bits) and the quantisation of quality 75
  // (the standard luminance table's first entry 16 at half: 8).
  std::string bytes;
  ASSERT_TRUE(vx::read_whole_file(target, bytes).ok());
  const size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // The component count follows the marker (2 bytes), length (2), precision (1), height (2) and
  // width (2), hence offset 9.
  EXPECT_EQ(static_cast<uint8_t>(bytes[sof + 9]), 3);
  const size_t dqt = bytes.find("\xFF\xDB");
  ASSERT_NE(dqt, std::string::npos);
  // The first table entry follows the marker (2 bytes), length (2) and table number (1), hence
  // offset 5.
  EXPECT_EQ(static_cast<uint8_t>(bytes[dqt + 5]), 8);
}

// Covers a single page, which gets the whole square, a document with more pages than cells, and a
// file that has no pages to render and gets an icon.
TEST_F(ThumbnailsTest, MultipageThumbnailCellsFollowThePageCount) {
  // One page: one cell 1 .. 199 over the light grey; the A4 page fitted on white.
  const std::string one = write("one.pdf", thumbs_text_pdf(1));
  ASSERT_TRUE(TvxImaging::CreateMultipageThumbnail(thumbs_u16(one), thumbs_u16(dir_ / "one.jpg"), 200));
  auto image = thumbs_read(dir_ / "one.jpg");
  ASSERT_TRUE(image);
  // Row 0 lies outside the only cell, which starts at 1, so the fill must show there.
  EXPECT_TRUE(thumbs_light_grey(thumbs_pixel(*image, 0, 0))) << thumbs_show(thumbs_pixel(*image, 0, 0));
  EXPECT_TRUE(thumbs_light_grey(thumbs_pixel(*image, 100, 0))) << thumbs_show(thumbs_pixel(*image, 100, 0));
  // An A4 page fitted into 200 pixels is about 141 wide, which leaves a strip of some 29 pixels on
  // each side. This pixel lies in that strip, so its white comes from the fit and not from the
  // page.
  EXPECT_TRUE(thumbs_near(thumbs_pixel(*image, 5, 100), 255, 255, 255, 6)) << thumbs_show(thumbs_pixel(*image, 5, 100));
  EXPECT_TRUE(thumbs_near(thumbs_pixel(*image, 190, 190), 255, 255, 255, 6));

  // Seven pages: four cells of 100, the middle column grey.
  const std::string seven = write("seven.pdf", thumbs_text_pdf(7));
  ASSERT_TRUE(TvxImaging::CreateMultipageThumbnail(thumbs_u16(seven), thumbs_u16(dir_ / "seven.jpg"), 200));
  image = thumbs_read(dir_ / "seven.jpg");
  ASSERT_TRUE(image);
  for (const auto& [x, y] : {std::pair{10, 50}, std::pair{190, 50}, std::pair{10, 150}, std::pair{190, 150}})
    EXPECT_TRUE(thumbs_near(thumbs_pixel(*image, x, y), 255, 255, 255, 10)) << x << "," << y;
  // Column and row 100 lie between the cells, and column 199 lies to the right of the second one,
  // which ends at 199.
  for (const auto& [x, y] : {std::pair{100, 10}, std::pair{100, 150}, std::pair{50, 100}, std::pair{199, 50}})
    EXPECT_TRUE(thumbs_light_grey(thumbs_pixel(*image, x, y))) << x << "," << y << thumbs_show(thumbs_pixel(*image, x, y));
  // Checked after eleven...
  EXPECT_EQ(LiveBitmapHandles(), 0u) << "every bitmap handle went back";

  // Another kind: the file type's icon, centred on white.
  const std::string docx = write("report.docx", "PK");
  ASSERT_TRUE(TvxImaging::CreateMultipageThumbnail(thumbs_u16(docx), thumbs_u16(dir_ / "icon.jpg"), 64));
  image = thumbs_read(dir_ / "icon.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 64);
  // The corner is white here and not the light grey fill, because the icon path is called with
  // white as its background.
  EXPECT_TRUE(thumbs_near(thumbs_pixel(*image, 1, 1), 255, 255, 255, 6));
}

// The old target is removed at the start and the new file written only at the end, so a failed
// call must leave neither.
TEST_F(ThumbnailsTest, MultipageThumbnailRemovesAnOldTargetAndLeavesNoneOnFailure) {
  const std::string target = write("old.jpg", "an older thumbnail");
  // It starts like a PDF but has no usable structure, so the failure comes from loading the
  // document.
  const std::string damaged = write("damaged.pdf", "%PDF-1.4\nnot really");
  try {
    TvxImaging::CreateMultipageThumbnail(thumbs_u16(damaged), thumbs_u16(target), 100);
    ADD_FAILURE() << "a damaged PDF raises";
  } catch (const Exception& e) {
    // Searching backwards from position 0 tests for a prefix; the status number after the bracket
    // is left open.
    EXPECT_EQ(e.Message().rfind(u"load pdf " + thumbs_u16(damaged) + u" failed (", 0), 0u) << vx::utf16_to_utf8(e.Message());
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  const std::string no_tiff = write("no.tif", "II*\0garbage");
  EXPECT_THROW(TvxImaging::CreateMultipageThumbnail(thumbs_u16(no_tiff), thumbs_u16(target), 100), Exception);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// ---- GenerateWebImages --------------------------------------------------------------

TEST_F(ThumbnailsTest, WebImagesAreNamedAfterTheSourceOrTheTarget) {
  const std::string pdf = write("in/doc.pdf", thumbs_text_pdf(3));
  struct Case {
    std::string target;
    std::string base;
  };
  // The first target ends in "/" and takes the name of the source; the second lends its own name
  // without the extension.
  for (const Case& c : {Case{dir_ / "web/", dir_ / "web/doc"}, Case{dir_ / "web2/page.jpg", dir_ / "web2/page"}}) {
    TStringList files;
    ASSERT_TRUE(TvxImaging::GenerateWebImages(thumbs_u16(pdf), thumbs_u16(c.target), &files, 80, 50, u""));
    std::vector<std::string> expected;
    // Web images count from 0, unlike the temporary thumbnails, which start at 1.
    for (int i = 0; i < 3; ++i) expected.push_back(c.base + "_0000" + std::to_string(i) + ".jpg");
    EXPECT_EQ(thumbs_names(files), expected);
    for (const std::string& name : expected) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  // The given target serves only as a pattern for the names and is never written itself.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "web2/page.jpg"));
  // Without a list; a missing source writes nothing.
  EXPECT_TRUE(TvxImaging::GenerateWebImages(thumbs_u16(pdf), thumbs_u16(dir_ / "web3/"), nullptr, 80, 50, u""));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "web3/doc_00002.jpg"));
  EXPECT_FALSE(TvxImaging::GenerateWebImages(thumbs_u16(dir_ / "none.pdf"), thumbs_u16(dir_ / "web4/"), nullptr, 80,
                                             50, u""));
  // The missing source is noticed before the folder is created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "web4"));
  // A TIFF or PDF that does not load raises rather than answering true
  // with no pages.
  for (const std::string name : {"broken.tif", "broken.pdf"}) {
    const std::string broken = write(name, "not an image at all");
    TStringList files;
    EXPECT_THROW(TvxImaging::GenerateWebImages(thumbs_u16(broken), thumbs_u16(dir_ / "web5/"), &files, 80, 50, u""),
                 Exception)
        << name;
    // Names are added after a successful save only, so a source that does not load adds none.
    EXPECT_EQ(files.Count(), 0);
  }
}

// Each case states the source, the list of text extensions and whether one page should result. The
// folder for temporary files is checked after each, whether the file was converted or refused.
TEST_F(ThumbnailsTest, WebImagesOfTextAndOfficeFilesGoThroughATemporaryTiff) {
  const std::string csv = write("data.csv", "a;b;c\n1;2;3\n");
  const std::string log = write("run.LOG", "started\nstopped\n");
  const std::string txt = write("note.txt", "a note\n");
  const std::string bin = write("blob.bin", "bytes");
  struct Case {
    std::string source;
    std::u16string list;
    bool converted;
  };
  // Dots and case are ignored on both sides, so run.LOG matches ".LOG". A quoted entry with a
  // blank stays one entry, so it does not match bin. The .txt file succeeds without being listed.
  const Case cases[] = {
      {csv, u".LOG, .csv", true},  {log, u".LOG, .csv", true}, {csv, u"", false},
      {txt, u"", true},            {txt, u"csv", true},        {bin, u"\"b in\", x", false},
      {csv, u"\"csv\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + vx::utf16_to_utf8(c.list));
    TStringList files;
    const std::string out = dir_ / "out/";
    EXPECT_EQ(TvxImaging::GenerateWebImages(thumbs_u16(c.source), thumbs_u16(out), &files, 80, 50, c.list),
              c.converted);
    EXPECT_EQ(files.Count(), c.converted ? 1 : 0);
    if (c.converted) {
      const auto page = thumbs_read(vx::utf16_to_utf8(files.Get(0)));
      ASSERT_TRUE(page);
      // The name comes from the original source, not from the intermediate TIFF that was actually
      // read.
      EXPECT_EQ(vx::utf16_to_utf8(files.Get(0)), out + std::filesystem::path(c.source).stem().string() + "_00000.jpg");
    }
    EXPECT_EQ(thumbs_files_in(temp_.path()), 0u) << "the intermediate TIFF is gone";
  }

  // A failure after the conversion: the intermediate TIFF is gone too.
  write("blocked", "a file where the folder should be");
  EXPECT_THROW(TvxImaging::GenerateWebImages(thumbs_u16(csv), thumbs_u16(dir_ / "blocked/x"), nullptr, 80, 50, u"csv"),
               Exception);
  EXPECT_EQ(thumbs_files_in(temp_.path()), 0u);

  // An office document without an office suite: false, nothing written.
  vx::SystemPaths paths = vx::system_paths();
  // Only this one path is changed in a copy of the current ones, so every other tool is still
  // found.
  paths.soffice = dir_ / "no-soffice";
  // Has to stay in scope until the call below is done, as the changed paths apply only while it
  // lives.
  vx::test::ScopedSystemPaths no_office(paths);
  const std::string docx = write("letter.docx", "PK not a document");
  TStringList files;
  // A failed conversion is answered with false, not with a raise, and before any page is written.
  EXPECT_FALSE(TvxImaging::GenerateWebImages(thumbs_u16(docx), thumbs_u16(dir_ / "office/"), &files, 80, 50, u""));
  EXPECT_EQ(files.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "office/letter_00000.jpg"));
  EXPECT_EQ(thumbs_files_in(temp_.path()), 0u);
}

// Checks the resize to the target resolution, the resolution stored in the result, the target of 0
// and the softening of 1-bit pages.
TEST_F(ThumbnailsTest, WebImagesTakeTheTargetResolutionAndSoftenBitonalPages) {
  const std::string colour = dir_ / "colour.tif";
  // Pages of 600 x 300 at 300 dpi with a target of 100 shrink to a third: 200 x 100.
  thumbs_solid_tiff(colour, {0xFF336699, 0xFF996633}, 600, 300, 24, 300);
  TStringList files;
  ASSERT_TRUE(TvxImaging::GenerateWebImages(thumbs_u16(colour), thumbs_u16(dir_ / "w/"), &files, 80, 100, u""));
  ASSERT_EQ(files.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const auto page = thumbs_read(vx::utf16_to_utf8(files.Get(i)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width(), 200);
    EXPECT_EQ(page->height(), 100);
    // The stored resolution must change along with the pixels, or the page would seem to have
    // shrunk on paper.
    EXPECT_NEAR(page->xres(), 100, 0.01);
  }
  // TargetDPI 0 keeps the size.
  ASSERT_TRUE(TvxImaging::GenerateWebImages(thumbs_u16(colour), thumbs_u16(dir_ / "k/"), &files, 80, 0, u""));
  // With a target of 0 no ratio is formed, so the 600 pixels stay.
  EXPECT_EQ(thumbs_read(dir_ / "k/colour_00000.jpg")->width(), 600);

  // A 1-bit page: edges of grey values after softening.
  vx::test::TestImageSpec spec;
  spec.width = 200;
  spec.height = 100;
  spec.bit_depth = 1;
  // Equal to the target below, so no resize takes place and cannot be the source of the greys.
  spec.xres = spec.yres = 100;
  const std::string bitonal = dir_ / "bitonal.tif";
  vx::test::write_test_tiff(bitonal, vx::test::tiff_of_pages(1, spec, 4));
  ASSERT_TRUE(TvxImaging::GenerateWebImages(thumbs_u16(bitonal), thumbs_u16(dir_ / "b/"), nullptr, 95, 100, u""));
  const auto page = thumbs_read(dir_ / "b/bitonal_00000.jpg");
  ASSERT_TRUE(page);
  // The bounds leave out values near black and near white, so only clearly mixed pixels are
  // counted.
  const int64_t greys = vx::test::count_pixels(*page, 0, 0, 200, 100, [](uint8_t r, uint8_t, uint8_t) {
    return r > 70 && r < 185;
  });
  EXPECT_GT(greys, 200) << "the edges are softened";
}

// ---- the imaging object's thumbnails and bitmap handles ---------------------------------

TEST(ImagingObjectThumbnails, ScaleFitAndHandOverBitmaps) {
  GdPictureImaging imaging;
  // A 1-bit stripe pattern (one black, one white column) averages to grey.
  const int32_t bitonal = imaging.CreateNewGdPictureImage(40, 20, 1, 0xFFFFFFFF);
  ASSERT_NE(bitonal, 0);
  // A strip one pixel wide, drawn into every second column, gives 20 black and 20 white columns.
  const int32_t black = imaging.CreateNewGdPictureImage(1, 20, 24, 0xFF000000);
  for (int32_t x = 0; x < 40; x += 2) ASSERT_EQ(imaging.DrawGdPictureImage(black, bitonal, x, 0, 1, 20, 0), 0);
  // Going from 40 to 10 columns merges four into one, two black and two white, so each result
  // pixel should be grey.
  const int32_t grey = imaging.CreateThumbnailHQ(bitonal, 10, 5);
  ASSERT_NE(grey, 0);
  EXPECT_EQ(imaging.GetWidth(grey), 10);
  EXPECT_EQ(imaging.GetHeight(grey), 5);
  // One bit per pixel cannot hold grey, so the thumbnail has to be deeper than its source.
  EXPECT_GT(imaging.GetBitDepth(grey), 1);

  // 200 x 100 red fitted into 50 x 50 on blue: 50 x 25 in the middle.
  const int32_t red = imaging.CreateNewGdPictureImage(200, 100, 24, 0xFFFF0000);
  const int32_t fitted = imaging.CreateThumbnailHQ_2(red, 50, 50, 0xFF0000FF);
  ASSERT_NE(fitted, 0);
  const uintptr_t handle = imaging.GetHBitmapFromGdPictureImageI(fitted);
  ASSERT_NE(handle, 0u);
  TBitmap bitmap;
  bitmap.SetHandle(handle);
  EXPECT_EQ(bitmap.Handle(), handle);
  ASSERT_EQ(bitmap.Width(), 50);
  ASSERT_EQ(bitmap.Height(), 50);
  struct Probe {
    int32_t x, y;
    // TColor keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue, the reverse of
    // the ARGB values used above.
    TColor colour;
  };
  // The fitted image is 25 rows high in 50, so it covers rows 12 to 36. Rows 11 and 37 are the
  // first ones of the blue background on either side.
  for (const Probe& p : {Probe{25, 25, 0x0000FF}, Probe{25, 12, 0x0000FF}, Probe{25, 36, 0x0000FF},
                         Probe{0, 25, 0x0000FF}, Probe{25, 11, 0xFF0000}, Probe{25, 37, 0xFF0000},
                         Probe{25, 0, 0xFF0000}, Probe{49, 49, 0xFF0000}})
    EXPECT_EQ(bitmap.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;

  // A handle goes back once; a freed one names nothing.
  EXPECT_EQ(imaging.ReleaseHBitmapI(handle), 0);
  // The second release reports an error status instead of freeing anything again.
  EXPECT_EQ(imaging.ReleaseHBitmapI(handle), 2);
  TBitmap other;
  EXPECT_THROW(other.SetHandle(handle), EInvalidGraphic);
  // multipage_draw depends on this: its transfer bitmap lives on after the handle has been
  // released.
  EXPECT_EQ(bitmap.pixel(25, 25), 0x0000FFu) << "the bitmap keeps its copy";
  // An empty bitmap after a handle of 0 is what lets the size test in multipage_draw catch a
  // failed handle.
  bitmap.SetHandle(0);
  EXPECT_TRUE(bitmap.Empty());

  // No image, no size: id 0 with a status.
  EXPECT_EQ(imaging.CreateThumbnailHQ(0, 10, 10), 0);
  // A size of 0 is refused with id 0, which is what thumbnail_height counts on when it returns 0
  // for a page without width.
  EXPECT_EQ(imaging.CreateThumbnailHQ(red, 0, 10), 0);
  EXPECT_EQ(imaging.GetStat(), 2);
  EXPECT_EQ(imaging.CreateThumbnailHQ_2(red, 10, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(imaging.GetHBitmapFromGdPictureImageI(0), 0u);
  // The thumbnails are images with ids of their own, so they are released along with their
  // sources.
  for (int32_t id : {bitonal, black, grey, red, fitted}) imaging.ReleaseGdPictureImage(id);
}

}  // namespace
