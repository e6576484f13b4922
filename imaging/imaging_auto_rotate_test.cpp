// TvxImaging's orientation and rotation of files: the orientation of
// turned text pages, images and multi-page TIFFs turned upright in place
// (and left alone when upright or of a kind that is not written), the
// working files, text PDFs given the /Rotate that shows them upright, and
// image PDFs rebuilt from upright page images (coded bytes passed on,
// rendered pages at the resolution the rotation rules give, mixed raster
// content, a page with a logo and a line of text rendered whole, the PDF/A
// conformance kept). Pages are small (150 dpi, a few inches) so that the
// OCR engine's work stays short.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::FileKind;
using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

std::u16string rotation_path(const std::string& path) { return vx::utf8_to_utf16(path); }

vx::test::TextPage rotation_page(int32_t turned, double dpi = 150) {
  vx::test::TextPageSpec spec;
  spec.dpi = dpi;
  spec.turned = turned;
  return vx::test::make_text_page(spec);
}

void write_rotation_page(const std::string& path, int32_t turned, FileKind kind) {
  ASSERT_EQ(vx::image::save_image(*rotation_page(turned).image, path, kind, {}), 0u);
}

// A multi-page Group 4 TIFF of upright text pages, the pages at the
// indices of `turned_270` (from 1) turned 270 degrees clockwise.
void write_rotation_tiff(const std::string& path, int32_t pages, const std::vector<int32_t>& turned_270) {
  GdPictureImaging imaging;
  std::vector<int32_t> ids;
  for (int32_t p = 1; p <= pages; ++p) {
    const bool turned = std::find(turned_270.begin(), turned_270.end(), p) != turned_270.end();
    int32_t id = 0;
    ImageRegistry::instance().add(std::shared_ptr<Image>(rotation_page(turned ? 270 : 0).image), id);
    ASSERT_EQ(imaging.ConvertTo1BppFast(id), 0u);
    ids.push_back(id);
  }
  ASSERT_EQ(imaging.TiffSaveAsMultiPageFile_2(ids[0], rotation_path(path), 4, 75), 0u);
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_EQ(imaging.TiffAddToMultiPageFile(ids[0], ids[i]), 0u);
  ASSERT_EQ(imaging.TiffCloseMultiPageFile(ids[0]), 0u);
  for (int32_t id : ids) imaging.ReleaseGdPictureImage(id);
}

int64_t modification_time_ns(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void make_old(const std::string& path) {
  struct utimbuf times {};
  times.actime = times.modtime = 1'000'000'000;
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// The 1-bit pixels of page `page` (from 1) of a TIFF.
std::vector<uint8_t> tiff_page_pixels(const std::string& path, int32_t page) {
  GdPictureImaging imaging;
  const int32_t id = imaging.TiffCreateMultiPageFromFile(rotation_path(path));
  EXPECT_NE(id, 0);
  EXPECT_EQ(imaging.TiffSelectPage(id, page), 0u);
  std::vector<uint8_t> pixels = vx::test::black_pixels(*ImageRegistry::instance().find(id));
  imaging.ReleaseGdPictureImage(id);
  return pixels;
}

std::vector<uint8_t> upright_page_pixels() {
  auto image = rotation_page(0).image;
  int32_t id = 0;
  ImageRegistry::instance().add(std::shared_ptr<Image>(std::move(image)), id);
  GdPictureImaging imaging;
  imaging.ConvertTo1BppFast(id);
  std::vector<uint8_t> pixels = vx::test::black_pixels(*ImageRegistry::instance().find(id));
  imaging.ReleaseGdPictureImage(id);
  return pixels;
}

class AutoRotateTest : public ::testing::Test {
 protected:
  vx::test::TempDir dir_;
};

TEST_F(AutoRotateTest, TheOrientationOfATurnedPageIsItsClockwiseTurn) {
  EXPECT_EQ(TvxImaging::GetImageOrientation(rotation_path(dir_ / "missing.png")), 0);
  for (int32_t turned : {0, 90, 180, 270}) {
    const std::string path = dir_ / ("page" + std::to_string(turned) + ".png");
    write_rotation_page(path, turned, FileKind::png);
    EXPECT_EQ(TvxImaging::GetImageOrientation(rotation_path(path)), turned) << path;
  }
}

TEST_F(AutoRotateTest, WorkingFilesSitBesideTheFileWithTheLowerCasedExtension) {
  ASSERT_TRUE(vx::test::write_file(dir_ / "Scan~~~.tif", "taken"));
  struct Case {
    std::string name;
    std::string working;
  };
  const Case cases[] = {{"Report.PDF", "Report~~~.pdf"},
                        {"Scan.TIF", "Scan~~~-2.tif"},
                        {"archive.tar.GZ", "archive.tar~~~.gz"},
                        {"noext", "noext~~~"}};
  for (const Case& c : cases)
    EXPECT_EQ(vx::imaging::rotation_working_file(rotation_path(dir_ / c.name)), rotation_path(dir_ / c.working))
        << c.name;
}

TEST_F(AutoRotateTest, AnImageThatReadsUpsideDownIsReplacedUnderItsOwnName) {
  // The kinds that are written: JPEG, BMP and JBIG2 (the last only where
  // SaveAsJBIG2 writes).
  enum class Kind { jpeg, bmp, jbig2 };
  struct Case {
    const char* name;
    const char* working;
    Kind kind;
  };
  const Case cases[] = {{"page.jpg", "page~~~.jpg", Kind::jpeg},
                        {"page.BMP", "page~~~.bmp", Kind::bmp},
                        {"page.jb2", "page~~~.jb2", Kind::jbig2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = rotation_path(dir_ / c.name);
    GdPictureImaging imaging;
    int32_t id = 0;
    ImageRegistry::instance().add(std::shared_ptr<Image>(rotation_page(180).image), id);
    const uint32_t saved = c.kind == Kind::jpeg  ? imaging.SaveAsJPEG(id, path)
                           : c.kind == Kind::bmp ? imaging.SaveAsBMP(id, path)
                                                 : imaging.SaveAsJBIG2(id, path);
    imaging.ReleaseGdPictureImage(id);
    ASSERT_EQ(saved, 0u);
    ASSERT_TRUE(TvxImaging::AutoRotateImage(path, false));
    EXPECT_EQ(TvxImaging::GetImageOrientation(path), 0);
    EXPECT_FALSE(vx::test::exists(dir_ / c.working));
  }
}

TEST_F(AutoRotateTest, FilesThatNeedNoWriteKeepTheirBytes) {
  // Upright TIFF pages, also with deskewing; a PNG that reads 90 is turned
  // in memory only.
  const std::string tiff = dir_ / "upright.tif", png = dir_ / "turned.png";
  write_rotation_tiff(tiff, 2, {});
  write_rotation_page(png, 90, FileKind::png);
  for (const std::string& path : {tiff, png}) make_old(path);
  const std::string tiff_bytes = vx::test::read_file(tiff), png_bytes = vx::test::read_file(png);
  for (const bool deskew : {false, true}) {
    SCOPED_TRACE(deskew ? "deskew" : "no deskew");
    EXPECT_TRUE(TvxImaging::AutoRotateImage(rotation_path(tiff), deskew));
    EXPECT_EQ(vx::test::read_file(tiff), tiff_bytes);
    EXPECT_EQ(modification_time_ns(tiff), 1'000'000'000'000'000'000);
  }
  EXPECT_TRUE(TvxImaging::AutoRotateImage(rotation_path(png), false));
  EXPECT_EQ(vx::test::read_file(png), png_bytes);
  EXPECT_EQ(modification_time_ns(png), 1'000'000'000'000'000'000);
  // Neither an image nor there.
  ASSERT_TRUE(vx::test::write_file(dir_ / "notes.txt", "text"));
  EXPECT_FALSE(TvxImaging::AutoRotateImage(rotation_path(dir_ / "notes.txt"), false));
  EXPECT_FALSE(TvxImaging::AutoRotateImage(rotation_path(dir_ / "missing.jpg"), false));
  EXPECT_FALSE(TvxImaging::AutoRotate(rotation_path(dir_ / "missing.pdf"), true, false));
}

TEST_F(AutoRotateTest, AMultiPageTiffIsRewrittenWithItsTurnedPageUpright) {
  // Scan.TIF beside an existing Scan~~~.tif: the work goes through
  // Scan~~~-2.tif, which is gone afterwards.
  const std::string path = dir_ / "Scan.TIF";
  write_rotation_tiff(path, 4, {3});
  ASSERT_TRUE(vx::test::write_file(dir_ / "Scan~~~.tif", "taken"));
  const std::vector<uint8_t> before[] = {tiff_page_pixels(path, 1), tiff_page_pixels(path, 2),
                                         tiff_page_pixels(path, 4)};
  ASSERT_TRUE(TvxImaging::AutoRotate(rotation_path(path), true, false));
  EXPECT_EQ(vx::test::read_file(dir_ / "Scan~~~.tif"), "taken");
  EXPECT_FALSE(vx::test::exists(dir_ / "Scan~~~-2.tif"));
  EXPECT_EQ(TvxImaging::GetPageCount(rotation_path(path)), 4);
  EXPECT_EQ(tiff_page_pixels(path, 1), before[0]);
  EXPECT_EQ(tiff_page_pixels(path, 2), before[1]);
  EXPECT_EQ(tiff_page_pixels(path, 4), before[2]);
  // Page 3 turned 90 degrees clockwise is the upright page.
  EXPECT_TRUE(tiff_page_pixels(path, 3) == upright_page_pixels());
  GdPictureImaging imaging;
  const int32_t id = imaging.TiffCreateMultiPageFromFile(rotation_path(path));
  ASSERT_EQ(imaging.TiffSelectPage(id, 3), 0u);
  const std::string page3 = dir_ / "page3.tif";
  ASSERT_EQ(imaging.SaveAsTIFF(id, rotation_path(page3), 4), 0u);
  imaging.ReleaseGdPictureImage(id);
  EXPECT_EQ(TvxImaging::GetImageOrientation(rotation_path(page3)), 0);
}

TEST_F(AutoRotateTest, AFileThatDoesNotLoadRaisesAndStays) {
  const std::string path = dir_ / "damaged.tif";
  ASSERT_TRUE(vx::test::write_file(path, "not a TIFF at all"));
  EXPECT_THROW(TvxImaging::AutoRotateImage(rotation_path(path), false), Exception);
  EXPECT_EQ(vx::test::read_file(path), "not a TIFF at all");
  EXPECT_FALSE(vx::test::exists(dir_ / "damaged~~~.tif"));
}

// ---- PDFs ----------------------------------------------------------------------------

constexpr char kAutoRotateProducerUtf8[] = "VELMO® MOSREL™ (Imaging SDK Version 7.2.0)";

// The rendering of a page of a PDF at a low resolution (the test holds it
// after the registry let go).
std::shared_ptr<Image> rendered_page(const std::string& pdf_path, int32_t page, float dpi = 50) {
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(rotation_path(pdf_path), true), 0u);
  EXPECT_EQ(pdf.SelectPage(page), 0u);
  const int32_t id = pdf.RenderPageToGdPictureImage(dpi, true);
  EXPECT_NE(id, 0);
  std::shared_ptr<Image> image = ImageRegistry::instance().find(id);
  ImageRegistry::instance().release(id);
  return image;
}

int32_t text_rotation_of(const std::string& pdf_path, int32_t page) {
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(rotation_path(pdf_path), true), 0u);
  pdf.SelectPage(page);
  pdf.NormalizePage();
  return pdf.GuessPageTextRotation();
}

TEST_F(AutoRotateTest, TextPdfPagesGetTheRotationThatShowsThemUpright) {
  using vx::test::TextDirection;
  vx::test::TextPdfSpec spec;
  const std::u16string line = u"Orientation of this page is tested here";
  spec.pages = {{{line, line}, TextDirection::upright, 0},
                {{line, line}, TextDirection::bottom_to_top, 0},
                // /Rotate 90 on upright content: shown top to bottom.
                {{line, line}, TextDirection::upright, 90}};
  const std::string path = dir_ / "Report.PDF";
  vx::test::write_text_pdf(path, spec);
  const auto first_before = rendered_page(path, 1);
  ASSERT_TRUE(TvxImaging::AutoRotatePDF(rotation_path(path), true, false));
  EXPECT_FALSE(vx::test::exists(dir_ / "Report~~~.pdf"));
  const std::string written = vx::test::read_file(path);
  EXPECT_EQ(vx::test::page_entry(written, 2, "/Rotate"), "90");
  for (int32_t page = 1; page <= 3; ++page) EXPECT_EQ(text_rotation_of(path, page), 0) << "page " << page;
  EXPECT_LT(vx::test::mean_difference(*rendered_page(path, 1), *first_before), 0.5);
  EXPECT_EQ(vx::test::info_entry(written, "/Producer"), kAutoRotateProducerUtf8);

  // Upright pages only: the file stays as it is.
  vx::test::TextPdfSpec upright;
  upright.pages = {{{line}, TextDirection::upright, 0}};
  const std::string kept = dir_ / "upright.pdf";
  vx::test::write_text_pdf(kept, upright);
  make_old(kept);
  const std::string kept_bytes = vx::test::read_file(kept);
  EXPECT_TRUE(TvxImaging::AutoRotate(rotation_path(kept), true, false));
  EXPECT_EQ(vx::test::read_file(kept), kept_bytes);
  EXPECT_EQ(modification_time_ns(kept), 1'000'000'000'000'000'000);
}

// A scan page of one image over the whole page, or of the images given.
vx::test::ScanImage jpeg_page_image(const Image& image, double width_points, double height_points) {
  vx::test::ScanImage scan;
  scan.kind = vx::test::ScanImageKind::jpeg_rgb;
  scan.width = image.width();
  scan.height = image.height();
  scan.w = width_points;
  scan.h = height_points;
  EXPECT_EQ(vx::image::encode_image(image, FileKind::jpeg, {}, scan.bytes), 0u);
  return scan;
}

vx::test::ScanPage single_jpeg_page(int32_t turned) {
  const vx::test::TextPage text = rotation_page(turned);
  vx::test::ScanPage page;
  page.width = text.width * 72.0 / 150;
  page.height = text.height * 72.0 / 150;
  page.images.push_back(jpeg_page_image(*text.image, page.width, page.height));
  return page;
}

const char kPdfa2bClaim[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</"
    "pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

TEST_F(AutoRotateTest, AnImagePdfIsRebuiltFromUprightPageImagesPassingCodedBytesOn) {
  // Three JPEG pages, the second upside down, claiming PDF/A-2b.
  vx::test::ScanPdfSpec spec;
  spec.pages = {single_jpeg_page(0), single_jpeg_page(180), single_jpeg_page(0)};
  spec.xmp = kPdfa2bClaim;
  const std::string path = dir_ / "scan.pdf";
  vx::test::write_bytes_file(path, vx::test::scan_pdf_bytes(spec));
  ASSERT_TRUE(TvxImaging::AutoRotatePDF(rotation_path(path), true, false));

  const std::string written = vx::test::read_file(path);
  const std::vector<vx::test::StoredImage> images = vx::test::stored_images(written);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_TRUE(images[0].raw == spec.pages[0].images[0].bytes);
  EXPECT_TRUE(images[2].raw == spec.pages[2].images[0].bytes);
  EXPECT_FALSE(images[1].raw == spec.pages[1].images[0].bytes);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(rotation_path(path), true), 0u);
  EXPECT_EQ(pdf.GetPDFAConformance(), 5);
  EXPECT_EQ(pdf.GetProducer(), vx::utf8_to_utf16(kAutoRotateProducerUtf8));
  ASSERT_EQ(pdf.SelectPage(2), 0u);
  float h = 0, v = 0;
  ASSERT_EQ(pdf.GetPageImageResolution(0, h, v), 0u);
  EXPECT_NEAR(h, 150, 0.5);
  EXPECT_NEAR(v, 150, 0.5);
  const int32_t id = pdf.ExtractPageImage(1);
  ASSERT_NE(id, 0);
  const std::string page2 = dir_ / "page2.jpg";
  GdPictureImaging imaging;
  ASSERT_EQ(imaging.SaveAsJPEG(id, rotation_path(page2)), 0u);
  imaging.ReleaseGdPictureImage(id);
  pdf.CloseDocument();
  EXPECT_EQ(TvxImaging::GetImageOrientation(rotation_path(page2)), 0);
  const auto failures = vx::pdf::check_pdfa(written);
  EXPECT_TRUE(failures.empty()) << failures.size() << " rules failed, the first " << failures.front().rule;
}

TEST_F(AutoRotateTest, PagesFromTheFirstOfMixedBitDepthsOnCarryAMask) {
  // Page 1: a 600-dpi colour text image over the page and a smaller 1-bit
  // image; it is rendered at 400 dpi. Page 2: one JPEG, turned 90.
  vx::test::TextPageSpec spec;
  spec.dpi = 600;
  spec.width_inches = 3;
  spec.height_inches = 1.5;
  spec.lines = {"Mixed pages keep", "their text layer"};
  const vx::test::TextPage large = vx::test::make_text_page(spec);
  vx::test::ScanPage first;
  first.width = 3 * 72;
  first.height = 1.5 * 72;
  first.images.push_back(jpeg_page_image(*large.image, first.width, first.height));
  vx::test::ScanImage small;
  small.kind = vx::test::ScanImageKind::group4;
  small.width = 200;
  small.height = 100;
  small.x = 10;
  small.y = 10;
  small.w = 40;
  small.h = 20;
  first.images.push_back(small);
  vx::test::ScanPdfSpec pdf_spec;
  pdf_spec.pages = {first, single_jpeg_page(90)};
  const std::string path = dir_ / "mixed.pdf";
  vx::test::write_bytes_file(path, vx::test::scan_pdf_bytes(pdf_spec));
  ASSERT_TRUE(TvxImaging::AutoRotatePDF(rotation_path(path), true, false));

  const std::vector<vx::test::StoredImage> images = vx::test::stored_images(vx::test::read_file(path));
  // Each page: the background and the foreground with its Group 4 mask.
  ASSERT_EQ(images.size(), 4u);
  for (int32_t page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    int masked = 0;
    for (const vx::test::StoredImage& image : images)
      if (image.page == page && image.dictionary.find("/Mask") != std::string::npos) ++masked;
    EXPECT_EQ(masked, 1);
  }
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(rotation_path(path), true), 0u);
  ASSERT_EQ(pdf.SelectPage(1), 0u);
  // The background at a third of 400 dpi over the 3-inch page.
  int32_t width = 0, height = 0;
  ASSERT_EQ(pdf.GetPageImageSize(0, width, height), 0u);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 200);
  EXPECT_NEAR(pdf.GetPageWidth(), 216, 0.5);
  ASSERT_EQ(pdf.SelectPage(2), 0u);
  EXPECT_GT(pdf.GetPageWidth(), pdf.GetPageHeight());  // turned upright: 3 x 6 inches became 6 x 3
}

TEST_F(AutoRotateTest, APageWithALogoAndALineOfTextIsRenderedNotReplacedByTheLogo) {
  // Three scanned pages (the first upside down) make it an image PDF; the
  // fourth holds a small logo and a line of text.
  vx::test::ScanPdfSpec spec;
  spec.pages = {single_jpeg_page(180), single_jpeg_page(0), single_jpeg_page(0)};
  vx::test::ScanPage logo_page;
  logo_page.width = spec.pages[0].width;
  logo_page.height = spec.pages[0].height;
  vx::test::ScanImage logo;
  logo.kind = vx::test::ScanImageKind::jpeg_rgb;
  logo.width = 400;
  logo.height = 200;
  logo.x = 300;
  logo.y = 150;
  logo.w = 100;
  logo.h = 50;
  logo_page.images.push_back(logo);
  logo_page.text = "Invoice 4711 dated 12 March";
  spec.pages.push_back(logo_page);
  const std::string path = dir_ / "logo.pdf";
  vx::test::write_bytes_file(path, vx::test::scan_pdf_bytes(spec));
  const std::string source = dir_ / "source.pdf";
  vx::test::write_bytes_file(source, vx::test::read_file(path));
  ASSERT_TRUE(TvxImaging::AutoRotatePDF(rotation_path(path), true, false));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(rotation_path(path), true), 0u);
  ASSERT_EQ(pdf.GetPageCount(), 4);
  ASSERT_EQ(pdf.SelectPage(4), 0u);
  int32_t width = 0, height = 0;
  ASSERT_EQ(pdf.GetPageImageSize(0, width, height), 0u);
  EXPECT_EQ(width, 1800);  // the page at 300 dpi, not the 400-pixel logo
  pdf.CloseDocument();
  EXPECT_LT(vx::test::mean_difference(*rendered_page(path, 4, 72), *rendered_page(source, 4, 72)), 3);
}

}  // namespace
