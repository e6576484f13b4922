// The PDF writer's image pages: coded images pass into the PDF unchanged
// (JPEG, Group 4 of one-strip TIFFs, JPEG 2000), pages of the image's size
// at its resolution, and images without coded bytes encoded by their kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/image/image_io.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::FileKind;
using vx::image::Image;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

std::u16string image_writer_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// GoogleTest builds a new fixture object for each test, so each one writes its sources and PDFs
// into its own directory and the file names can't clash between tests.
class PdfWriterImages : public ::testing::Test {
 protected:
  vx::test::TempDir dir_;
};

// The coded bytes a source file gives the PDF: the whole JPEG or JPEG 2000
// file, the strip of a one-strip Group 4 TIFF.
std::string coded_bytes_of(const std::string& path, FileKind kind) {
  std::string bytes = vx::test::read_file(path);
  // JPEG and JPEG 2000 files go into the PDF whole, so the file's own bytes are the expectation. A
  // TIFF wraps its coded strip in a container, so the strip has to be taken from the decoded
  // image's origin instead.
  if (kind != FileKind::tiff) return bytes;
  std::unique_ptr<Image> image;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and won't compile in a
  // function returning a string. A failed read ends in the empty string below, which the caller
  // asserts against.
  EXPECT_EQ(vx::image::read_image_file(path, image), 0u);
  return image && image->encoded_origin() ? image->encoded_origin()->bytes : std::string();
}

TEST_F(PdfWriterImages, CodedImagesPassUnchangedOnPagesOfTheirSize) {
  struct Source {
    const char* name;
    vx::test::TestImageSpec spec;
    FileKind kind;
    int32_t compression;  // TIFF
    const char* filter;
    const char* pdfimages_encoding;
  };
  // The order of the rows is the order of the pages: expected, stored and the page numbers are all
  // matched to this table by index. scan2.tif has different horizontal and vertical resolutions,
  // so mixing up the two axes would show in its page size.
  std::vector<Source> sources = {
      {"colour.jpg", {640, 480, 24, 200, 200, 1, 0}, FileKind::jpeg, 0, "/DCTDecode", "jpeg"},
      {"grey.jpg", {300, 500, 8, 150, 150, 2, 0}, FileKind::jpeg, 0, "/DCTDecode", "jpeg"},
      {"scan1.tif", {1240, 1754, 1, 150, 150, 3, 0}, FileKind::tiff, 4, "/CCITTFaxDecode", "ccitt"},
      {"scan2.tif", {850, 1100, 1, 100, 120, 4, 0}, FileKind::tiff, 4, "/CCITTFaxDecode", "ccitt"},
      {"photo.jp2", {320, 240, 24, 96, 96, 5, 0}, FileKind::jpeg2000, 0, "/JPXDecode", "jpx"},
  };
  std::vector<std::string> expected;
  GdPictureImaging imaging;
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  for (const Source& s : sources) {
    const std::string path = dir_ / s.name;
    vx::image::EncodeOptions options;
    // Only the TIFF rows name a compression; a 0 in the table is replaced by 65536 before writing.
    options.tiff_compression = s.compression ? s.compression : 65536;
    vx::test::write_test_image(path, s.spec, s.kind, options);
    expected.push_back(coded_bytes_of(path, s.kind));
    ASSERT_FALSE(expected.back().empty()) << s.name;
    // The held image goes out of scope at the end of each pass, while the PDF is saved only after
    // the loop, so the pages must not need it any more by then.
    vx::test::HeldImage image(imaging.CreateGdPictureImageFromFile(image_writer_path(path)));
    ASSERT_NE(image.id, 0) << s.name;
    EXPECT_FALSE(pdf.AddImageFromGdPictureImage(image.id, false, true).empty()) << s.name << " " << pdf.GetStat();
  }
  const std::string out = dir_ / "images.pdf";
  ASSERT_EQ(pdf.SaveToFile(image_writer_path(out)), 0u);

  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(image_writer_path(out), false), 0u);
  ASSERT_EQ(back.GetPageCount(), static_cast<int32_t>(sources.size()));
  // The saved file is inspected separately from the PDF object reading it back, so the raw stream
  // bytes and filter are compared without decoding.
  const std::vector<vx::test::StoredImage> stored = vx::test::stored_images(vx::test::read_file(out));
  ASSERT_EQ(stored.size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    ASSERT_EQ(back.SelectPage(static_cast<int32_t>(i + 1)), 0u);
    // PDF pages are measured in points, 72 to the inch. For scan2.tif, 850 pixels at 100 per inch
    // give 612 points across, and 1100 at 120 give 660 down.
    EXPECT_NEAR(back.GetPageWidth(), s.spec.width / s.spec.xres * 72, 0.01) << s.name;
    EXPECT_NEAR(back.GetPageHeight(), s.spec.height / s.spec.yres * 72, 0.01) << s.name;
    EXPECT_TRUE(back.IsPageImage_3(true)) << s.name;
    EXPECT_EQ(stored[i].page, static_cast<int32_t>(i + 1));
    EXPECT_EQ(stored[i].filter, s.filter) << s.name;
    // Comparing digests keeps a failure message to two short strings instead of dumping whole
    // binary streams.
    EXPECT_EQ(vx::test::sha256_hex(stored[i].raw), vx::test::sha256_hex(expected[i])) << s.name;
  }
  // The skip comes last so that the checks above have already run on machines without the tool.
  if (!vx::test::have_program("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  std::string listing;
  ASSERT_EQ(vx::test::run_program({"pdfimages", "-list", out}, listing), 0) << listing;
  // The spaces around the name make it match as a whole column. The search covers the whole
  // listing, so it shows that an encoding occurs, not on which page; the filter checks above tie
  // each one to its page.
  for (const Source& s : sources)
    EXPECT_NE(listing.find(std::string(" ") + s.pdfimages_encoding + " "), std::string::npos)
        << s.pdfimages_encoding << " missing in\n"
        << listing;
}

TEST_F(PdfWriterImages, ImagesWithoutCodedBytesAreEncodedByTheirKind) {
  struct Case {
    const char* name;
    vx::test::TestImageSpec spec;
    int32_t colour_compression;
    const char* filter;
    double tolerance;  // mean difference of the decoded image
  };
  // A tolerance of 0 demands identical pixels and is used for the lossless rows; the two JPEG rows
  // allow a small mean difference. Later checks address grey as index 1 and palette as index 4, so
  // reordering the rows means changing those too.
  const Case cases[] = {
      {"1 bit", {200, 120, 1, 300, 300, 7, 0}, 3, "/CCITTFaxDecode", 0},
      {"grey", {200, 120, 8, 300, 300, 8, 0}, 3, "/DCTDecode", 4},
      {"colour as JPEG", {200, 120, 24, 300, 300, 9, 0}, 3, "/DCTDecode", 6},
      {"colour as JPEG 2000", {200, 120, 24, 300, 300, 10, 0}, 5, "/JPXDecode", 0},
      {"palette", {200, 120, 8, 300, 300, 11, 12}, 3, "/FlateDecode", 0},
  };
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  ASSERT_EQ(pdf.SetJpegQuality(90), 0u);
  // Lossless JPEG 2000.
  ASSERT_EQ(pdf.SetJpeg2000Quality(0), 0u);
  std::vector<std::unique_ptr<Image>> originals;
  for (const Case& c : cases) {
    // The setting goes from 3 to 5 and back to 3 before anything is saved, yet each row expects
    // its own filter, so it has to take effect when the image is added.
    ASSERT_EQ(pdf.SetCompressionForColorImage(c.colour_compression), 0u);
    originals.push_back(vx::test::make_test_image(c.spec));
    // The image is made a second time from the same spec, leaving the copy in originals untouched
    // for the comparison after reading back.
    vx::test::HeldImage held(vx::test::make_test_image(c.spec));
    // This is the precondition of the test: an image with coded bytes could be passed through
    // unchanged, and the encoder choice would not be exercised.
    ASSERT_EQ(held.image->encoded_origin(), nullptr);
    EXPECT_FALSE(pdf.AddImageFromGdPictureImage(held.id, false, true).empty()) << c.name << " " << pdf.GetStat();
  }
  const std::string out = dir_ / "encoded.pdf";
  ASSERT_EQ(pdf.SaveToFile(image_writer_path(out)), 0u);
  const std::vector<vx::test::StoredImage> stored = vx::test::stored_images(vx::test::read_file(out));
  ASSERT_EQ(stored.size(), std::size(cases));
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(image_writer_path(out), false), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(stored[i].filter, c.filter) << c.name;
    ASSERT_EQ(back.SelectPage(static_cast<int32_t>(i + 1)), 0u);
    vx::test::HeldImage extracted(back.ExtractPageImage(1));
    ASSERT_NE(extracted.id, 0) << c.name << " " << back.GetStat();
    if (c.tolerance == 0)
      EXPECT_TRUE(vx::test::same_pixels(*extracted.image, *originals[i])) << c.name;
    else
      EXPECT_LT(vx::test::mean_difference(*extracted.image, *originals[i]), c.tolerance) << c.name;
  }
  // A grey image goes in as the JPEG our encoder makes at the quality set.
  std::string jpeg;
  vx::image::EncodeOptions options;
  // This must equal the value given to SetJpegQuality above, or the byte-for-byte comparison
  // fails.
  options.quality = 90;
  ASSERT_EQ(vx::image::encode_image(*originals[1], FileKind::jpeg, options, jpeg), 0u);
  EXPECT_EQ(stored[1].raw, jpeg);
  EXPECT_NE(stored[4].dictionary.find("/Indexed"), std::string::npos) << stored[4].dictionary;
}

TEST_F(PdfWriterImages, AlphaIsComposedOverWhite) {
  // Transparent pixels turn white, opaque ones keep their colour.
  std::unique_ptr<Image> made;
  ASSERT_EQ(vx::image::new_image(40, 20, 32, 0x00FF0000, made), 0u);  // transparent red
  vx::test::HeldImage held(std::move(made));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  ASSERT_EQ(pdf.SetJpegQuality(100), 0u);
  ASSERT_FALSE(pdf.AddImageFromGdPictureImage(held.id, false, true).empty());
  const std::string out = dir_ / "alpha.pdf";
  ASSERT_EQ(pdf.SaveToFile(image_writer_path(out)), 0u);
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(image_writer_path(out), false), 0u);
  vx::test::HeldImage extracted(back.ExtractPageImage(1));
  ASSERT_NE(extracted.id, 0);
  // All 800 pixels must be nearly white; the margin of 10 per channel leaves room for JPEG
  // rounding. Had the alpha merely been dropped, the pixels would be red with green and blue near
  // 0, and none would count.
  EXPECT_EQ(vx::test::count_pixels(*extracted.image, 0, 0, 40, 20,
                                   [](uint8_t r, uint8_t g, uint8_t b) { return r > 245 && g > 245 && b > 245; }),
            40 * 20);
}

TEST_F(PdfWriterImages, AResourceWithoutPageIsDrawnWhereAsked) {
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  vx::test::HeldImage held(vx::test::make_test_image({100, 50, 24, 72, 72, 3, 0}));
  // With false as the last argument the image is only registered and its resource name returned;
  // the other tests pass true and get a page for each image.
  const std::u16string resource = pdf.AddImageFromGdPictureImage(held.id, false, false);
  ASSERT_FALSE(resource.empty());
  EXPECT_EQ(pdf.GetPageCount(), 0);
  // Drawing needs a page; then it lies where asked, in millimetres from the top.
  EXPECT_EQ(pdf.DrawImage(resource, 10, 10, 20, 10), 2u);
  ASSERT_EQ(pdf.NewPage(595, 842), 0u);
  ASSERT_EQ(pdf.SetMeasurementUnit(1), 0u);
  ASSERT_EQ(pdf.SetOrigin(1), 0u);
  // The y given is the image's lower edge, even though y counts down from the top. At x 10 and y
  // 60 with size 40 by 20, it spans x 10 to 50 and y 40 to 60, which the corner checks below
  // confirm.
  ASSERT_EQ(pdf.DrawImage(resource, 10, 60, 40, 20), 0u);
  // An unknown resource name is refused and must draw nothing, so the page still counts one image
  // afterwards.
  EXPECT_EQ(pdf.DrawImage(u"Im999", 10, 60, 40, 20), 2u);
  ASSERT_EQ(pdf.GetPageImageCount(), 1);
  float x0, y0, x1, y1, x2, y2, x3, y3;
  ASSERT_EQ(pdf.GetPageImageCoordinates(0, x0, y0, x1, y1, x2, y2, x3, y3), 0u);
  EXPECT_NEAR(x2, 10, 0.01);  // lower-left
  EXPECT_NEAR(y2, 60, 0.01);
  EXPECT_NEAR(x1, 50, 0.01);  // upper-right
  EXPECT_NEAR(y1, 40, 0.01);
  // Codes other than 1 and 2 are refused.
  EXPECT_TRUE(pdf.AddImageFromGdPictureImage_2(held.id, 9).empty());
  // The add call reports failure only as an empty name; the reason is read from GetStat before
  // another call on the document can replace it.
  EXPECT_EQ(pdf.GetStat(), 2u);
  EXPECT_TRUE(pdf.AddImageFromGdPictureImage(0, false, true).empty());
  EXPECT_EQ(pdf.GetStat(), 2u);
}

}  // namespace
