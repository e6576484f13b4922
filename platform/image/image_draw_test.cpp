// Text and images drawn on images: the colour by pixel format (1 bit by
// luminance, grey and colour blended by alpha), widths that follow the
// size, and scaled images clipped to the target.
#include "platform/image/image_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/image/image_io.h"
#include "platform/image/image_samples.h"

// fontconfig keeps 288 bytes of its configuration for the life of the
// process; the programs that render PDF pages carry this suppression
// through platform/pdf_render, this program draws text without them.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

using vx::image::draw_image;
using vx::image::draw_text;
using vx::image::Image;
using vx::image::image_samples;
using vx::image::kStatusInvalidParameter;
using vx::image::kStatusOk;
using vx::image::new_image;
using vx::image::SampleLayout;
using vx::image::text_width;
using vx::image::TextDrawing;

std::unique_ptr<Image> draw_canvas(int32_t width, int32_t height, int16_t depth, uint32_t argb) {
  std::unique_ptr<Image> image;
  EXPECT_EQ(new_image(width, height, depth, argb, image), kStatusOk);
  return image;
}

// Pixels whose RGB passes the test, over the whole image or a rectangle.
int64_t draw_count(const Image& image, const std::function<bool(int, int, int)>& test, int32_t left = 0,
                   int32_t top = 0, int32_t right = 1 << 30, int32_t bottom = 1 << 30) {
  std::string samples, palette;
  EXPECT_EQ(image_samples(image, SampleLayout::rgb, samples, palette), kStatusOk);
  int64_t count = 0;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
      const size_t at = (static_cast<size_t>(y) * image.width() + x) * 3;
      if (test(static_cast<uint8_t>(samples[at]), static_cast<uint8_t>(samples[at + 1]),
               static_cast<uint8_t>(samples[at + 2])))
        ++count;
    }
  return count;
}

TextDrawing draw_words(uint32_t argb) {
  TextDrawing drawing;
  drawing.text = u"WWWW";
  drawing.family = u"Liberation Sans";
  drawing.size = 40;
  drawing.bold = true;
  drawing.left = 10;
  drawing.top = 10;
  drawing.argb = argb;
  return drawing;
}

TEST(ImageDraw, TextTakesItsColourByThePixelFormat) {
  struct Case {
    const char* name;
    int16_t depth;
    uint32_t background;
    uint32_t colour;
    std::function<bool(int, int, int)> ink;   // a pixel fully covered
    std::function<bool(int, int, int)> none;  // a pixel that must not occur
  };
  const auto black = [](int r, int g, int b) { return r == 0 && g == 0 && b == 0; };
  const auto white = [](int r, int g, int b) { return r == 255 && g == 255 && b == 255; };
  const Case cases[] = {
      // 1 bit: dark red draws black, light yellow draws white; alpha does
      // not grade a 1-bit pixel.
      {"1 bit, dark", 1, 0xFFFFFFFF, 0xFF800000, black, [](int, int, int) { return false; }},
      {"1 bit, light", 1, 0xFF000000, 0xFFFFFF80, white, [](int, int, int) { return false; }},
      // Grey, half alpha: covered pixels half way to black, none darker.
      {"grey, half alpha", 8, 0xFFFFFFFF, 0x80000000, [](int r, int, int) { return r >= 120 && r <= 135; },
       [](int r, int, int) { return r < 120; }},
      // Colour, opaque: pure red; half alpha over white: pink, never red.
      {"colour, opaque", 24, 0xFFFFFFFF, 0xFFFF0000, [](int r, int g, int b) { return r == 255 && g == 0 && b == 0; },
       [](int, int g, int b) { return b != g; }},
      {"colour, half alpha", 24, 0xFFFFFFFF, 0x80FF0000,
       [](int r, int g, int b) { return r == 255 && g >= 120 && g <= 135 && b == g; },
       [](int, int g, int) { return g < 120; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = draw_canvas(300, 80, c.depth, c.background);
    ASSERT_EQ(draw_text(*image, draw_words(c.colour)), kStatusOk);
    EXPECT_GT(draw_count(*image, c.ink), 300);
    EXPECT_EQ(draw_count(*image, c.none), 0);
    // Nothing above the box or left of it.
    EXPECT_EQ(draw_count(*image, c.ink, 0, 0, 300, 10) + draw_count(*image, c.ink, 0, 0, 10, 80), 0);
  }
  // Alpha 0 draws nothing.
  auto image = draw_canvas(300, 80, 24, 0xFFFFFFFF);
  ASSERT_EQ(draw_text(*image, draw_words(0x00000000)), kStatusOk);
  EXPECT_EQ(draw_count(*image, [](int r, int g, int b) { return r + g + b < 765; }), 0);
}

TEST(ImageDraw, WidthsFollowTheSizeAndTurnedTextLeavesTheBoxCorner) {
  double small = 0, large = 0;
  ASSERT_EQ(text_width(u"Stamp 123", u"Liberation Sans", 50, true, small), kStatusOk);
  ASSERT_EQ(text_width(u"Stamp 123", u"Liberation Sans", 100, true, large), kStatusOk);
  EXPECT_GT(small, 100);
  EXPECT_NEAR(large, 2 * small, 0.01 * large);
  // Turned 90 degrees clockwise about (100, 20): the text runs downwards,
  // to the left of x = 100.
  auto image = draw_canvas(200, 300, 24, 0xFFFFFFFF);
  TextDrawing drawing = draw_words(0xFF000000);
  drawing.left = 100, drawing.top = 20, drawing.angle = 90;
  ASSERT_EQ(draw_text(*image, drawing), kStatusOk);
  const auto dark = [](int r, int, int) { return r < 128; };
  EXPECT_GT(draw_count(*image, dark, 40, 20, 100, 300), 300);
  EXPECT_EQ(draw_count(*image, dark, 100, 0, 200, 300), 0);
  EXPECT_EQ(draw_count(*image, dark, 0, 0, 200, 18), 0);
  EXPECT_EQ(draw_text(*image, TextDrawing{u"x", u"Liberation Sans", 0}), kStatusInvalidParameter);
}

TEST(ImageDraw, AnImageIsDrawnScaledIntoItsRectangleAndClipped) {
  auto red = draw_canvas(10, 10, 24, 0xFFFF0000);
  const auto is_red = [](int r, int g, int b) { return r > 200 && g < 50 && b < 50; };
  auto target = draw_canvas(100, 80, 24, 0xFFFFFFFF);
  ASSERT_EQ(draw_image(*red, *target, 20, 30, 40, 20), kStatusOk);
  EXPECT_EQ(draw_count(*target, is_red), 800);
  EXPECT_EQ(draw_count(*target, is_red, 20, 30, 60, 50), 800);
  // Over the edge: the part inside the target.
  ASSERT_EQ(draw_image(*red, *target, 90, 70, 40, 40), kStatusOk);
  EXPECT_EQ(draw_count(*target, is_red), 900);
  // Onto 1 bit and grey: dark enough to be black, and its grey value.
  auto bilevel = draw_canvas(50, 50, 1, 0xFFFFFFFF);
  auto black = draw_canvas(4, 4, 24, 0xFF000000);
  ASSERT_EQ(draw_image(*black, *bilevel, 5, 5, 10, 10), kStatusOk);
  EXPECT_EQ(draw_count(*bilevel, [](int r, int, int) { return r == 0; }), 100);
  auto grey = draw_canvas(50, 50, 8, 0xFFFFFFFF);
  ASSERT_EQ(draw_image(*red, *grey, 0, 0, 10, 10), kStatusOk);
  EXPECT_EQ(draw_count(*grey, [](int r, int, int) { return r > 60 && r < 100; }), 100);
  EXPECT_EQ(draw_image(*red, *grey, 0, 0, 0, 10), kStatusInvalidParameter);
}

}  // namespace
