/*
 * Holds the static colour, unit, compression and status-code functions of TvxImaging to exact
 * results, mostly through tables of inputs and expected values walked by a loop. The tests use no
 * fixture and hand nothing to one another. The two status tests build on the same texts: one fixes
 * the text that belongs to a code, the other shows that this text reaches the caller as an
 * exception when raising is asked for.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/vx_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/math_error.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

TEST(TvxImagingColours, WebAndDelphiColours) {
  EXPECT_EQ(u8(TvxImaging::GetWebColor(255, 128, 0)), "FF8000");
  // Red goes into the low byte and blue into the third: 255 + (128 << 8) + (0 << 16) is 0x80FF.
  EXPECT_EQ(TvxImaging::GetDelphiColor(255, 128, 0), 0x000080FF);
  EXPECT_EQ(TvxImaging::DelphiColorToWebColor(0x000080FF), u"FF8000");
  // Eight digits: their digits 5-6, 3-4 and 1-2.
  EXPECT_EQ(TvxImaging::DelphiColorToWebColor(static_cast<TColor>(0xFF0080FFu)), u"8000FF");
  struct Case {
    const char16_t* text;
    TColor expected;
  };
  // The pairs are put in reverse order before parsing, so "FF80" becomes "80FF", its absent third
  // pair adding nothing. "#FF8000" is cut into "#F", "F8" and "00", and the "#" makes the whole
  // result 0.
  const Case cases[] = {
      {u"FF8000", 0x000080FF}, {u"ff8000", 0x000080FF}, {u"#FF8000", 0},       {u"", 0},
      {u"FF80", 0x80FF},       {u"GG0000", 0},          {u"0000FF", 0xFF0000},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxImaging::WebColorToDelphiColor(c.text), c.expected) << u8(c.text);
  // The two conversions undo each other on six-digit texts.
  for (const char16_t* web : {u"000000", u"FFFFFF", u"12AB9F", u"0A0B0C"})
    EXPECT_EQ(TvxImaging::DelphiColorToWebColor(TvxImaging::WebColorToDelphiColor(web)), web) << u8(web);
}

TEST(TvxImagingUnits, TwipsPointsPixelsAndMillimetres) {
  EXPECT_EQ(TvxImaging::TwipsToPixel(300, 1440), 300);
  EXPECT_EQ(TvxImaging::PixelToTwips(300, 150), 720);
  // Points pass through twips on the way: 12 points are 240 twips, and 240 / 1440 of an inch at 72
  // dpi is 12 pixels.
  EXPECT_EQ(TvxImaging::PointsToPixel(72, 12), 12);
  EXPECT_EQ(TvxImaging::PointsToTwips(12), 240);
  EXPECT_EQ(TvxImaging::TwipsToPixel(0, 1440), 0);
  // Halves go to the even neighbour: 1 twip at 720 dpi is half a pixel,
  // 3 twips one and a half.
  EXPECT_EQ(TvxImaging::TwipsToPixel(720, 1), 0);
  EXPECT_EQ(TvxImaging::TwipsToPixel(720, 3), 2);
  EXPECT_EQ(TvxImaging::MmToTwips(10), 567);
  EXPECT_DOUBLE_EQ(TvxImaging::TwipsToMm(1440), 25.4);
  // The count is taken as an unsigned number.
  EXPECT_DOUBLE_EQ(TvxImaging::TwipsToMm(-1), 4294967295.0 * 25.4 / 1440);
  try {
    TvxImaging::PixelToTwips(0, 150);
    FAIL() << "no exception";
  } catch (const EZeroDivide& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
}

TEST(TvxImagingCodes, CompressionCodes) {
  struct Case {
    int32_t quality, rate;
  };
  // The quality is first held to 1 to 100, then (100 - quality) / 100 * 512 + 1 is rounded: 90
  // gives 52.2 and so 52, 1 gives 507.88 and so 508, which 0 and -5 share.
  for (const Case& c : {Case{150, 1}, Case{100, 1}, Case{90, 52}, Case{75, 129}, Case{50, 257}, Case{1, 508},
                        Case{0, 508}, Case{-5, 508}})
    EXPECT_EQ(TvxImaging::GetJPEG2000CompressionFromPercent(c.quality), c.rate) << c.quality;
  EXPECT_EQ(TvxImaging::GetTiffCompressionFromBitDepth(1), 4);
  EXPECT_EQ(TvxImaging::GetTiffCompressionFromBitDepth(8), 5);
  EXPECT_EQ(TvxImaging::GetTiffCompressionFromBitDepth(0), 5);
  EXPECT_TRUE(TvxImaging::IsGdPictureAvailable());
  EXPECT_TRUE(TvxImaging::ForceGarbageCollection());
}

TEST(TvxImagingStatus, TextsOfTheStatusCodes) {
  int texts = 0;
  // Searching backwards from position 0 can match only at the start, so this counts the codes
  // whose text is not the generic one. Code 0, with its empty text, stays outside the range.
  for (uint32_t code = 1; code <= 30000; ++code)
    if (TvxImaging::GetGdPictureErrorMessage(code).rfind(u"GdPicture exception (", 0) != 0) ++texts;
  EXPECT_EQ(texts, 115);
  struct Case {
    uint32_t code;
    const char16_t* text;
  };
  // A code without a text of its own is shown in hexadecimal, padded to ten digits: 26 is 1A.
  const Case cases[] = {
      {0, u""},
      {4, u"object busy  exception"},
      {13, u"unknown image format"},
      {1200, u"barcode data matrix reader plugin not loaded exception or aztec reader plugin not loaded exception"},
      {20000, u"wia generic error exception"},
      {26, u"GdPicture exception (000000001A)"},
      {35, u"GdPicture exception (0000000023)"},
      {4294967295u, u"GdPicture exception (00FFFFFFFF)"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(TvxImaging::GetGdPictureErrorMessage(c.code)), u8(c.text)) << c.code;
}

TEST(TvxImagingStatus, CheckRaisesTheWholeText) {
  EXPECT_TRUE(TvxImaging::CheckGdPictureResult(0, true));
  EXPECT_FALSE(TvxImaging::CheckGdPictureResult(13, false));
  try {
    TvxImaging::CheckGdPictureResult(13, true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(u8(e.Message()), "unknown image format");
  }
}

}  // namespace
