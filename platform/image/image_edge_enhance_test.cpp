// Edge enhancement: a step between two greys gets steeper on both sides
// while flat areas stay, on every depth the layer holds above 1 bit, with
// the format, the resolution and an alpha channel kept; a 1-bit image is
// refused unchanged.
#include "platform/image/image_edge_enhance.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <array>
#include <string>
#include <vector>

#include "platform/image/image_build.h"

namespace {

using namespace vx::image;

constexpr int32_t kEdgeWidth = 40;
constexpr int32_t kEdgeHeight = 10;
constexpr int32_t kEdgeAt = 20;  // first column of the light half

// Grey 100 left of the edge, 160 from it on; alpha as given.
std::unique_ptr<Image> edge_test_image(int32_t format, uint8_t alpha) {
  std::vector<uint8_t> bgra(4 * kEdgeWidth * kEdgeHeight);
  for (int32_t y = 0; y < kEdgeHeight; ++y)
    for (int32_t x = 0; x < kEdgeWidth; ++x) {
      const uint8_t v = x < kEdgeAt ? 100 : 160;
      uint8_t* p = &bgra[4 * (y * kEdgeWidth + x)];
      p[0] = p[1] = p[2] = v;
      p[3] = alpha;
    }
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(bgra.data(), 4 * kEdgeWidth, kEdgeWidth, kEdgeHeight, BufferLayout::bgra8, format, 200,
                              300, image),
            kStatusOk);
  return image;
}

// The grey value (the green sample for colour) and the alpha of a pixel.
std::array<int, 2> edge_pixel(const Image& image, int32_t x, int32_t y) {
  l_uint32 value = 0;
  pixGetPixel(image.pix(), x, y, &value);
  if (pixGetDepth(image.pix()) == 8) return {static_cast<int>(value), 255};
  l_int32 r = 0, g = 0, b = 0, a = 0;
  extractRGBAValues(value, &r, &g, &b, &a);
  return {g, a};
}

TEST(EdgeEnhance, SteepensAStepAndKeepsFlatAreasFormatAndAlpha) {
  struct Case {
    PixelFormat format;
    uint8_t alpha;
    int expected_alpha;
  };
  const Case cases[] = {
      {kFormat8bppIndexed, 255, 255},
      {kFormat24bppRgb, 255, 255},
      {kFormat32bppArgb, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format));
    auto image = edge_test_image(c.format, c.alpha);
    ASSERT_EQ(edge_enhance(*image), kStatusOk);
    EXPECT_EQ(image->pixel_format(), c.format);
    EXPECT_EQ(image->xres(), 200);
    EXPECT_EQ(image->yres(), 300);
    const auto dark_side = edge_pixel(*image, kEdgeAt - 1, 5);
    const auto light_side = edge_pixel(*image, kEdgeAt, 5);
    EXPECT_LT(dark_side[0], 100);
    EXPECT_GT(light_side[0], 160);
    EXPECT_EQ(edge_pixel(*image, 5, 5)[0], 100);
    EXPECT_EQ(edge_pixel(*image, 35, 5)[0], 160);
    if (c.format == kFormat32bppArgb) {
      EXPECT_EQ(light_side[1], c.expected_alpha);
    }
  }
}

TEST(EdgeEnhance, OneBitImageIsRefusedUnchanged) {
  auto image = edge_test_image(kFormat1bppIndexed, 255);
  PixPtr before(pixCopy(nullptr, image->pix()));
  EXPECT_EQ(edge_enhance(*image), kStatusUnsupportedPixelFormat);
  l_int32 same = 0;
  pixEqual(before.get(), image->pix(), &same);
  EXPECT_TRUE(same);
}

}  // namespace
