// The mixed raster content split: the mask holds the strokes and not the
// background, the background layer shows the background also under the
// strokes, the foreground layer the strokes' colour, each at its share of
// the resolution; grey stays grey; a blank page and a 1-bit image.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_mixed_raster.h"

namespace {

using namespace vx::image;

// Builds a synthetic page of dark red strokes on a slowly changing background, splits it, and
// compares the layers with the formulas that drew it. split_stroke and split_background serve both
// as the painter and as the expected result, so a change to either moves both sides together. The
// page runs once in colour and once in grey, where the expected colours are reduced by
// split_luminance. Both dimensions are multiples of 6, so the cells of either layer divide the
// page without a remainder.
constexpr int32_t kSplitWidth = 300, kSplitHeight = 240;

// Strokes of 3 pixels in rows of words.
bool split_stroke(int32_t x, int32_t y) { return y % 16 < 3 && x % 30 < 24 && x > 10 && x < kSplitWidth - 10; }

std::array<uint8_t, 3> split_background(int32_t x, int32_t y) {
  // Red falls from 240 to 201 across the page, green from 230 to 211 down it, and blue rises from
  // 200 to 229. Within a cell of 3 pixels a channel changes by at most one level, so the cell's
  // middle is a fair expected value.
  return {static_cast<uint8_t>(240 - 40 * x / kSplitWidth), static_cast<uint8_t>(230 - 20 * y / kSplitHeight),
          static_cast<uint8_t>(200 + 30 * x / kSplitWidth)};
}

const std::array<uint8_t, 3> kSplitInk = {150, 20, 20};

std::unique_ptr<Image> split_source(bool grey) {
  std::vector<uint8_t> pixels(3 * kSplitWidth * kSplitHeight);
  for (int32_t y = 0; y < kSplitHeight; ++y)
    for (int32_t x = 0; x < kSplitWidth; ++x) {
      const auto c = split_stroke(x, y) ? kSplitInk : split_background(x, y);
      std::copy(c.begin(), c.end(), &pixels[3 * (y * kSplitWidth + x)]);
    }
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(pixels.data(), 3 * kSplitWidth, kSplitWidth, kSplitHeight, BufferLayout::rgb8,
                              grey ? kFormat8bppIndexed : kFormat24bppRgb, 300, 300, image),
            kStatusOk);
  return image;
}

// The colour of a layer's pixel (grey repeated for grey layers).
std::array<int, 3> split_layer_colour(const Image& layer, int32_t x, int32_t y) {
  l_uint32 v = 0;
  pixGetPixel(layer.pix(), x, y, &v);
  if (pixGetDepth(layer.pix()) == 8) return {static_cast<int>(v), static_cast<int>(v), static_cast<int>(v)};
  // Leptonica keeps red in the top byte of a 32-bit pixel, then green, then blue.
  return {static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF)};
}

// Adding 500 before the division rounds to nearest: the ink gives 59370 / 1000 = 59.
int split_luminance(const std::array<uint8_t, 3>& c) { return (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000; }

TEST(MixedRaster, TheLayersHoldTheStrokesTheBackgroundAndTheInkAtTheirResolutions) {
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    auto source = split_source(grey);
    MixedRasterLayers layers;
    ASSERT_EQ(split_mixed_raster(*source, layers), kStatusOk);
    ASSERT_TRUE(layers.mask && layers.background && layers.foreground);
    EXPECT_EQ(layers.mask->pixel_format(), kFormat1bppIndexed);
    EXPECT_EQ(layers.mask->width(), kSplitWidth);
    EXPECT_EQ(layers.background->width(), kSplitWidth / 3);
    EXPECT_EQ(layers.background->height(), kSplitHeight / 3);
    EXPECT_EQ(layers.foreground->width(), kSplitWidth / 6);
    EXPECT_EQ(layers.foreground->height(), kSplitHeight / 6);
    // 300 dpi times 100 cells over 300 pixels is 100; for the foreground's height it is 300 * 40 /
    // 240 = 50.
    EXPECT_EQ(layers.background->xres(), 100);
    EXPECT_EQ(layers.foreground->yres(), 50);
    const PixelFormat colour_format = grey ? kFormat8bppIndexed : kFormat24bppRgb;
    EXPECT_EQ(layers.background->pixel_format(), colour_format);
    EXPECT_EQ(layers.foreground->pixel_format(), colour_format);

    int64_t strokes = 0, masked_strokes = 0, open = 0, masked_open = 0;
    for (int32_t y = 0; y < kSplitHeight; ++y)
      for (int32_t x = 0; x < kSplitWidth; ++x) {
        l_uint32 v = 0;
        pixGetPixel(layers.mask->pix(), x, y, &v);
        if (split_stroke(x, y)) {
          ++strokes;
          // A pixel of the mask is 0 or 1, so adding it counts the masked ones.
          masked_strokes += v;
        } else if (y % 16 > 5 && y % 16 < 14) {
          ++open;
          masked_open += v;
        }
      }
    // Whole-number percentages: at least 95 in 100 stroke pixels are masked, and at most 1 in 100
    // open ones.
    EXPECT_GE(masked_strokes * 100, strokes * 95);
    EXPECT_LE(masked_open * 100, open);

    // Every background cell shows the background of its middle, also the
    // cells under a stroke.
    for (int32_t y = 0; y < kSplitHeight / 3; ++y)
      for (int32_t x = 0; x < kSplitWidth / 3; ++x) {
        // The middle of a block of 3 is its second pixel, so cell 0 is compared with pixel 1.
        auto expected = split_background(3 * x + 1, 3 * y + 1);
        const auto got = split_layer_colour(*layers.background, x, y);
        if (grey) expected.fill(static_cast<uint8_t>(split_luminance(expected)));
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(got[c] - expected[c]), 8) << "background cell " << x << "," << y << " channel " << c;
      }
    // The foreground shows the ink where strokes are.
    auto ink = kSplitInk;
    if (grey) ink.fill(static_cast<uint8_t>(split_luminance(ink)));
    for (int32_t y = 0; y < kSplitHeight / 6; ++y)
      for (int32_t x = 0; x < kSplitWidth / 6; ++x) {
        // Cells are chosen by one sample in their top row: cell (2, 0) looks at pixel (14, 0),
        // which is a stroke. Cells whose sample misses are passed over, as their colour may only
        // be filled in from neighbours.
        if (!split_stroke(6 * x + 2, 6 * y)) continue;
        const auto got = split_layer_colour(*layers.foreground, x, y);
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(got[c] - ink[c]), 12) << "foreground cell " << x << "," << y << " channel " << c;
      }
  }
}

TEST(MixedRaster, ABlankPageHasAnEmptyMaskAndAOneBitImageIsNotSplit) {
  std::vector<uint8_t> blank(50 * 40, 210);
  std::unique_ptr<Image> image;
  ASSERT_EQ(image_from_buffer(blank.data(), 50, 50, 40, BufferLayout::grey8, kFormat8bppIndexed, 200, 200, image),
            kStatusOk);
  MixedRasterLayers layers;
  ASSERT_EQ(split_mixed_raster(*image, layers), kStatusOk);
  // No count can be -1, so the zero expected below has to come from the call.
  l_int32 masked = -1;
  pixCountPixels(layers.mask->pix(), &masked, nullptr);
  EXPECT_EQ(masked, 0);
  // With an empty mask no pixel is left out, so the mean of a flat page is its exact value.
  EXPECT_EQ(split_layer_colour(*layers.background, 5, 5)[0], 210);

  // Five bytes a row hold 40 pixels of 1 bit.
  std::vector<uint8_t> bits(5 * 40, 0x0F);
  ASSERT_EQ(image_from_buffer(bits.data(), 5, 40, 40, BufferLayout::bilevel, kFormat1bppIndexed, 200, 200, image),
            kStatusOk);
  EXPECT_EQ(split_mixed_raster(*image, layers), kStatusUnsupportedPixelFormat);
  // The layers still held the blank page's images before this call, so this shows that a refusal
  // empties them.
  EXPECT_FALSE(layers.mask);
}

}  // namespace
