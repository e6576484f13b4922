// Binarisation: what every method keeps (format, resolution, 1-bit images
// and their coded bytes, tiny images), and what each one decides on
// images whose right answer is known: Otsu between two grey levels, the
// fixed threshold at 128, Bradley's window mean on a hand-computed case
// and under a shaded background, alpha over white.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/image_binarize.h"
#include "platform/image/image_build.h"

namespace {

using namespace vx::image;

// An image of `format` whose pixel (x, y) has the colour `paint` gives
// (R, G, B, A), at 200 x 300 dpi.
std::unique_ptr<Image> binarize_test_image(int32_t width, int32_t height, int32_t format,
                                           const std::function<std::array<uint8_t, 4>(int32_t, int32_t)>& paint) {
  std::vector<uint8_t> bgra(4 * static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto c = paint(x, y);
      uint8_t* p = &bgra[4 * (static_cast<size_t>(y) * width + x)];
      p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = c[3];
    }
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(bgra.data(), 4 * static_cast<size_t>(width), width, height, BufferLayout::bgra8, format,
                              200, 300, image),
            kStatusOk);
  return image;
}

std::array<uint8_t, 4> binarize_grey(uint8_t v) { return {v, v, v, 255}; }

bool binarized_black(const Image& image, int32_t x, int32_t y) {
  l_uint32 value = 0;
  pixGetPixel(image.pix(), x, y, &value);
  return value == 1;
}

int64_t binarized_black_count(const Image& image) {
  l_int32 count = 0;
  pixCountPixels(image.pix(), &count, nullptr);
  return count;
}

struct BinarizeMethod {
  const char* name;
  std::function<GdPictureStatus(Image&)> run;
};

const std::vector<BinarizeMethod>& binarize_methods() {
  static const std::vector<BinarizeMethod> methods = {
      {"otsu", [](Image& i) { return binarize_otsu(i); }},
      {"fixed", [](Image& i) { return binarize_fixed(i, 128); }},
      {"bradley", [](Image& i) { return binarize_bradley(i, 38); }},
      {"sauvola", [](Image& i) { return binarize_sauvola(i, 0.35f, kSauvolaHalfWindow); }},
      {"adaptive otsu", [](Image& i) { return binarize_adaptive_otsu(i); }},
  };
  return methods;
}

TEST(Binarize, EveryMethodGivesOneBitAtTheSameResolutionFromEveryFormatAndSize) {
  struct Input {
    int32_t format;
    int32_t width, height;
  };
  // Sizes down to one pixel: the local methods must shrink their windows.
  const Input inputs[] = {{kFormat24bppRgb, 64, 48}, {kFormat8bppIndexed, 64, 48}, {kFormat32bppArgb, 64, 48},
                          {kFormat24bppRgb, 1, 1},   {kFormat24bppRgb, 5, 3},      {kFormat8bppIndexed, 40, 2}};
  for (const BinarizeMethod& method : binarize_methods())
    for (const Input& input : inputs) {
      SCOPED_TRACE(std::string(method.name) + " format " + std::to_string(input.format) + " " +
                   std::to_string(input.width) + "x" + std::to_string(input.height));
      auto image = binarize_test_image(input.width, input.height, input.format, [](int32_t x, int32_t y) {
        return (x / 4 + y / 4) % 3 == 0 ? binarize_grey(20) : binarize_grey(230);
      });
      ASSERT_EQ(method.run(*image), kStatusOk);
      EXPECT_EQ(image->pixel_format(), kFormat1bppIndexed);
      EXPECT_EQ(pixGetDepth(image->pix()), 1);
      EXPECT_EQ(image->width(), input.width);
      EXPECT_EQ(image->height(), input.height);
      EXPECT_EQ(image->xres(), 200);
      EXPECT_EQ(image->yres(), 300);
    }
}

TEST(Binarize, AOneBitImageIsLeftAsItIs) {
  const std::vector<uint8_t> rows = {0xF0, 0x0F};
  std::unique_ptr<Image> image;
  ASSERT_EQ(image_from_buffer(rows.data(), 1, 8, 2, BufferLayout::bilevel, kFormat1bppIndexed, 300, 300, image),
            kStatusOk);
  Pix* before = image->pix();
  for (const BinarizeMethod& method : binarize_methods()) {
    SCOPED_TRACE(method.name);
    EXPECT_EQ(method.run(*image), kStatusOk);
    EXPECT_EQ(image->pix(), before);
  }
}

TEST(Binarize, GlobalMethodsSplitWhereTheyShould) {
  // Otsu between two grey levels, whatever they are; the fixed threshold
  // at 128 exactly; one grey level is black below 128.
  struct Case {
    uint8_t dark, light;
    bool otsu_dark_black, otsu_light_black, fixed_dark_black, fixed_light_black;
  };
  const Case cases[] = {
      {150, 220, true, false, false, false},  // both above 128: only Otsu separates them
      {30, 100, true, false, true, true},     // both below 128
      {127, 128, true, false, true, false},   // the fixed threshold's edge
      {90, 90, true, true, true, true},       // one level below 128
      {200, 200, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dark) + "/" + std::to_string(c.light));
    auto paint = [&](int32_t x, int32_t) { return binarize_grey(x < 10 ? c.dark : c.light); };
    auto otsu = binarize_test_image(40, 8, kFormat24bppRgb, paint);
    auto fixed = binarize_test_image(40, 8, kFormat24bppRgb, paint);
    ASSERT_EQ(binarize_otsu(*otsu), kStatusOk);
    ASSERT_EQ(binarize_fixed(*fixed, 128), kStatusOk);
    EXPECT_EQ(binarized_black(*otsu, 0, 0), c.otsu_dark_black);
    EXPECT_EQ(binarized_black(*otsu, 39, 7), c.otsu_light_black);
    EXPECT_EQ(binarized_black(*fixed, 0, 0), c.fixed_dark_black);
    EXPECT_EQ(binarized_black(*fixed, 39, 7), c.fixed_light_black);
  }
  // The luminance decides, with alpha composed over white.
  auto coloured = binarize_test_image(3, 1, kFormat32bppArgb, [](int32_t x, int32_t) -> std::array<uint8_t, 4> {
    if (x == 0) return {0, 0, 255, 255};  // blue: 29
    if (x == 1) return {0, 255, 0, 255};  // green: 150
    return {0, 0, 0, 0};                  // transparent black: white
  });
  ASSERT_EQ(binarize_fixed(*coloured, 128), kStatusOk);
  EXPECT_TRUE(binarized_black(*coloured, 0, 0));
  EXPECT_FALSE(binarized_black(*coloured, 1, 0));
  EXPECT_FALSE(binarized_black(*coloured, 2, 0));
}

TEST(Binarize, BradleyComparesWithTheWindowMeanTimesTheKeptShare) {
  // 24 pixels wide: the window is 3 x 3. Around a pixel of value v among
  // pixels of 100 the mean is (800 + v) / 9; at 38 % the pixel is black
  // below 0.62 times it: 60 is not (59.24), 59 is (59.18).
  for (const auto& [value, black] : std::vector<std::pair<uint8_t, bool>>{{61, false}, {60, false}, {59, true}}) {
    SCOPED_TRACE(static_cast<int>(value));
    auto image = binarize_test_image(24, 8, kFormat8bppIndexed, [&](int32_t x, int32_t y) {
      return binarize_grey(x == 10 && y == 4 ? value : 100);
    });
    ASSERT_EQ(binarize_bradley(*image, 38), kStatusOk);
    EXPECT_EQ(binarized_black(*image, 10, 4), black);
    EXPECT_EQ(binarized_black_count(*image), black ? 1 : 0);
  }
  // At a corner the window is clipped: the mean of the 4 pixels there.
  auto corner = binarize_test_image(24, 8, kFormat8bppIndexed,
                                    [](int32_t x, int32_t y) { return binarize_grey(x == 0 && y == 0 ? 40 : 100); });
  ASSERT_EQ(binarize_bradley(*corner, 60), kStatusOk);  // mean 85: 40 is not below 34
  EXPECT_FALSE(binarized_black(*corner, 0, 0));
  corner = binarize_test_image(24, 8, kFormat8bppIndexed,
                               [](int32_t x, int32_t y) { return binarize_grey(x == 0 && y == 0 ? 30 : 100); });
  ASSERT_EQ(binarize_bradley(*corner, 60), kStatusOk);  // mean 82.5: 30 is below 33
  EXPECT_TRUE(binarized_black(*corner, 0, 0));
  EXPECT_EQ(binarize_bradley(*corner, 101), kStatusInvalidParameter);
  EXPECT_EQ(binarize_sauvola(*corner, -0.1f, 15), kStatusInvalidParameter);
  EXPECT_EQ(binarize_fixed(*corner, 257), kStatusInvalidParameter);
}

TEST(Binarize, LocalMethodsKeepAShadedBackgroundWhiteAndItsStrokesBlack) {
  // Light grey falling from 240 to 110 across the image (a global
  // threshold blackens its dark end), dark strokes of 3 pixels every 12.
  const int32_t width = 400, height = 300;
  auto stroke = [](int32_t x, int32_t y) { return y % 12 < 3 && x % 40 < 30; };
  auto paint = [&](int32_t x, int32_t y) {
    const uint8_t shade = static_cast<uint8_t>(240 - 130 * x / width);
    return binarize_grey(stroke(x, y) ? static_cast<uint8_t>(shade / 4) : shade);
  };
  for (const BinarizeMethod& method : binarize_methods()) {
    if (std::string(method.name) == "otsu" || std::string(method.name) == "fixed") continue;
    SCOPED_TRACE(method.name);
    auto image = binarize_test_image(width, height, kFormat24bppRgb, paint);
    ASSERT_EQ(method.run(*image), kStatusOk);
    int64_t strokes = 0, strokes_black = 0, background = 0, background_black = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const bool black = binarized_black(*image, x, y);
        if (stroke(x, y)) {
          ++strokes;
          strokes_black += black;
        } else if (y % 12 > 4 && y % 12 < 10) {  // clear of the strokes' surroundings
          ++background;
          background_black += black;
        }
      }
    EXPECT_GE(strokes_black * 100, strokes * 95);
    EXPECT_LE(background_black * 100, background);
  }
}

}  // namespace
