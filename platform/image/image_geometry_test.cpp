// Quarter turns (where each pixel goes, resolutions, formats kept) and
// deskewing (a skewed page comes back level, a level one is left alone).
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_geometry.h"

namespace {

using namespace vx::image;

// A 1-bit image whose rows y = y0 + slope * x are black in dashes, a page
// of text lines seen from afar, at 300 dpi.
std::unique_ptr<Image> skewed_lines_image(double slope) {
  const int32_t width = 800, height = 600;
  std::vector<uint8_t> rows(static_cast<size_t>(width / 8) * height, 0);
  for (int32_t line = 60; line < height - 100; line += 30)
    for (int32_t x = 40; x < width - 40; ++x) {
      if (x % 50 > 40) continue;
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t y = line + t + static_cast<int32_t>(std::lround(slope * x));
        if (y >= 0 && y < height) rows[static_cast<size_t>(y) * (width / 8) + x / 8] |= 0x80 >> (x % 8);
      }
    }
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(rows.data(), width / 8, width, height, BufferLayout::bilevel, kFormat1bppIndexed, 300,
                              300, image),
            kStatusOk);
  return image;
}

// How sharply the black pixels gather on rows: the sum of the squared
// counts per row. Level lines give the largest value.
double row_sharpness(const Image& image) {
  double sum = 0;
  for (int32_t y = 0; y < image.height(); ++y) {
    double count = 0;
    for (int32_t x = 0; x < image.width(); ++x) {
      l_uint32 v = 0;
      pixGetPixel(image.pix(), x, y, &v);
      count += v;
    }
    sum += count * count;
  }
  return sum;
}

TEST(RotateImage, EachCodeMovesEveryPixelAndSwapsTheResolutionsOfQuarterTurns) {
  // A 3 x 2 image whose pixels all differ: (x, y) has grey 10 * (1 + x + 3 y).
  const int32_t width = 3, height = 2;
  std::vector<uint8_t> grey(width * height);
  for (int32_t i = 0; i < width * height; ++i) grey[i] = static_cast<uint8_t>(10 * (1 + i));
  struct Case {
    int32_t code;
    int32_t width, height;
    double xres, yres;
  };
  const Case cases[] = {{1, 2, 3, 300, 200}, {2, 3, 2, 200, 300}, {3, 2, 3, 300, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    std::unique_ptr<Image> image;
    ASSERT_EQ(
        image_from_buffer(grey.data(), width, width, height, BufferLayout::grey8, kFormat8bppIndexed, 200, 300, image),
        kStatusOk);
    ASSERT_EQ(rotate_image(*image, c.code), kStatusOk);
    ASSERT_EQ(image->width(), c.width);
    ASSERT_EQ(image->height(), c.height);
    EXPECT_EQ(image->xres(), c.xres);
    EXPECT_EQ(image->yres(), c.yres);
    EXPECT_EQ(image->pixel_format(), kFormat8bppIndexed);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // Where (x, y) goes when turned clockwise by code quarter turns.
        int32_t nx = x, ny = y;
        if (c.code == 1) nx = height - 1 - y, ny = x;
        if (c.code == 2) nx = width - 1 - x, ny = height - 1 - y;
        if (c.code == 3) nx = y, ny = width - 1 - x;
        l_uint32 v = 0;
        pixGetPixel(image->pix(), nx, ny, &v);
        EXPECT_EQ(v, grey[y * width + x]) << "pixel " << x << "," << y;
      }
  }
}

TEST(RotateImage, CodeZeroLeavesTheImageAndOtherCodesAreRefused) {
  std::unique_ptr<Image> image;
  const uint8_t rgba[8] = {1, 2, 3, 40, 5, 6, 7, 80};
  ASSERT_EQ(image_from_buffer(rgba, 8, 2, 1, BufferLayout::bgra8, kFormat32bppArgb, 96, 96, image), kStatusOk);
  Pix* before = image->pix();
  EXPECT_EQ(rotate_image(*image, 0), kStatusOk);
  EXPECT_EQ(image->pix(), before);
  EXPECT_EQ(rotate_image(*image, 4), kStatusInvalidParameter);
  EXPECT_EQ(rotate_image(*image, -1), kStatusInvalidParameter);
  // Alpha survives a turn.
  ASSERT_EQ(rotate_image(*image, 1), kStatusOk);
  EXPECT_EQ(image->pixel_format(), kFormat32bppArgb);
  l_uint32 v = 0;
  pixGetPixel(image->pix(), 0, 1, &v);
  EXPECT_EQ(v & 0xFF, 80u);
}

TEST(DeskewImage, ASkewedPageComesBackLevelAndALevelOneIsLeftAlone) {
  auto skewed = skewed_lines_image(std::tan(3 * M_PI / 180));
  const double before = row_sharpness(*skewed);
  double angle = 0;
  ASSERT_EQ(deskew_image(*skewed, angle), kStatusOk);
  EXPECT_NEAR(std::fabs(angle), 3, 0.3);
  EXPECT_EQ(skewed->pixel_format(), kFormat1bppIndexed);
  EXPECT_GT(row_sharpness(*skewed), 2 * before);

  auto level = skewed_lines_image(0);
  Pix* pixels = level->pix();
  ASSERT_EQ(deskew_image(*level, angle), kStatusOk);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(level->pix(), pixels);
}

}  // namespace
