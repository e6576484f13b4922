// The PDF writer's mixed raster content (AddImageFromGdPictureImage_2 with
// code 2): a colour page becomes a background, a foreground and its
// Group 4 mask at half the bytes of the plain page or less, and looks and
// reads as the source does; a 1-bit page goes in as Group 4 alone.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPicturePDF;

// The PDF of one page of the image added with the code.
std::string mixed_raster_pdf(const std::string& path, int32_t image_id, int32_t code) {
  // EXPECT is used here because a fatal ASSERT needs a function that returns void. After a failed
  // step the function still goes on, and the caller's own checks of the bytes fail as well.
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.NewPDF(), 0u);
  EXPECT_FALSE(pdf.AddImageFromGdPictureImage_2(image_id, code).empty()) << pdf.GetStat();
  EXPECT_EQ(pdf.SaveToFile(vx::utf8_to_utf16(path)), 0u);
  return vx::test::read_file(path);
}

// A set drops the order and the repeats of the words, so two readings count as equal when the same
// words were recognised, even if the lines came out in another order.
std::set<std::string> mixed_raster_words(int32_t image_id) {
  vx::imaging_sdk::GdPictureOCR ocr;
  EXPECT_EQ(ocr.SetImage(image_id), 0u);
  const std::u16string text = ocr.GetOCRResultText(ocr.RunOCR());
  EXPECT_EQ(ocr.GetStat(), 0u);
  return vx::test::words_of(text);
}

TEST(PdfWriterMixedRaster, AColourPageTakesHalfTheBytesAndLooksAndReadsAsTheSource) {
  vx::test::TempDir dir;
  vx::test::TextPageSpec spec;
  spec.shaded = true;
  spec.dpi = 200;
  std::shared_ptr<Image> source = vx::test::make_text_page(spec).image;
  vx::test::HeldImage page(source);
  // Both files hold the same picture and differ only in the code, so the plain one is the
  // yardstick for the size check below.
  const std::string plain = mixed_raster_pdf(dir / "plain.pdf", page.id, 1);
  const std::string mixed = mixed_raster_pdf(dir / "mixed.pdf", page.id, 2);

  const std::vector<vx::test::StoredImage> images = vx::test::stored_images(mixed);
  // The list holds only the two JPEG layers. The stencil mask does not appear in it, so its filter
  // and its /ImageMask entry are looked for in the raw bytes.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].filter, "/DCTDecode");
  EXPECT_EQ(images[1].filter, "/DCTDecode");
  EXPECT_NE(images[1].dictionary.find("/Mask"), std::string::npos) << images[1].dictionary;
  EXPECT_NE(mixed.find("/CCITTFaxDecode"), std::string::npos);
  EXPECT_NE(mixed.find("/ImageMask true"), std::string::npos);
  // Doubling the small side avoids the rounding of an integer division: 100,000 plain bytes allow
  // at most 50,000 mixed ones.
  EXPECT_LE(mixed.size() * 2, plain.size()) << mixed.size() << " bytes against " << plain.size();

  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(dir / "mixed.pdf"), true), 0u);
  EXPECT_NEAR(pdf.GetPageWidth(), 6 * 72, 0.01);
  // 200 dpi is the resolution the source was made with, so a page six inches wide comes back 1200
  // pixels wide and can be compared with the source pixel by pixel.
  const int32_t rendered = pdf.RenderPageToGdPictureImage(200, true);
  ASSERT_NE(rendered, 0);
  const std::shared_ptr<Image> rendering = ImageRegistry::instance().find(rendered);
  EXPECT_LE(vx::test::mean_difference(*rendering, *source), 10);
  EXPECT_EQ(mixed_raster_words(rendered), mixed_raster_words(page.id));
  ImageRegistry::instance().release(rendered);
}

TEST(PdfWriterMixedRaster, AOneBitPageGoesInAsGroup4Alone) {
  vx::test::TempDir dir;
  // The third value is the bit depth. With a single bit there is no colour to split into layers.
  vx::test::HeldImage page(vx::test::make_test_image({300, 200, 1, 300, 300, 5, 0}));
  const std::string pdf = mixed_raster_pdf(dir / "bits.pdf", page.id, 2);
  const std::vector<vx::test::StoredImage> images = vx::test::stored_images(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].filter, "/CCITTFaxDecode");
  EXPECT_EQ(images[0].dictionary.find("/Mask"), std::string::npos);
}

}  // namespace
