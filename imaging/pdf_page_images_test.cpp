// Page images of every encoding the PDF layer decodes itself (general
// filters, colour spaces, bit depths, masks, inline images, JPEG 2000,
// CCITT) or hands to the renderer alone, each compared with what poppler's
// pdfimages extracts (the decoded samples as PNM files) or, for masks and
// what the renderer draws alone, with the page as poppler renders it (the
// page is the image at one point a pixel; the renderer manages colour and
// smooths images, so only images it neither changes nor smooths compare
// so); placements through form XObjects.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPicturePDF;

// Builds small PDFs around one generated image each and checks what GdPicturePDF says about that
// image and extracts from it. The first test walks a table of encodings: it writes the PDF, loads
// it, reads the bit depth, extracts the image through the registry and compares it with a
// reference picture. The second test checks geometry: corners, resolution and the whole-page-image
// test for an image placed through a form matrix. Sample data is computed from the pixel position,
// so a shifted row, swapped channel or wrong bit order changes the values compared.
constexpr int32_t kW = 24, kH = 16;

// Samples of a kW x kH image: `components` bytes a pixel, a gradient.
std::string image_samples(int components, int bits = 8) {
  std::string out;
  if (bits == 8) {
    // Channels are interleaved and offset by 60, so no two channels of a pixel are equal: pixel
    // (1, 2) of an RGB image is 24, 84, 144. Sums above 255 wrap through the mask.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < components; ++c) out += static_cast<char>((x * 10 + y * 7 + c * 60) & 0xFF);
    return out;
  }
  // Packed rows of `bits` per sample, one component.
  const int per_byte = 8 / bits;
  for (int y = 0; y < kH; ++y) {
    // A row takes whole bytes without padding only because kW is a multiple of 8: 24 pixels are 3,
    // 6 or 12 bytes at 1, 2 or 4 bits. Another width would read past the row's end and add samples
    // for pixels that do not exist.
    for (int x = 0; x < kW; x += per_byte) {
      int byte = 0;
      // The leftmost pixel ends in the highest bits, as PDF stores samples. At 4 bits the first
      // two samples of row 0 are 0 and 3, giving 0x03; at 1 bit row 0 is 0x55 and row 1 is 0xAA, a
      // checkerboard.
      for (int k = 0; k < per_byte; ++k) byte = (byte << bits) | (((x + k) * 3 + y * 5) % (1 << bits));
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string sixteen_bit_grey() {
  std::string out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // High byte first, the order PDF uses for 16-bit samples. Pixel (2, 1) is 23 then 34, so a
      // decoder that took the low byte for the grey value would give a different picture.
      out += static_cast<char>((x * 10 + y * 3) & 0xFF);
      out += static_cast<char>(x * 17);
    }
  return out;
}

std::string sized_entries(const std::string& entries) {
  return "/Width " + std::to_string(kW) + " /Height " + std::to_string(kH) + " " + entries;
}

// Where the expected pixels come from: an outside program, or the same PDF object drawing the
// page, which checks extraction against rendering.
enum class Oracle { pdfimages, rendering };

// The image pdfimages extracts from the file (its first, as PNM).
std::unique_ptr<Image> pdfimages_output(const vx::test::TempDir& dir, const std::string& path) {
  std::string output;
  EXPECT_EQ(vx::test::run_program({"pdfimages", path, dir / "extracted"}, output), 0) << output;
  // The suffix depends on the kind of image pdfimages wrote, so each is tried in turn.
  for (const char* suffix : {"-000.ppm", "-000.pgm", "-000.pbm"}) {
    std::string bytes;
    if (!vx::read_whole_file(dir / (std::string("extracted") + suffix), bytes).ok()) continue;
    // Every case extracts under the same name. A .ppm left by an RGB case would be found first in
    // a later grey case and compared in place of its .pgm.
    std::filesystem::remove(dir / (std::string("extracted") + suffix));
    std::unique_ptr<Image> image;
    EXPECT_EQ(vx::image::read_image_bytes(bytes, image), 0u);
    return image;
  }
  ADD_FAILURE() << "pdfimages wrote nothing for " << path;
  return nullptr;
}

// Holds a registry id for one scope and releases it at the end, also when a failed ASSERT leaves
// the test early. An id of 0 means the call gave no image; tests check the id before they use
// `image`.
struct RegisteredPdfImage {
  explicit RegisteredPdfImage(int32_t image_id) : id(image_id), image(ImageRegistry::instance().find(image_id)) {}
  ~RegisteredPdfImage() {
    if (id) ImageRegistry::instance().release(id);
  }
  int32_t id;
  std::shared_ptr<Image> image;
};

TEST(PdfPageImages, EveryEncodingDecodesAsThePageRenders) {
  vx::test::TempDir dir;
  std::string jp2;
  {
    vx::image::EncodeOptions lossless;
    lossless.jp2_rate = 1;
    vx::test::TestImageSpec spec;
    spec.width = kW;
    spec.height = kH;
    ASSERT_EQ(vx::image::encode_image(*vx::test::make_test_image(spec), vx::image::FileKind::jpeg2000, lossless, jp2),
              0u);
  }
  std::string palette;
  // Sixteen RGB entries, the count that the highest index 15 in the Indexed colour space calls
  // for. Entry 3 is 48, 207, 128: the entries are colours, not greys, so the extracted image has
  // to be 24-bit.
  for (int i = 0; i < 16; ++i) palette += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), '\x80'};
  // 96 x 64 pixels; the Group 4 case spells out the same numbers in its dictionary, so both change
  // together.
  const std::string g4 = vx::test::group4_page_bytes(kW * 4, kH * 4, 7);
  struct Case {
    const char* name;
    vx::test::ImagePdfSpec spec;
    int32_t bits;    // GetPageImageBitDepth
    int32_t format;  // the extracted image's pixel format
    Oracle oracle;
    double tolerance;  // mean difference per channel with the oracle's image
  };
  // The width and height given here go only into the spec; the image dictionary takes its size
  // from `entries`, and the two must agree. The inline cases write 24 and 16 by hand and do not
  // follow kW and kH.
  auto image = [](const std::string& entries, const std::string& data, bool inline_image = false, int32_t width = kW,
                  int32_t height = kH) {
    vx::test::ImagePdfSpec spec;
    spec.width = width;
    spec.height = height;
    spec.entries = entries;
    spec.data = data;
    spec.inline_image = inline_image;
    return spec;
  };
  // `bits` is the depth stored in the PDF, while `format` is that of the extracted picture, and
  // they often differ: 16-bit grey comes out as 8-bit, 4-bit indexed as 24-bit, and CMYK counts 4
  // x 8 = 32 bits but comes out as 24-bit RGB.
  const Case cases[] = {
      {"grey, no filter", image(sized_entries("/ColorSpace /DeviceGray /BitsPerComponent 8"), image_samples(1)), 8,
       vx::image::kFormat8bppIndexed, Oracle::pdfimages, 0},
      {"grey, Flate",
       image(sized_entries("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"),
             vx::test::flate_encoded(image_samples(1))),
       8, vx::image::kFormat8bppIndexed, Oracle::pdfimages, 0},
      {"RGB, hex over Flate",
       image(sized_entries("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/ASCIIHexDecode /FlateDecode]"),
             vx::test::hex_encoded(vx::test::flate_encoded(image_samples(3)))),
       24, vx::image::kFormat24bppRgb, Oracle::pdfimages, 0},
      {"RGB, run length",
       image(sized_entries("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode"),
             vx::test::run_length_encoded(image_samples(3))),
       24, vx::image::kFormat24bppRgb, Oracle::pdfimages, 0},
      {"indexed, 4 bits",
       image(sized_entries("/ColorSpace [/Indexed /DeviceRGB 15 " + vx::test::hex_encoded(palette).insert(0, "<") +
                           "] /BitsPerComponent 4"),
             image_samples(1, 4)),
       4, vx::image::kFormat24bppRgb, Oracle::pdfimages, 0},
      {"grey, 1 bit", image(sized_entries("/ColorSpace /DeviceGray /BitsPerComponent 1"), image_samples(1, 1)), 1,
       vx::image::kFormat1bppIndexed, Oracle::pdfimages, 0},
      {"mask, Decode [1 0]", image(sized_entries("/ImageMask true /Decode [1 0]"), image_samples(1, 1)), 1,
       vx::image::kFormat1bppIndexed, Oracle::rendering, 0},
      {"grey, 2 bits inverted",
       image(sized_entries("/ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [1 0]"), image_samples(1, 2)), 2,
       vx::image::kFormat8bppIndexed, Oracle::pdfimages, 0},
      {"grey, 16 bits", image(sized_entries("/ColorSpace /DeviceGray /BitsPerComponent 16"), sixteen_bit_grey()), 16,
       vx::image::kFormat8bppIndexed, Oracle::pdfimages, 0},
      {"inline grey", image("/W 24 /H 16 /CS /G /BPC 8", image_samples(1), true), 8, vx::image::kFormat8bppIndexed,
       Oracle::pdfimages, 0},
      {"inline RGB, Flate",
       image("/W 24 /H 16 /CS /RGB /BPC 8 /F /Fl", vx::test::flate_encoded(image_samples(3)), true), 24,
       vx::image::kFormat24bppRgb, Oracle::pdfimages, 0},
      {"JPEG 2000 without colour space", image(sized_entries("/Filter /JPXDecode"), jp2), 24,
       vx::image::kFormat24bppRgb, Oracle::pdfimages, 0},
      {"Group 4, BlackIs1 without Decode",
       image("/Width 96 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
             "/DecodeParms << /K -1 /Columns 96 /Rows 64 /BlackIs1 true >>",
             g4, false, 96, 64),
       1, vx::image::kFormat1bppIndexed, Oracle::pdfimages, 0},
      {"Separation, drawn by the renderer",
       image(sized_entries(
                 "/ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 "
                 "1] /N 1 >>] /BitsPerComponent 8"),
             image_samples(1)),
       8, vx::image::kFormat24bppRgb, Oracle::rendering, 0},
      // Without a profile each side has its own approximation of CMYK.
      {"CMYK without a profile", image(sized_entries("/ColorSpace /DeviceCMYK /BitsPerComponent 8"), image_samples(4)),
       32, vx::image::kFormat24bppRgb, Oracle::pdfimages, 20},
  };
  // Without the program the test still passes through every case, checking depth, format and the
  // rendering comparisons; only the pdfimages comparison is left out.
  const bool have_pdfimages = vx::test::have_program("pdfimages");
  if (!have_pdfimages) std::printf("pdfimages (poppler-utils) is missing: the samples are not compared\n");
  for (const Case& c : cases) {
    vx::test::ImagePdfSpec spec = c.spec;
    const std::string path = dir / "image.pdf";
    vx::test::write_bytes_file(path, vx::test::image_pdf_bytes(spec));
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), false), 0u) << c.name;
    ASSERT_EQ(pdf.GetPageImageCount(), 1) << c.name;
    EXPECT_EQ(pdf.GetPageImageBitDepth(0), c.bits) << c.name;
    // Extraction counts images from 1, whereas the bit depth call above counts from 0; both mean
    // the page's only image.
    RegisteredPdfImage extracted(pdf.ExtractPageImage(1));
    ASSERT_NE(extracted.id, 0) << c.name << ": status " << pdf.GetStat();
    EXPECT_EQ(extracted.image->pixel_format(), c.format) << c.name;
    if (c.oracle == Oracle::rendering) {
      // At 72 dpi a point becomes one pixel, so the rendered page has the same size as the
      // extracted image.
      RegisteredPdfImage rendered(pdf.RenderPageToGdPictureImage_2(72, true, vx::image::kFormat24bppRgb));
      ASSERT_NE(rendered.id, 0) << c.name;
      EXPECT_LE(vx::test::mean_difference(*extracted.image, *rendered.image), c.tolerance) << c.name;
    } else if (have_pdfimages) {
      const std::unique_ptr<Image> expected = pdfimages_output(dir, path);
      ASSERT_TRUE(expected) << c.name;
      EXPECT_LE(vx::test::mean_difference(*extracted.image, *expected), c.tolerance) << c.name;
    }
  }
}

TEST(PdfPageImages, PlacementsFollowFormMatricesAndHiddenTextInForms) {
  vx::test::TempDir dir;
  vx::test::ImagePdfSpec spec;
  spec.width = 40;
  spec.height = 20;
  spec.entries = "/Width 40 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8";
  spec.data = std::string(40 * 20, '\x60');
  // Scales x by 0.5 and y by 0.25, then moves by (4, 6). The unequal factors show up a swap of the
  // axes in the corners and the resolution.
  spec.form_matrix = "0.5 0 0 0.25 4 6";
  const std::string path = dir / "form.pdf";
  vx::test::write_bytes_file(path, vx::test::image_pdf_bytes(spec));
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), false), 0u);
  ASSERT_EQ(pdf.GetPageImageCount(), 1);
  float c[8];
  // Four x, y pairs in page space, where y grows upwards: top left, top right, bottom left, bottom
  // right. The width is 40 * 0.5 = 20 and the height 20 * 0.25 = 5, so x runs from 4 to 24 and y
  // from 6 to 11.
  ASSERT_EQ(pdf.GetPageImageCoordinates(0, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), 0u);
  // The 40 x 20 unit square scaled by the form's matrix and moved by (4, 6).
  const float expected[8] = {4, 11, 24, 11, 4, 6, 24, 6};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(c[k], expected[k]) << k;
  float xres, yres;
  ASSERT_EQ(pdf.GetPageImageResolution(0, xres, yres), 0u);
  // Pixels divided by the placed size in inches: 40 pixels over 20 points is 144 dpi, and 20
  // pixels over 5 points is 288 dpi.
  EXPECT_FLOAT_EQ(xres, 40 / (20 / 72.0f));
  EXPECT_FLOAT_EQ(yres, 20 / (5 / 72.0f));
  // The form's text is in mode 3: text, but hidden.
  EXPECT_TRUE(pdf.PageHasText());
  EXPECT_FALSE(pdf.IsPageImage_3(true));  // the image covers a quarter of the page

  // With the identity matrix the image keeps its full 40 x 20 points. The same object loads the
  // rewritten file, so the answers below must come from the new document.
  spec.form_matrix = "1 0 0 1 0 0";
  vx::test::write_bytes_file(path, vx::test::image_pdf_bytes(spec));
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), false), 0u);
  EXPECT_TRUE(pdf.IsPageImage_3(true));
  // Same page, same image: only the argument differs, and with false the form's hidden text is
  // enough to stop the page from counting as an image.
  EXPECT_FALSE(pdf.IsPageImage_3(false));
}

}  // namespace
