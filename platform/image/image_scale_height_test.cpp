// Scaling to a height: the width follows the aspect ratio, the format and
// the resolution values stay (1 bit stays 1 bit, shrunk through grey), and
// heights that make no image are refused.
#include "platform/image/image_scale_height.h"

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "platform/image/image_build.h"

namespace {

using namespace vx::image;

// Black stripes four rows high on white.
std::unique_ptr<Image> scale_test_image(int32_t width, int32_t height, int32_t format) {
  std::vector<uint8_t> bgra(4 * static_cast<size_t>(width) * height, 255);
  for (int32_t y = 0; y < height; ++y)
    if ((y / 4) % 2 == 0)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = &bgra[4 * (static_cast<size_t>(y) * width + x)];
        p[0] = p[1] = p[2] = 0;
      }
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(bgra.data(), 4 * static_cast<size_t>(width), width, height, BufferLayout::bgra8, format,
                              600, 600, image),
            kStatusOk);
  return image;
}

TEST(ScaleToHeight, WidthFollowsTheRatioAndFormatAndResolutionStay) {
  struct Case {
    PixelFormat format;
    int32_t height;
    int32_t expected_width;
  };
  const Case cases[] = {
      {kFormat24bppRgb, 300, 200},    // halved
      {kFormat8bppIndexed, 150, 100}, // a quarter
      {kFormat1bppIndexed, 300, 200}, // through grey, still 1 bit
      {kFormat24bppRgb, 1200, 800},   // doubled
      {kFormat1bppIndexed, 1200, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " to " + std::to_string(c.height));
    auto image = scale_test_image(400, 600, c.format);
    ASSERT_EQ(scale_to_height(*image, c.height), kStatusOk);
    EXPECT_EQ(image->height(), c.height);
    EXPECT_EQ(image->width(), c.expected_width);
    EXPECT_EQ(image->pixel_format(), c.format);
    EXPECT_EQ(pixGetDepth(image->pix()), c.format == kFormat1bppIndexed ? 1 : c.format == kFormat8bppIndexed ? 8 : 32);
    EXPECT_EQ(image->yres(), 600);
  }
}

TEST(ScaleToHeight, HeightsThatMakeNoImageAreRefused) {
  auto image = scale_test_image(400, 600, kFormat24bppRgb);
  EXPECT_EQ(scale_to_height(*image, 0), kStatusInvalidParameter);
  EXPECT_EQ(scale_to_height(*image, -5), kStatusInvalidParameter);
  auto narrow = scale_test_image(1, 600, kFormat24bppRgb);
  EXPECT_EQ(scale_to_height(*narrow, 1), kStatusInvalidParameter);  // width would be 0
  EXPECT_EQ(image->height(), 600);
}

}  // namespace
