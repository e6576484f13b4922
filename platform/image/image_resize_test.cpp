// Resizing (sizes, formats, the two axes on their own, area averaging when
// shrinking, linear interpolation when enlarging, the 1-bit rules, caps)
// and cutting out an area.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_resize.h"
#include "platform/image/image_test_util.h"

namespace {

using namespace vx::image;
using namespace vx::image::test;

// An 8-bit image with a colour map of two colours, red and blue columns.
std::unique_ptr<Image> mapped_colour_fixture() {
  PageState page;
  page.pix.reset(pixCreate(8, 4, 8));
  PIXCMAP* map = pixcmapCreate(8);
  pixcmapAddColor(map, 255, 0, 0);
  pixcmapAddColor(map, 0, 0, 255);
  pixSetColormap(page.pix.get(), map);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) pixSetPixel(page.pix.get(), x, y, x < 4 ? 0 : 1);
  page.format = kFormat8bppIndexed;
  page.xres = 200;
  page.yres = 100;
  return std::make_unique<Image>(std::move(page));
}

TEST(ResizeImage, GivesTheSizeAskedInTheFormatOfItsDepthAndKeepsTheResolutions) {
  struct Case {
    std::string name;
    std::unique_ptr<Image> image;
    int32_t width, height;
    PixelFormat format;
  };
  std::vector<uint8_t> rgb(30 * 20 * 3, 90);
  std::vector<uint8_t> bgra(30 * 20 * 4, 70);
  Case cases[] = {
      {"grey shrunk", grey_image_from(30, 20, 200, 100, [](int32_t x, int32_t) { return x * 8; }), 11, 7,
       kFormat8bppIndexed},
      {"grey, one axis each way", grey_image_from(30, 20, 200, 100, [](int32_t, int32_t y) { return y * 10; }), 45, 9,
       kFormat8bppIndexed},
      {"rgb enlarged", image_from_rows(rgb, 30, 20, BufferLayout::rgb8, kFormat24bppRgb, 200, 100), 61, 41,
       kFormat24bppRgb},
      {"argb keeps alpha", image_from_rows(bgra, 30, 20, BufferLayout::bgra8, kFormat32bppArgb, 200, 100), 13, 50,
       kFormat32bppArgb},
      {"1 bit shrunk", bilevel_image_from(30, 20, 200, 100, [](int32_t x, int32_t) { return x < 15; }), 10, 5,
       kFormat1bppIndexed},
      {"1 bit enlarged", bilevel_image_from(30, 20, 200, 100, [](int32_t x, int32_t) { return x < 15; }), 90, 60,
       kFormat1bppIndexed},
      {"1 bit, one axis each way", bilevel_image_from(30, 20, 200, 100, [](int32_t x, int32_t) { return x < 15; }), 10,
       60, kFormat1bppIndexed},
      {"colour map becomes rgb", mapped_colour_fixture(), 4, 2, kFormat24bppRgb},
  };
  for (Case& c : cases) {
    ASSERT_EQ(resize_image(*c.image, c.width, c.height), kStatusOk) << c.name;
    EXPECT_EQ(c.image->width(), c.width) << c.name;
    EXPECT_EQ(c.image->height(), c.height) << c.name;
    EXPECT_EQ(c.image->pixel_format(), c.format) << c.name;
    EXPECT_EQ(c.image->xres(), 200) << c.name;
    EXPECT_EQ(c.image->yres(), 100) << c.name;
    if (c.format == kFormat32bppArgb) {
      EXPECT_EQ(pixGetSpp(c.image->pix()), 4) << c.name;
    }
  }
}

TEST(ResizeImage, ShrinkingAveragesTheAreaOfEachNewPixelAndTheAxesAreIndependent) {
  // Columns alternating black and white: halving the width gives mid grey
  // everywhere, halving only the height keeps every column as it was.
  const auto stripes = [](int32_t x, int32_t) { return x % 2 ? 255 : 0; };
  auto narrowed = grey_image_from(40, 40, 200, 100, stripes);
  ASSERT_EQ(resize_image(*narrowed, 20, 40), kStatusOk);
  auto lowered = grey_image_from(40, 40, 200, 100, stripes);
  ASSERT_EQ(resize_image(*lowered, 40, 20), kStatusOk);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      EXPECT_NEAR(static_cast<int>(pixel_value(*narrowed, x, 2 * y)), 128, 1) << x << "," << y;
      EXPECT_EQ(pixel_value(*lowered, 2 * x, y), 0u) << x << "," << y;
      EXPECT_EQ(pixel_value(*lowered, 2 * x + 1, y), 255u) << x << "," << y;
    }
  // A third: each new pixel covers one white and two black columns, or the
  // other way round, never a single column (which sampling would give).
  auto thirds = grey_image_from(30, 3, 200, 100, stripes);
  ASSERT_EQ(resize_image(*thirds, 10, 1), kStatusOk);
  for (int32_t x = 0; x < 10; ++x) {
    const uint32_t v = pixel_value(*thirds, x, 0);
    EXPECT_TRUE(v == 85 || v == 170) << x << ": " << v;
  }
}

TEST(ResizeImage, EnlargingInterpolatesLinearlyBetweenPixelCentres) {
  auto row = grey_image_from(2, 1, 200, 100, [](int32_t x, int32_t) { return x ? 200 : 0; });
  ASSERT_EQ(resize_image(*row, 4, 1), kStatusOk);
  const uint32_t expected[] = {0, 50, 150, 200};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel_value(*row, x, 0), expected[x]) << x;
}

TEST(ResizeImage, OneBitImagesShrinkThroughGreyAndEnlargeBySampling) {
  // A black quarter in the top left: halved it is still exactly that quarter.
  auto quarter = bilevel_image_from(8, 8, 200, 100, [](int32_t x, int32_t y) { return x < 4 && y < 4; });
  ASSERT_EQ(resize_image(*quarter, 4, 4), kStatusOk);
  // Thin lines, one pixel in three: shrunk by three they cover a third of
  // each new pixel, lighter than the threshold, and vanish.
  auto lines = bilevel_image_from(30, 30, 200, 100, [](int32_t x, int32_t) { return x % 3 == 0; });
  ASSERT_EQ(resize_image(*lines, 10, 10), kStatusOk);
  // A checkerboard doubled: each pixel becomes a 2 x 2 block.
  auto checker = bilevel_image_from(3, 3, 200, 100, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; });
  ASSERT_EQ(resize_image(*checker, 6, 6), kStatusOk);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel_value(*quarter, x, y), x < 2 && y < 2 ? 1u : 0u) << x << "," << y;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pixel_value(*lines, x, y), 0u) << x << "," << y;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pixel_value(*checker, x, y), (x / 2 + y / 2) % 2 == 0 ? 1u : 0u);
}

TEST(ResizeImage, RefusesSizesBelowOneAndAboveTheCaps) {
  auto image = grey_image_from(10, 10, 200, 100, [](int32_t, int32_t) { return 0; });
  EXPECT_EQ(resize_image(*image, 0, 10), kStatusInvalidParameter);
  EXPECT_EQ(resize_image(*image, 10, -3), kStatusInvalidParameter);
  ImageLimits limits;
  limits.max_pixels = 10'000;
  const vx::ProcessSetting<ImageLimits>::Scoped capped(image_limits_setting(), limits);
  EXPECT_EQ(resize_image(*image, 101, 100), kStatusMaxDocumentSizeReached);
  EXPECT_EQ(image->width(), 10);
  EXPECT_EQ(resize_image(*image, 100, 100), kStatusOk);
}

TEST(CloneArea, CopiesAnAreaWhollyInsideAndRefusesAnyOther) {
  auto image = grey_image_from(20, 10, 200, 100, [](int32_t x, int32_t y) { return x + 20 * y; });
  std::unique_ptr<Image> area;
  ASSERT_EQ(clone_area(*image, 5, 2, 15, 8, area), kStatusOk);
  ASSERT_EQ(area->width(), 15);
  ASSERT_EQ(area->height(), 8);
  EXPECT_EQ(area->pixel_format(), kFormat8bppIndexed);
  EXPECT_EQ(area->xres(), 200);
  EXPECT_EQ(area->yres(), 100);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 15; ++x) EXPECT_EQ(pixel_value(*area, x, y), static_cast<uint32_t>(x + 5 + 20 * (y + 2)));
  struct Case {
    int32_t left, top, width, height;
  };
  const Case refused[] = {{0, 0, 0, 5}, {0, 0, 5, 0},   {-1, 0, 5, 5},  {0, -1, 5, 5},        {16, 0, 5, 5},
                          {0, 6, 5, 5}, {0, 0, 21, 10}, {20, 10, 1, 1}, {1, 1, INT32_MAX, 1}, {1, 1, 1, INT32_MAX}};
  for (const Case& c : refused) {
    std::unique_ptr<Image> none;
    EXPECT_EQ(clone_area(*image, c.left, c.top, c.width, c.height, none), kStatusInvalidParameter)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
    EXPECT_FALSE(none);
  }
}

}  // namespace
