// The reading side of the imaging SDK's PDF object on the fixture PDFs:
// pages, text and its direction, rendering with and without form fields,
// page images against the scan manifest, document information, XMP and the
// PDF/A conformance, rendering on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPicturePDF;

std::u16string u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// A fixture written to a file of the test's folder.
std::string on_disk(const vx::test::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir / name;
  vx::test::write_bytes_file(path, bytes);
  return path;
}

// An image id's image, released from the registry when the holder goes.
struct RegisteredImage {
  // Image ids start out as the result of a render or extract call, and those calls give 0 when
  // they fail. The tests therefore assert on the id before they dereference the image.
  explicit RegisteredImage(int32_t image_id) : id(image_id), image(ImageRegistry::instance().find(image_id)) {}
  // Each holder releases its id, so keep it where it was built: a copy would release the same id a
  // second time.
  ~RegisteredImage() {
    if (id) ImageRegistry::instance().release(id);
  }
  int32_t id;
  std::shared_ptr<Image> image;
};

// Pixels of the area that are red.
int64_t red_pixels(const Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The limits on green and blue keep white out, whose red is 255 as well. The right and bottom
  // bounds are exclusive, so a full area counts (right - left) * (bottom - top) pixels.
  return vx::test::count_pixels(image, left, top, right, bottom,
                                [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g < 80 && b < 80; });
}

class PdfReading : public ::testing::Test {
 protected:
  vx::test::TempDir dir_;
};

// ---- the text PDF ---------------------------------------------------------------------

TEST_F(PdfReading, TextPdfGivesPagesBoxesRotationAndEveryLine) {
  const vx::test::TextPdfSpec spec = vx::test::default_text_pdf();
  const std::string path = on_disk(dir_, "text.pdf", vx::test::default_text_pdf_bytes());
  // Both loading modes have to give identical results, so the whole check runs once with the file
  // left on disk and once with it read into memory.
  for (bool in_memory : {false, true}) {
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(u16(path), in_memory), 0u);
    ASSERT_EQ(pdf.GetPageCount(), static_cast<int32_t>(spec.pages.size()));
    for (int32_t p = 1; p <= pdf.GetPageCount(); ++p) {
      ASSERT_EQ(pdf.SelectPage(p), 0u);
      // An A4 page in points, 595.28 by 841.89, rounded. Page 3 is turned by 90 degrees and still
      // has to report 595 by 842: these sizes are those of the page before its rotation.
      EXPECT_EQ(std::lround(pdf.GetPageWidth()), 595) << "page " << p;
      EXPECT_EQ(std::lround(pdf.GetPageHeight()), 842) << "page " << p;
      EXPECT_EQ(pdf.GetPageRotation(), p == 3 ? 90 : 0) << "page " << p;
      const std::u16string text = pdf.GetPageText();
      for (const std::u16string& line : spec.pages[static_cast<size_t>(p - 1)].lines)
        EXPECT_NE(text.find(line + u"\r\n"), std::u16string::npos)
            << "page " << p << " lacks \"" << vx::utf16_to_utf8(line) << "\" in:\n"
            << vx::utf16_to_utf8(text);
      EXPECT_TRUE(pdf.PageHasText());
      EXPECT_FALSE(pdf.IsPageImage_3(true));
      EXPECT_EQ(pdf.GetPageImageCount(), 0);
    }
    // Page numbers run from 1. A number past the last page and the number 0 both get status 2.
    EXPECT_EQ(pdf.SelectPage(11), 2u);
    EXPECT_EQ(pdf.SelectPage(0), 2u);
    EXPECT_EQ(pdf.CloseDocument(), 0u);
  }
}

TEST_F(PdfReading, TextDirectionsAsDisplayed) {
  vx::test::TextPdfSpec spec;
  const std::u16string line = u"Größe Übung äöü ß ÄÖÜ € Straße";
  struct Case {
    vx::test::TextDirection direction;
    int32_t rotate;
    // Degrees counter-clockwise as the reader sees the text: the direction's angle less the page's
    // clockwise rotation, modulo 360. Bottom-to-top text (90) on a page turned by 90 gives 0, and
    // upright text (0) on that page gives -90, which is 270.
    int32_t expected;
  };
  const Case cases[] = {
      {vx::test::TextDirection::upright, 0, 0},
      {vx::test::TextDirection::bottom_to_top, 0, 90},
      {vx::test::TextDirection::upside_down, 0, 180},
      {vx::test::TextDirection::top_to_bottom, 0, 270},
      // Displayed turned by the page's rotation: upright text on a page
      // turned 90 degrees clockwise runs top to bottom.
      {vx::test::TextDirection::upright, 90, 270},
      {vx::test::TextDirection::bottom_to_top, 90, 0},
  };
  for (const Case& c : cases) {
    vx::test::TextPdfPage page;
    page.lines = {line, line, line};
    page.direction = c.direction;
    page.rotate = c.rotate;
    // Pages are added in the order of the cases, so case i is checked on page i + 1 below.
    spec.pages.push_back(page);
  }
  const std::string path = on_disk(dir_, "directions.pdf", vx::test::text_pdf_bytes(spec));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(pdf.SelectPage(static_cast<int32_t>(i + 1)), 0u);
    EXPECT_EQ(pdf.GuessPageTextRotation(), cases[i].expected) << "page " << i + 1;
  }
  // The default fixture: upright page 1, bottom-to-top page 5.
  const std::string text_path = on_disk(dir_, "text.pdf", vx::test::default_text_pdf_bytes());
  // Loading over an open document, with no CloseDocument between, has to succeed and replace it.
  ASSERT_EQ(pdf.LoadFromFile(u16(text_path), false), 0u);
  pdf.SelectPage(1);
  EXPECT_EQ(pdf.GuessPageTextRotation(), 0);
  pdf.SelectPage(5);
  EXPECT_EQ(pdf.GuessPageTextRotation(), 90);
}

TEST_F(PdfReading, RenderingAppliesTheRotationAndTheResolution) {
  const std::string path = on_disk(dir_, "text.pdf", vx::test::default_text_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  ASSERT_EQ(pdf.SelectPage(3), 0u);
  // Pixels are points * dpi / 72: 842 * 150 / 72 is 1754 and 595 * 150 / 72 is 1240. The page's
  // rotation puts the long side across, unlike the sizes GetPageWidth and GetPageHeight give.
  RegisteredImage turned(pdf.RenderPageToGdPictureImage(150, true));
  ASSERT_NE(turned.id, 0) << pdf.GetStat();
  EXPECT_EQ(turned.image->width(), 1754);
  EXPECT_EQ(turned.image->height(), 1240);
  EXPECT_EQ(turned.image->pixel_format(), vx::image::kFormat24bppRgb);
  EXPECT_DOUBLE_EQ(turned.image->xres(), 150);
  ASSERT_EQ(pdf.SelectPage(1), 0u);
  // At 72 dpi one point becomes one pixel, so the image has the page's rounded size. This variant
  // takes the pixel format from the caller.
  RegisteredImage upright(pdf.RenderPageToGdPictureImage_2(72, true, vx::image::kFormat32bppArgb));
  ASSERT_NE(upright.id, 0);
  EXPECT_EQ(upright.image->width(), 595);
  EXPECT_EQ(upright.image->height(), 842);
  EXPECT_EQ(upright.image->pixel_format(), vx::image::kFormat32bppArgb);
  // A refused render returns id 0, and the reason is read from GetStat right afterwards. An
  // unknown pixel format and a resolution of 0 are both status 2.
  EXPECT_EQ(pdf.RenderPageToGdPictureImage_2(72, true, 12345), 0);
  EXPECT_EQ(pdf.GetStat(), 2u);
  EXPECT_EQ(pdf.RenderPageToGdPictureImage(0, true), 0);
  EXPECT_EQ(pdf.GetStat(), 2u);
}

TEST_F(PdfReading, FormFieldsAreDrawnOnlyWhenAsked) {
  const std::string path = on_disk(dir_, "form.pdf", vx::test::form_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  const double* r = vx::test::kFormWidgetRect;
  // At 72 dpi a point is a pixel; rows count from the top edge.
  const int32_t left = static_cast<int32_t>(r[0]) + 2, right = static_cast<int32_t>(r[2]) - 2;
  // The rectangle's y values count from the bottom of the page, so its upper edge r[3] gives the
  // top row. An upper edge at 700 would give 842 - 700 + 2 = 144.
  const int32_t top = 842 - static_cast<int32_t>(r[3]) + 2, bottom = 842 - static_cast<int32_t>(r[1]) - 2;
  // The second argument decides whether form fields are drawn; the two renderings differ in
  // nothing else.
  RegisteredImage with(pdf.RenderPageToGdPictureImage(72, true));
  RegisteredImage without(pdf.RenderPageToGdPictureImage(72, false));
  ASSERT_NE(with.id, 0);
  ASSERT_NE(without.id, 0);
  EXPECT_EQ(red_pixels(*with.image, left, top, right, bottom), (right - left) * (bottom - top));
  // Without the fields the whole page is searched, so red drawn anywhere, not just in the widget's
  // area, fails the test.
  EXPECT_EQ(red_pixels(*without.image, 0, 0, 595, 842), 0);
  // The widget's appearance paints: the page has a shape.
  EXPECT_TRUE(pdf.PageHasShape());
}

// ---- the scan PDF ----------------------------------------------------------------------

TEST_F(PdfReading, PageImagesMatchTheScanManifest) {
  const vx::test::ScanPdfSpec& manifest = vx::test::default_scan_manifest();
  const std::string path = on_disk(dir_, "scan.pdf", vx::test::default_scan_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  ASSERT_EQ(pdf.GetPageCount(), static_cast<int32_t>(manifest.pages.size()));
  for (int32_t p = 1; p <= pdf.GetPageCount(); ++p) {
    const vx::test::ScanPage& page = manifest.pages[static_cast<size_t>(p - 1)];
    ASSERT_EQ(pdf.SelectPage(p), 0u);
    // This must stop the test on a mismatch, since the loop below uses the PDF's image index to
    // reach into the manifest's list.
    ASSERT_EQ(pdf.GetPageImageCount(), static_cast<int32_t>(page.images.size())) << "page " << p;
    EXPECT_TRUE(pdf.IsPageImage_3(true)) << "page " << p;
    EXPECT_FALSE(pdf.PageHasText());
    EXPECT_FALSE(pdf.PageHasShape());
    // The size, bit depth, resolution and coordinate calls count images from 0, while
    // ExtractPageImage counts from 1.
    for (int32_t i = 0; i < pdf.GetPageImageCount(); ++i) {
      const vx::test::ScanImage& image = page.images[static_cast<size_t>(i)];
      int32_t width = 0, height = 0;
      EXPECT_EQ(pdf.GetPageImageSize(i, width, height), 0u);
      EXPECT_EQ(width, image.width);
      EXPECT_EQ(height, image.height);
      // Colour JPEGs have 24 bits, grey ones 8, and the remaining kind is bitonal with 1.
      const int32_t bits = image.kind == vx::test::ScanImageKind::jpeg_rgb    ? 24
                           : image.kind == vx::test::ScanImageKind::jpeg_grey ? 8
                                                                              : 1;
      EXPECT_EQ(pdf.GetPageImageBitDepth(i), bits) << "page " << p << " image " << i;
      float xres = 0, yres = 0;
      EXPECT_EQ(pdf.GetPageImageResolution(i, xres, yres), 0u);
      // Resolution is the pixel count over the drawn size in inches, with w and h in points. An
      // image of 2480 pixels drawn 595.2 points wide covers 8.267 inches and so has 300 dpi.
      const double expected = image.width / (image.w / 72);
      EXPECT_NEAR(xres, expected, 0.01);
      EXPECT_NEAR(yres, image.height / (image.h / 72), 0.01);
      // Checks the manifest itself: the second image of page 1 is placed at 240 dpi, the others at
      // 300.
      EXPECT_NEAR(expected, p == 1 && i == 1 ? 240 : 300, 0.5);
    }
    int32_t width = 0, height = 0;
    // The image count is the first index past the end, so it must be refused.
    EXPECT_EQ(pdf.GetPageImageSize(static_cast<int32_t>(page.images.size()), width, height), 2u);
  }
}

TEST_F(PdfReading, ImageCornersInPointsAndMillimetres) {
  const vx::test::ScanImage& logo = vx::test::default_scan_manifest().pages[0].images[1];
  const std::string path = on_disk(dir_, "scan.pdf", vx::test::default_scan_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  for (int32_t unit : {0, 1}) {
    // Unit 1 is millimetres and unit 0 points: 72 points are 25.4 mm.
    const double scale = unit == 1 ? 25.4 / 72 : 1;
    ASSERT_EQ(pdf.SetMeasurementUnit(unit), 0u);
    float c[8];
    // Index 1 is the page's second image, the manifest's images[1]. No page was selected, so the
    // call works on page 1 as loading left it.
    ASSERT_EQ(pdf.GetPageImageCoordinates(1, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), 0u);
    // Upper-left, upper-right, lower-left, lower-right, y from the bottom.
    const double expected[8] = {logo.x, logo.y + logo.h, logo.x + logo.w, logo.y + logo.h,
                                logo.x, logo.y,          logo.x + logo.w, logo.y};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(c[k], expected[k] * scale, 0.01) << "unit " << unit << " value " << k;
  }
  // From the top edge, y growing downwards.
  ASSERT_EQ(pdf.SetOrigin(1), 0u);
  // The loop above ended in millimetres, and the unit stays set on the object, so points have to
  // be chosen again.
  ASSERT_EQ(pdf.SetMeasurementUnit(0), 0u);
  float c[8];
  ASSERT_EQ(pdf.GetPageImageCoordinates(1, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), 0u);
  const double page_height = vx::test::default_scan_manifest().pages[0].height;
  // The y values of the upper-left and lower-left corners. With a page 842 high and an image from
  // y 700 to 800, they become 842 - 800 = 42 and 842 - 700 = 142.
  EXPECT_NEAR(c[1], page_height - (logo.y + logo.h), 0.01);
  EXPECT_NEAR(c[5], page_height - logo.y, 0.01);
  // Values outside the known units and origins are refused with status 2.
  EXPECT_EQ(pdf.SetMeasurementUnit(2), 2u);
  EXPECT_EQ(pdf.SetOrigin(-1), 2u);
}

TEST_F(PdfReading, ExtractedJpegKeepsItsBytesAndPixels) {
  const vx::test::ScanPdfSpec& manifest = vx::test::default_scan_manifest();
  const std::string path = on_disk(dir_, "scan.pdf", vx::test::default_scan_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), true), 0u);
  for (int32_t p : {1, 2, 3}) {
    const vx::test::ScanImage& source = manifest.pages[static_cast<size_t>(p - 1)].images[0];
    ASSERT_EQ(pdf.SelectPage(p), 0u);
    // Extraction counts from 1, so this is the manifest's images[0]; index 0 is refused at the end
    // of the test.
    RegisteredImage extracted(pdf.ExtractPageImage(1));
    ASSERT_NE(extracted.id, 0) << "page " << p << " status " << pdf.GetStat();
    std::unique_ptr<Image> alone;
    // A Group 4 image is compared by its encoded bytes, kind and pixel format; the pixel
    // comparison below is for the JPEGs.
    if (source.kind == vx::test::ScanImageKind::group4) {
      ASSERT_NE(extracted.image->encoded_origin(), nullptr);
      EXPECT_EQ(extracted.image->encoded_origin()->kind, vx::image::EncodedOrigin::Kind::ccitt_g4);
      EXPECT_EQ(vx::test::sha256_hex(extracted.image->encoded_origin()->bytes), source.sha256);
      EXPECT_EQ(extracted.image->pixel_format(), vx::image::kFormat1bppIndexed);
      continue;
    }
    // The source JPEG is decoded on its own, outside any PDF, as the reference for the extracted
    // pixels.
    ASSERT_EQ(vx::image::read_image_bytes(source.bytes, alone), 0u);
    EXPECT_TRUE(vx::test::same_pixels(*extracted.image, *alone)) << "page " << p;
    ASSERT_NE(extracted.image->encoded_origin(), nullptr);
    // An equal hash shows that the JPEG stream was carried over byte for byte. Encoding the pixels
    // again would change it even where the picture looks the same.
    EXPECT_EQ(vx::test::sha256_hex(extracted.image->encoded_origin()->bytes), source.sha256);
    EXPECT_NEAR(extracted.image->xres(), 300, 0.01);
  }
  EXPECT_EQ(pdf.ExtractPageImage(0), 0);
  EXPECT_EQ(pdf.GetStat(), 2u);
}

TEST_F(PdfReading, BitonalScanRendersAtOneBitAndJpegScanAsRgb) {
  const std::string path = on_disk(dir_, "scan.pdf", vx::test::default_scan_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  struct Case {
    int32_t page;
    int32_t format;
  };
  // No format is passed to the render call here, so it has to follow from the page's content: 1
  // bit for page 3, RGB for pages 1 and 2.
  for (const Case& c : {Case{3, vx::image::kFormat1bppIndexed}, Case{1, vx::image::kFormat24bppRgb},
                        Case{2, vx::image::kFormat24bppRgb}}) {
    ASSERT_EQ(pdf.SelectPage(c.page), 0u);
    RegisteredImage page(pdf.RenderPageToGdPictureImage(50, true));
    ASSERT_NE(page.id, 0);
    EXPECT_EQ(page.image->pixel_format(), c.format) << "page " << c.page;
  }
  // The 1-bit page (drawn in grey) is the colour rendering with black below
  // half grey, row by row; 30 dpi leaves grey edges to decide.
  ASSERT_EQ(pdf.SelectPage(3), 0u);
  RegisteredImage bitonal(pdf.RenderPageToGdPictureImage(30, true));
  RegisteredImage colour(pdf.RenderPageToGdPictureImage_2(30, true, vx::image::kFormat24bppRgb));
  ASSERT_NE(bitonal.id, 0);
  ASSERT_NE(colour.id, 0);
  const int32_t width = colour.image->width(), height = colour.image->height();
  ASSERT_EQ(bitonal.image->width(), width);
  ASSERT_EQ(bitonal.image->height(), height);
  int64_t black_pixels = 0, grey_pixels = 0;
  for (int32_t y = 0; y < height; ++y) {
    // The bitonal image holds black and white, so one channel is enough to tell them apart.
    const int64_t black =
        vx::test::count_pixels(*bitonal.image, 0, y, width, y + 1, [](uint8_t r, uint8_t, uint8_t) { return r == 0; });
    const int64_t dark = vx::test::count_pixels(*colour.image, 0, y, width, y + 1, [](uint8_t r, uint8_t g, uint8_t b) {
      // Luma from integer weights that add up to 1000, with 500 added to round to nearest. The
      // colour 128, 127, 127 gives (127299 + 500) / 1000 = 127 and counts as black; an even grey
      // of 128 gives 128 and counts as white.
      return (299 * r + 587 * g + 114 * b + 500) / 1000 < 128;
    });
    EXPECT_EQ(black, dark) << "row " << y;
    black_pixels += black;
    grey_pixels += vx::test::count_pixels(*colour.image, 0, y, width, y + 1,
                                          [](uint8_t r, uint8_t, uint8_t) { return r > 0 && r < 255; });
  }
  // A blank page would satisfy each row's comparison with 0 == 0, and one without grey would never
  // test the threshold. Both totals must be above zero for the rows to prove anything.
  EXPECT_GT(black_pixels, 0);
  EXPECT_GT(grey_pixels, 0);
}

// ---- information, XMP, conformance -------------------------------------------------------

TEST_F(PdfReading, InformationAndXmpBytesComeBackUnchanged) {
  vx::test::AttachmentPdfSpec spec;
  spec.title = u"Größe Łódź";
  // The UTF-8 of "Ý" and "Ł" holds bytes that Windows-1252 leaves undefined.
  spec.xmp = "<?xpacket begin=\"\xEF\xBB\xBF\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\xC3\x9D \xC5\x81</x:xmpmeta>";
  const std::string path = on_disk(dir_, "info.pdf", vx::test::attachment_pdf_bytes(spec));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
  EXPECT_EQ(pdf.GetTitle(), spec.title);
  EXPECT_EQ(pdf.GetAuthor(), u"");
  const std::u16string packet = pdf.GetMetadata();
  // GetMetadata gives one UTF-16 unit per byte of the packet, not decoded text: the two bytes C3
  // 9D of "Ý" come back as two units. The sizes therefore agree, and converting back to ANSI must
  // restore the original bytes.
  EXPECT_EQ(packet.size(), spec.xmp.size());
  EXPECT_EQ(vx::utf16_to_ansi(packet), spec.xmp);
  const std::string text_path = on_disk(dir_, "text.pdf", vx::test::default_text_pdf_bytes());
  ASSERT_EQ(pdf.LoadFromFile(u16(text_path), false), 0u);
  // rfind with position 0 matches at the start only, so this is a prefix test that leaves the
  // version after the name open.
  EXPECT_EQ(vx::utf16_to_utf8(pdf.GetProducer()).rfind("cairo", 0), 0u) << vx::utf16_to_utf8(pdf.GetProducer());
  // This document has no XMP, and the packet of the one loaded before must not linger.
  EXPECT_EQ(pdf.GetMetadata(), u"");
}

TEST_F(PdfReading, ConformanceFromTheClaimElseFromTheVersion) {
  auto packet = [](const std::string& body) {
    return "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           body + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  };
  const std::string elements =
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
      "<pdfaid:part>%P</pdfaid:part><pdfaid:conformance>%C</pdfaid:conformance></rdf:Description>";
  // Fills the placeholders in a copy of the template, so each case starts from an untouched one.
  auto claim = [&](const std::string& part, const std::string& level) {
    std::string body = elements;
    body.replace(body.find("%P"), 2, part);
    body.replace(body.find("%C"), 2, level);
    return packet(body);
  };
  struct Case {
    const char* name;
    std::string xmp;
    // 13 is a marker for "no claim found" and not compared exactly; the result then only has to
    // lie among the codes 12 to 21.
    int32_t expected;
  };
  // The claim is recognised by its namespace, whatever the prefix: the attribute form uses p and
  // still counts. The level's letter may be in either case.
  const Case cases[] = {
      {"3b", claim("3", "B"), 8},
      {"3u", claim("3", "U"), 7},
      {"2b", claim("2", "B"), 5},
      {"2a lower case", claim("2", "a"), 3},
      {"1b", claim("1", "B"), 2},
      {"attribute form 1a",
       packet("<rdf:Description xmlns:p=\"http://www.aiim.org/pdfa/ns/id/\" p:part=\"1\" "
              "p:conformance=\"A\"/>"),
       1},
      {"part 4 is no claim", claim("4", "F"), 13},
      {"unknown level is no claim", claim("2", "X"), 13},
      {"UA without PDF/A", packet("<rdf:Description xmlns:u=\"http://www.aiim.org/pdfua/ns/id/\" u:part=\"1\"/>"), 21},
      {"not XML", "<x:xmpmeta", 13},
  };
  for (const Case& c : cases) {
    vx::test::AttachmentPdfSpec spec;
    spec.xmp = c.xmp;
    // The same file name serves each case. The PDF object of the previous round is already gone
    // when the file is written again.
    const std::string path = on_disk(dir_, "claim.pdf", vx::test::attachment_pdf_bytes(spec));
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(u16(path), false), 0u);
    // qpdf's empty document starts as PDF 1.3 (code 15); the fixture's
    // writer raises it for the encryption only.
    const int32_t got = pdf.GetPDFAConformance();
    if (c.expected == 13)
      EXPECT_GE(got, 12) << c.name;
    else
      EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_LE(got, 21) << c.name;
  }
  // A plain PDF 1.7 file.
  std::string plain = vx::test::default_text_pdf_bytes();
  // The header "%PDF-1.x" is 8 bytes long, so it is swapped in place. A different length would
  // shift the byte offsets in the cross-reference table.
  plain.replace(0, 8, "%PDF-1.7");
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(u16(on_disk(dir_, "plain17.pdf", plain)), false), 0u);
  // Without a claim the code is 12 plus the minor version: 19 for PDF 1.7 and 12 for 1.0.
  EXPECT_EQ(pdf.GetPDFAConformance(), 19);
  plain.replace(0, 8, "%PDF-1.0");
  ASSERT_EQ(pdf.LoadFromFile(u16(on_disk(dir_, "plain10.pdf", plain)), false), 0u);
  EXPECT_EQ(pdf.GetPDFAConformance(), 12);
}

TEST_F(PdfReading, CallsWithoutADocumentGiveWrongState) {
  GdPicturePDF pdf;
  // Calls that return a value give 0 and leave status 8 in GetStat, while CloseDocument returns
  // its status directly.
  EXPECT_EQ(pdf.GetPageCount(), 0);
  EXPECT_EQ(pdf.GetStat(), 8u);
  EXPECT_EQ(pdf.RenderPageToGdPictureImage(72, true), 0);
  EXPECT_EQ(pdf.GetStat(), 8u);
  EXPECT_EQ(pdf.CloseDocument(), 8u);
  // A missing file and a folder in place of a file both give status 10.
  EXPECT_EQ(pdf.LoadFromFile(u16(dir_ / "missing.pdf"), false), 10u);
  EXPECT_EQ(pdf.LoadFromFile(u16(dir_.path()), true), 10u);
}

// ---- threads --------------------------------------------------------------------------

TEST_F(PdfReading, FourThreadsRenderAsOneThreadDoes) {
  const std::vector<std::string> paths = {
      on_disk(dir_, "text.pdf", vx::test::default_text_pdf_bytes()),
      on_disk(dir_, "scan.pdf", vx::test::default_scan_pdf_bytes()),
      on_disk(dir_, "form.pdf", vx::test::form_pdf_bytes()),
      on_disk(dir_, "directions.pdf", vx::test::text_pdf_bytes([] {
                // The default text PDF cut to two pages, with the first, which gets rendered,
                // turned upside down.
                vx::test::TextPdfSpec spec = vx::test::default_text_pdf();
                spec.pages.resize(2);
                spec.pages[0].direction = vx::test::TextDirection::upside_down;
                return spec;
              }())),
  };
  // Each call has its own GdPicturePDF, so the threads share no document. The image stays in the
  // registry after that object is gone, and an id of 0 reports a failed load or render.
  auto render = [](const std::string& path, int32_t& id) {
    GdPicturePDF pdf;
    id = 0;
    if (pdf.LoadFromFile(u16(path), false) != 0) return;
    id = pdf.RenderPageToGdPictureImage(150, true);
  };
  // Sized before the threads start: each one writes through a reference to its own element, which
  // must not move.
  std::vector<int32_t> alone(paths.size()), together(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) render(paths[i], alone[i]);
  std::vector<std::thread> threads;
  // std::thread copies its arguments, so the id needs std::ref to reach the vector; the path is
  // copied into the thread.
  for (size_t i = 0; i < paths.size(); ++i) threads.emplace_back(render, paths[i], std::ref(together[i]));
  // All threads must be joined before the ids are read. No assertion may return between start and
  // join, since destroying a joinable thread ends the program.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    RegisteredImage a(alone[i]), b(together[i]);
    ASSERT_TRUE(a.image && b.image) << paths[i];
    EXPECT_TRUE(vx::test::same_pixels(*a.image, *b.image)) << paths[i];
  }
}

}  // namespace
