// The filters (softening with grey edges for 1-bit pages, the 3 x 3 mean,
// unsharp masking, grey) and the depth conversions (a colour map of at most
// the colours asked, five-bit channels and their 16-bit BMP, plain RGB
// without alpha): properties, not the SDK's exact pixels.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_edge_enhance.h"
#include "platform/image/image_filters.h"
#include "platform/image/image_io.h"
#include "platform/image/image_test_util.h"

namespace {

using namespace vx::image;
using namespace vx::image::test;

// R G B rows of a colour gradient: thousands of colours.
std::unique_ptr<Image> gradient_image(int32_t width, int32_t height, int32_t format = kFormat24bppRgb) {
  // Four bytes a pixel. The cast to size_t comes first, so the product is taken in that type and
  // not in int32_t.
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &rows[(static_cast<size_t>(y) * width + x) * 4];
      // Scaled by the width, so the last column stays below 255: for a width of 64, x = 63 gives
      // 63 * 255 / 64 = 251.
      p[0] = static_cast<uint8_t>(x * 255 / width);  // B G R A
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((x + y) % 256);
      // Alpha alternates, 255 in odd columns and 100 in even ones. The filter test checks for this
      // same pattern, so change both together.
      p[3] = static_cast<uint8_t>(x % 2 ? 255 : 100);
    }
  return image_from_rows(rows, width, height, BufferLayout::bgra8, format, 150, 150);
}

// A 1-bit image: a black square of 10 x 10 pixels in the middle of 30 x 30.
std::unique_ptr<Image> square_image() {
  // True means black. The square covers columns and rows 10 to 19, so 9 is the last paper pixel
  // before it.
  return bilevel_image_from(30, 30, 150, 150,
                            [](int32_t x, int32_t y) { return x >= 10 && x < 20 && y >= 10 && y < 20; });
}

// Splits leptonica's 32-bit pixel word, red in the high byte and alpha in the low one. It suits
// only images held at 32 bits; v starts at 0 so that a failed read gives zeros.
void rgba_at(const Image& image, int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b, int32_t& a) {
  l_uint32 v = 0;
  pixGetPixel(image.pix(), x, y, &v);
  r = static_cast<int32_t>(v >> 24);
  g = static_cast<int32_t>((v >> 16) & 0xFF);
  b = static_cast<int32_t>((v >> 8) & 0xFF);
  a = static_cast<int32_t>(v & 0xFF);
}

TEST(SoftenImage, MakesA1BitImageGreyWithSoftEdgesAndKeepsFlatAreas) {
  auto image = square_image();
  ASSERT_EQ(soften_image(*image, 95), kStatusOk);
  ASSERT_EQ(image->pixel_format(), kFormat8bppIndexed);
  ASSERT_EQ(pixGetDepth(image->pix()), 8);
  EXPECT_EQ(pixel_value(*image, 15, 15), 0u);  // inside the square
  EXPECT_EQ(pixel_value(*image, 2, 2), 255u);  // paper
  // On the edge: neither black nor white.
  const uint32_t edge = pixel_value(*image, 10, 15), outside = pixel_value(*image, 9, 15);
  // Columns 9 and 10 lie on either side of the square's left side. Row 15 is far from its top and
  // bottom, so only that one edge shapes these values.
  EXPECT_GT(edge, 0u);
  EXPECT_LT(edge, 255u);
  EXPECT_GT(outside, 0u);
  EXPECT_LT(outside, 255u);
  // 0 % of the mean leaves the pixels (as grey).
  auto kept = square_image();
  ASSERT_EQ(soften_image(*kept, 0), kStatusOk);
  // A set bit is black in a 1-bit image, while black is 0 in grey, so the conversion has to invert
  // the values even when no softening is asked for.
  for (int32_t x = 0; x < 30; ++x) EXPECT_EQ(pixel_value(*kept, x, 15), x >= 10 && x < 20 ? 0u : 255u) << x;
  // With 0 accepted above, 101 and -1 lie just outside the percentage range.
  EXPECT_EQ(soften_image(*kept, 101), kStatusInvalidParameter);
  EXPECT_EQ(soften_image(*kept, -1), kStatusInvalidParameter);
}

TEST(SmoothImage, TakesTheMeanOfEachThreeByThreeNeighbourhood) {
  // One white pixel on black spreads a ninth of its value to its
  // neighbours and no further.
  auto image = grey_image_from(7, 7, 150, 150, [](int32_t x, int32_t y) { return x == 3 && y == 3 ? 255 : 0; });
  ASSERT_EQ(smooth_image(*image), kStatusOk);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const bool near = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
      // 255 / 9 is 28.3, so the nine pixels around the centre, itself included, get 28. The
      // tolerance of 1 allows either way of rounding.
      EXPECT_NEAR(static_cast<int>(pixel_value(*image, x, y)), near ? 28 : 0, 1) << x << "," << y;
    }
}

TEST(SharpenImage, OvershootsAtAnEdgeAndLeavesFlatAreas) {
  // 100 and 150 leave room on both sides, so an overshoot shows up instead of being cut off at 0
  // or 255.
  auto image = grey_image_from(20, 5, 150, 150, [](int32_t x, int32_t) { return x < 10 ? 100 : 150; });
  ASSERT_EQ(sharpen_image(*image), kStatusOk);
  EXPECT_LT(pixel_value(*image, 9, 2), 100u);
  EXPECT_GT(pixel_value(*image, 10, 2), 150u);
  // Columns 3 and 16 are at least six pixels from the step between 9 and 10, beyond the reach of a
  // small kernel, so they must keep their exact values.
  EXPECT_EQ(pixel_value(*image, 3, 2), 100u);
  EXPECT_EQ(pixel_value(*image, 16, 2), 150u);
}

TEST(Filters, KeepTheAlphaChannelAndTheFormatOfColourImages) {
  using Filter = GdPictureStatus (*)(Image&);
  // One signature lets a single loop run all the filters. The lambda fixes the percentage for
  // soften_image and captures nothing, which is why it converts to a plain function pointer.
  const std::pair<std::string, Filter> filters[] = {
      {"smooth", smooth_image},
      {"soften", [](Image& image) { return soften_image(image, 95); }},
      {"sharpen", sharpen_image},
      {"edge enhance", edge_enhance},
  };
  for (const auto& [name, filter] : filters) {
    auto image = gradient_image(16, 12, kFormat32bppArgb);
    ASSERT_EQ(filter(*image), kStatusOk) << name;
    EXPECT_EQ(image->pixel_format(), kFormat32bppArgb) << name;
    EXPECT_EQ(pixGetSpp(image->pix()), 4) << name;
    for (int32_t x = 0; x < 16; ++x) {
      int32_t r, g, b, a;
      rgba_at(*image, x, 5, r, g, b, a);
      // A filter that also averaged alpha would fail here: an odd column would get about (100 +
      // 255 + 100) / 3 = 152 instead of 255.
      EXPECT_EQ(a, x % 2 ? 255 : 100) << name << " " << x;
    }
  }
  EXPECT_EQ(edge_enhance(*square_image()), kStatusUnsupportedPixelFormat);
}

TEST(GrayscaleImage, GivesTheLuminanceAsEightBitGrey) {
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  auto image = image_from_rows(rgb, 4, 1, BufferLayout::rgb8, kFormat24bppRgb, 150, 150);
  ASSERT_EQ(grayscale_image(*image), kStatusOk);
  EXPECT_EQ(image->pixel_format(), kFormat8bppIndexed);
  // The weights are 0.299, 0.587 and 0.114: 255 times each is 76.2, 149.7 and 29.1, rounded to 76,
  // 150 and 29.
  EXPECT_EQ(pixel_value(*image, 0, 0), 76u);
  EXPECT_EQ(pixel_value(*image, 1, 0), 150u);
  EXPECT_EQ(pixel_value(*image, 2, 0), 29u);
  EXPECT_EQ(pixel_value(*image, 3, 0), 255u);
}

TEST(QuantizeTo8Bit, MapsColourToAtMostTheColoursAskedThroughAColourMap) {
  for (int32_t colours : {256, 64, 16, 8}) {
    auto image = gradient_image(64, 64);
    ASSERT_EQ(quantize_to_8bit(*image, colours), kStatusOk) << colours;
    EXPECT_EQ(image->pixel_format(), kFormat8bppIndexed);
    ASSERT_EQ(pixGetDepth(image->pix()), 8);
    PIXCMAP* map = pixGetColormap(image->pix());
    ASSERT_NE(map, nullptr) << colours;
    std::set<uint32_t> used;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) used.insert(pixel_value(*image, x, y));
    // The limit is on the indices the pixels use. The map itself is only held to 256 entries, the
    // most an 8-bit index can reach.
    EXPECT_LE(used.size(), static_cast<size_t>(colours)) << colours;
    EXPECT_LE(pixcmapGetCount(map), 256);
    // An index at or past the count would have no colour in the map.
    for (uint32_t index : used) EXPECT_LT(static_cast<int32_t>(index), pixcmapGetCount(map));
  }
  auto bilevel = square_image();
  ASSERT_EQ(quantize_to_8bit(*bilevel, 256), kStatusOk);
  EXPECT_EQ(pixGetDepth(bilevel->pix()), 8);
  EXPECT_EQ(pixel_value(*bilevel, 15, 15), 0u);
  EXPECT_EQ(pixel_value(*bilevel, 0, 0), 255u);
  // 8 and 256 are accepted above, so 7 and 257 pin both ends of the range as inclusive.
  EXPECT_EQ(quantize_to_8bit(*bilevel, 7), kStatusInvalidParameter);
  EXPECT_EQ(quantize_to_8bit(*bilevel, 257), kStatusInvalidParameter);
}

TEST(ConvertToRgb555, KeepsFiveBitsAChannelWhichBmpStoresAs16BitsAndReadsBack) {
  // An odd width makes the BMP rows need padding: 33 pixels of 2 bytes are 66, not a multiple of
  // 4.
  auto image = gradient_image(33, 7, kFormat32bppArgb);
  ASSERT_EQ(convert_to_rgb555(*image), kStatusOk);
  EXPECT_EQ(image->pixel_format(), kFormat16bppRgb555);
  EXPECT_EQ(image->bit_depth(), 16);
  // The source had alpha; the conversion must drop it. The pixels still sit in 32-bit words, so
  // rgba_at can read them although bit_depth() says 16.
  EXPECT_EQ(pixGetSpp(image->pix()), 3);
  std::set<int32_t> values;
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 33; ++x) {
      int32_t r, g, b, a;
      rgba_at(*image, x, y, r, g, b, a);
      // Five kept bits leave the low three at zero. No remainder is negative, so the sum is 0 only
      // when all three channels are multiples of 8.
      EXPECT_EQ(r % 8 + g % 8 + b % 8, 0) << x << "," << y;
      values.insert(r);
    }
  // Red is x + y, from 0 to 38. Cut to five bits it still takes the values 0, 8, 16, 24 and 32, so
  // more than four proves the picture was not flattened.
  EXPECT_GT(values.size(), 4u);
  std::string bmp;
  ASSERT_EQ(encode_image(*image, FileKind::bmp, {}, bmp), kStatusOk);
  // Guards the index into the header below.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 16);  // bits a pixel
  EXPECT_EQ(bmp.size(), 54u + 68u * 7u);         // rows of 66 bytes padded to 68
  std::unique_ptr<Image> back;
  ASSERT_EQ(read_image_bytes(bmp, back), kStatusOk);
  EXPECT_EQ(back->pixel_format(), kFormat16bppRgb555);
  // BMP stores whole pixels per metre, so 150 dpi (5905.5) comes back slightly off.
  EXPECT_NEAR(back->xres(), 150, 0.05);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 33; ++x) {
      int32_t r1, g1, b1, a1, r2, g2, b2, a2;
      rgba_at(*image, x, y, r1, g1, b1, a1);
      rgba_at(*back, x, y, r2, g2, b2, a2);
      // Exact equality holds because the low bits were already dropped before saving. Alpha is
      // left out of the comparison.
      ASSERT_EQ(std::make_tuple(r1, g1, b1), std::make_tuple(r2, g2, b2)) << x << "," << y;
    }
  // The other savers write it as 24-bit colour.
  std::string png;
  ASSERT_EQ(encode_image(*image, FileKind::png, {}, png), kStatusOk);
  std::unique_ptr<Image> from_png;
  ASSERT_EQ(read_image_bytes(png, from_png), kStatusOk);
  EXPECT_EQ(from_png->bit_depth(), 24);
}

TEST(ConvertToRgb, GivesPlainRgbWithoutAlphaFromEveryDepth) {
  struct Case {
    std::string name;
    std::unique_ptr<Image> image;
    PixelFormat format;
  };
  Case cases[] = {
      {"argb to 24", gradient_image(8, 8, kFormat32bppArgb), kFormat24bppRgb},
      {"argb to 32", gradient_image(8, 8, kFormat32bppArgb), kFormat32bppRgb},
      {"1 bit to 24", square_image(), kFormat24bppRgb},
      {"grey to 32", grey_image_from(8, 8, 150, 150, [](int32_t x, int32_t) { return x * 30; }), kFormat32bppRgb},
  };
  // By reference, since a Case owns its image through a unique_ptr and cannot be copied.
  for (Case& c : cases) {
    ASSERT_EQ(convert_to_rgb(*c.image, c.format), kStatusOk) << c.name;
    EXPECT_EQ(c.image->pixel_format(), c.format) << c.name;
    // 24-bit and 32-bit RGB share leptonica's 32-bit storage; only the pixel format tells them
    // apart.
    EXPECT_EQ(pixGetDepth(c.image->pix()), 32) << c.name;
    EXPECT_EQ(pixGetSpp(c.image->pix()), 3) << c.name;
  }
  int32_t r, g, b, a;
  // Index 2 is the 1-bit case, so this depends on the order of the table. Black must become 0 in
  // all channels and paper 255.
  rgba_at(*cases[2].image, 15, 15, r, g, b, a);
  EXPECT_EQ(r + g + b, 0);
  rgba_at(*cases[2].image, 0, 0, r, g, b, a);
  EXPECT_EQ(r + g + b, 3 * 255);
  EXPECT_EQ(convert_to_rgb(*cases[0].image, kFormat16bppRgb555), kStatusInvalidParameter);
}

}  // namespace
