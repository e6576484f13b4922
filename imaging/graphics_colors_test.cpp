#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "imaging/vx_graphics.h"
#include "platform/rtl/math_error.h"

namespace {

TEST(TvxGraphicsColors, DarkerLighterLightnessAndSaturation) {
  EXPECT_EQ(TvxGraphics::DarkerColor(0x00FF8000, 16), 0x00EF7000);
  EXPECT_EQ(TvxGraphics::LighterColor(0x00FF8000, 16), 0x00FF9010);
  EXPECT_EQ(TvxGraphics::DarkerColor(0, 16), 0);
  EXPECT_EQ(TvxGraphics::LighterColor(0xFFFFFF, 16), 0xFFFFFF);
  EXPECT_EQ(TvxGraphics::DarkerColor(0x000A10FF, 16), 0x00000000 | 0x0000EF);  // held at 0 per channel
  // A system colour counts by its RGB value (button face $F0F0F0).
  EXPECT_EQ(TvxGraphics::DarkerColor(static_cast<TColor>(0xFF00000F), 0x10), 0xE0E0E0);

  const struct {
    TColor color;
    int lightness;
    int saturation;
  } cases[] = {
      {0xFFFFFF, 240, 0},   // white: 240.5 rounds to even
      {0x000000, 0, 0},     // black: 255 / 510 rounds to 0; no 0 / 0
      {0x808080, 121, 0},   // every grey has saturation 0
      {0x010101, 1, 0},
      {0xFEFEFE, 240, 0},
      {0x0000FF, 120, 240}, // pure red
      {0x8080FF, 181, 240},
      {0x000080, 61, 240},
      {0x336699, 96, 120},  // max 153, min 51: (102 * 240 + 102) / 204 = 120.5
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TvxGraphics::GetLightness(c.color), c.lightness) << std::hex << c.color;
    EXPECT_EQ(TvxGraphics::GetSaturation(c.color), c.saturation) << std::hex << c.color;
  }
}

TEST(TvxGraphicsColors, HexTextsBothWays) {
  EXPECT_EQ(TvxGraphics::TColorToHex(0x000080FF), u"FF8000");
  EXPECT_EQ(TvxGraphics::TColorToHex(static_cast<TColor>(0xFF0A0B0C)), u"0C0B0A");  // the low three bytes
  EXPECT_EQ(TvxGraphics::HexToTColor(u"FF8000"), 0x000080FF);
  EXPECT_EQ(TvxGraphics::HexToTColor(u"ff8000"), 0x000080FF);
  EXPECT_EQ(TvxGraphics::HexToTColor(u"0a0b0cXYZ"), 0x000C0B0A);  // characters after the sixth are ignored
  for (const char16_t* bad : {u"#FF8000", u"FF80", u"FF800", u"", u"GG0000", u"FF 000", u"-10000"})
    EXPECT_THROW(TvxGraphics::HexToTColor(bad), EConvertError) << std::u16string(bad).size();
  try {
    TvxGraphics::HexToTColor(u"#FF8000");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'$#F' is not a valid integer value");
  }
}

TEST(TvxGraphicsColors, RectangleTextsAndUnits) {
  TRect rect{9, 9, 9, 9};
  EXPECT_TRUE(TvxGraphics::Str2Rect("1,2,3,4", rect));
  EXPECT_EQ(rect, (TRect{1, 2, 3, 4}));
  EXPECT_FALSE(TvxGraphics::Str2Rect("1,x,3", rect));
  EXPECT_EQ(rect, (TRect{1, -1, 3, 0}));
  EXPECT_EQ(TvxGraphics::Rect2Str(rect), u"1,-1,3,0");
  EXPECT_TRUE(TvxGraphics::Str2Rect("5,6,7,8,junk", rect));
  EXPECT_EQ(rect, (TRect{5, 6, 7, 8}));
  EXPECT_FALSE(TvxGraphics::Str2Rect("", rect));  // one empty piece: no integer
  EXPECT_EQ(rect, (TRect{-1, 0, 0, 0}));
  EXPECT_FALSE(TvxGraphics::Str2Rect("1,2,3,99999999999", rect));
  EXPECT_EQ(rect, (TRect{1, 2, 3, -1}));

  const TAdvRect one = TvxGraphics::RectToAdvRect(TRect{10, 20, 10, 20});
  EXPECT_EQ(one, (TAdvRect{10, 20, 10, 20, 1, 1}));
  EXPECT_EQ(TvxGraphics::RectToAdvRect(TRect{0, 0, 99, 49}), (TAdvRect{0, 0, 99, 49, 100, 50}));

  // Halves to even; a width or height of 0 still gives Right = Left - 1.
  const struct {
    TRelRect source;
    TAdvRect expected;
  } floats[] = {
      {{0.5, 1.5, 0, 0, 2.5, 3.5}, {0, 2, 1, 5, 2, 4}},
      {{10, 20, 0, 0, 0, 0}, {10, 20, 9, 19, 0, 0}},
      {{-2.5, 2.4, 0, 0, 0.4, 1}, {-2, 2, -3, 2, 0, 1}},
  };
  for (const auto& c : floats) EXPECT_EQ(TvxGraphics::FloatRectToAdvRect(c.source), c.expected) << c.source.Left;

  EXPECT_EQ(TvxGraphics::TwipsOrPixel(300, 300, true), 1440);
  EXPECT_EQ(TvxGraphics::TwipsOrPixel(1, 96, true), 15);
  EXPECT_EQ(TvxGraphics::TwipsOrPixel(1, 64, true), 22);  // 22.5 to even
  EXPECT_EQ(TvxGraphics::TwipsOrPixel(123, 0, false), 123);
  EXPECT_THROW(TvxGraphics::TwipsOrPixel(300, 0, true), EZeroDivide);
}

}  // namespace
