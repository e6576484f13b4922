/*
 * Tests how zone and point texts are read into rectangles and points and written back. Tables of
 * fixed cases pin accepted and refused spellings. The quick one-pass zone reader, the per-piece
 * reader and the integer-based writer are then each held against a slower counterpart: the
 * tolerant parser, the StrToReal conversion, and RoundTo followed by RealToStr. Numbers are
 * compared exactly, without a tolerance, because the quick paths must give the very same doubles
 * and digits. The last test sends zones through the writer and back through the parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "dreva/dreva_tools_test_util.h"
#include "dreva/dreva_zone_text.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_math.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using DrevaZoneText = DrevaToolsTest;

using vx::test::zone_of;

// All six values alike, exactly.
void expect_same_zone(const TRelRect& got, const TRelRect& wanted) {
  EXPECT_EQ(got.Left, wanted.Left);
  EXPECT_EQ(got.Top, wanted.Top);
  EXPECT_EQ(got.Width, wanted.Width);
  EXPECT_EQ(got.Height, wanted.Height);
  // Right and Bottom never appear in the text: the parser derives them as Left + Width and Top +
  // Height, so "10,20,30,40" must give 40 and 60.
  EXPECT_EQ(got.Right, wanted.Right);
  EXPECT_EQ(got.Bottom, wanted.Bottom);
}

TEST_F(DrevaZoneText, ReadsFourNumbersAndZerosWhatDoesNotRead) {
  struct Case {
    std::u16string text;
    TRelRect zone;
  };
  // Missing pieces count as empty and read as 0, so "10.5,20" has zero width and height. Reading
  // stops at the first bad piece and the default zone comes back, which is why "1,2,x,4" loses its
  // valid 1 and 2 too. "1e3" and the 18-digit number do not fit the plain decimal form and reach
  // the general conversion.
  const Case cases[] = {
      {u"10,20,30,40", zone_of(10, 20, 30, 40)},
      {u"10.5,20", zone_of(10.5, 20, 0, 0)},
      {u"a,b,c,d", TRelRect{}},
      {u"1,5", zone_of(1, 5, 0, 0)},  // a decimal comma splits the number
      {u"", TRelRect{}},
      {u",,,", TRelRect{}},
      {u"1,2,3,4,junk", zone_of(1, 2, 3, 4)},  // pieces after the fourth are ignored
      {u"-1.25,0.5,.5,7.", zone_of(-1.25, 0.5, 0.5, 7)},
      {u" 3,4,5,6", zone_of(3, 4, 5, 6)},  // a leading blank reads
      {u"3 ,4,5,6", TRelRect{}},           // a trailing blank does not
      {u"1,2,x,4", TRelRect{}},            // one bad piece zeros all
      {u"1.2.3,4,5,6", TRelRect{}},
      {u"1e3,0,0,0", zone_of(1000, 0, 0, 0)},
      {u"123456789012345678,1,1,1", zone_of(123456789012345678.0, 1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    expect_same_zone(tools().ParseDrevaZoneStr(c.text), c.zone);
  }
}

// The short form the result readers take in one pass gives what the
// general reading gives, and leaves every other text to it.
TEST_F(DrevaZoneText, ShortZoneFormReadsAsTheGeneralReading) {
  struct Case {
    std::string_view text;
    bool short_form;
  };
  // The limit is 15 digits for each number, counted on both sides of the point: 1.00000000000001
  // has 1 + 14 and passes, 1234567890.123456 has 10 + 6 and does not. The 20 nines overflow the
  // 64-bit accumulator, so only the digit count can refuse them.
  const Case cases[] = {
      {"100,200,850.5,180", true},
      {"0,0,0,0", true},
      {"0.125,7,123456789012345,1.00000000000001", true},
      {"0,0,0,1.000000000000001", false},  // 16 digits
      {"1234567890123456,1,1,1", false},  // 16 digits
      {"1,2,3", false},
      {"1,2,3,4,5", false},
      {"1,2,3,4,", false},
      {",1,2,3", false},
      {"1,,2,3", false},
      {".5,1,2,3", false},
      {"5.,1,2,3", false},
      {"1.2.3,1,2,3", false},
      {"-1,2,3,4", false},
      {" 1,2,3,4", false},
      {"1e3,2,3,4", false},
      {"1,2,3,4.", false},
      {"1,2,3,.4", false},
      {"1,2..5,3,4", false},
      {"1,2,3,4.5.6", false},
      {"1,1234567890.123456,3,4", false},  // 16 digits with the fraction
      {"1,2,3,99999999999999999999", false},
      {"1,2;3,4", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    TRelRect quick;
    ASSERT_EQ(vx::read_plain_zone(c.text, quick), c.short_form);
    // A refused text leaves the rectangle unset, so there is nothing to compare.
    if (!c.short_form) continue;
    // The parser also takes the plain decimal path for pieces this short, so this compares the
    // one-pass splitting with the piece-by-piece one; the arithmetic itself is held against
    // StrToReal in the next test.
    expect_same_zone(quick, tools().ParseDrevaZoneStr(vx::utf8_to_utf16(c.text)));
  }
}

// Each piece reads as TvxConversion::StrToReal reads it, a failure giving zeros.
TEST_F(DrevaZoneText, PiecesReadAsStrToRealReadsThem) {
  // No piece holds a ",", which would split it in two. Several sit at the edge of the plain
  // decimal path: "123456789012345" takes it with 15 digits, while "1234567890123456" passes the
  // 16-unit length check but fails the digit limit and goes to the general conversion.
  const std::u16string pieces[] = {u"0",
                                   u"-0",
                                   u"12",
                                   u"+12",
                                   u"12.",
                                   u".5",
                                   u"-.5",
                                   u".",
                                   u"-",
                                   u"+",
                                   u"1.5e3",
                                   u"1E-2",
                                   u"1e",
                                   u"1e+",
                                   u" 7",
                                   u"7 ",
                                   u"  7.25",
                                   u"7..1",
                                   u"0x10",
                                   u"$10",
                                   u"1 000",
                                   u"1_0",
                                   u"١",
                                   u"12345678901234567890.5",
                                   u"1e400",
                                   u"0.000000000000000000000001",
                                   u"inf",
                                   u"nan",
                                   u"1.2.3",
                                   u"--1",
                                   u"9007199254740993",
                                   u"007.50",
                                   u"0.1",
                                   u"123456789012345",
                                   u"1234567890123456",
                                   u"99999999999999.9",
                                   u"9999999999999.99",
                                   u"0.000000000000001"};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::u16string& piece : pieces) {
    SCOPED_TRACE(u8(piece));
    // NaN as the fallback keeps a failed reading apart from a piece that really reads as 0.
    const double expected = TvxConversion::StrToReal(piece, false, nan);
    // The second number exposes a failure in the point as well: "0" gives (0, 3), but "-" must
    // give (0, 0).
    const TFloatPoint point = tools().ParseDrevaPointStr(piece + u",3");
    if (std::isnan(expected)) {
      EXPECT_EQ(point, (TFloatPoint{0, 0}));
    } else {
      EXPECT_EQ(point, (TFloatPoint{expected, 3}));
    }
  }
}

TEST_F(DrevaZoneText, WritesThreeDecimalsWithoutWholeNumberZeros) {
  struct Case {
    TRelRect zone;
    std::string text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Zeros are dropped only when all three decimals are zero: 20.5 is 20500 thousandths and keeps
  // ".500", while 1.9995 rounds to 2000 and becomes "2". The sign comes from the rounded
  // thousandths, so -0.0004 is "0" and not "-0". 2e12 lies past the integer path and is written
  // through RealToStr. One value that cannot be rounded replaces the whole text: 1e17 times 1000
  // exceeds 2^63.
  const Case cases[] = {
      {zone_of(10, 20.5, 100, 0.0004), "10,20.500,100,0"},
      {zone_of(0.0005, -0.0005, -0.0004, 1.9995), "0.001,-0.001,0,2"},  // halves away from zero
      {zone_of(-12.3456, 1234567.891, 0.1, 999.9999), "-12.346,1234567.891,0.100,1000"},
      {zone_of(2e12, 0.25, 1, 1), "2000000000000,0.250,1,1"},
      {zone_of(1, inf, 1, 1), "0,0,0,0"},
      {zone_of(1, 1, std::nan(""), 1), "0,0,0,0"},
      {zone_of(1, 1, 1, 1e17), "0,0,0,0"},  // beyond rounding at the third decimal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(u8(tools().GetDrevaZoneStr(c.zone)), c.text);
  }
}

// The writer's integer path gives what rounding and the fixed-point writer
// of the conversions give, over the whole range it covers.
TEST_F(DrevaZoneText, WritesWhatRoundToAndRealToStrGive) {
  std::mt19937_64 rng(53);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    // The exponent runs from -3 to 12, giving 1250 draws at each scale from 0.001 to 10^12. The
    // smallest scale covers values that round to 0 or to a single thousandth; the largest reaches
    // up to where the integer path ends.
    const double scale = std::pow(10.0, static_cast<double>(i % 16) - 3);
    const double v = unit(rng) * scale;
    std::string expected = TvxConversion::RealToStr(TvxMath::RoundTo(v, 3), 3);
    if (expected.ends_with(".000")) expected.resize(expected.size() - 4);
    const std::string got = u8(tools().GetDrevaPointStr(TFloatPoint{v, 0}));
    ASSERT_EQ(got, expected + ",0") << v;
  }
}

TEST_F(DrevaZoneText, ReadsAndWritesTwoNumbers) {
  // Points follow the zone rules with two pieces: a third is ignored, a missing one is 0, and a
  // bad one zeros both, so "7,y" loses its 7.
  EXPECT_EQ(tools().ParseDrevaPointStr(u"x"), (TFloatPoint{0, 0}));
  EXPECT_EQ(tools().ParseDrevaPointStr(u"1.5,2,9"), (TFloatPoint{1.5, 2}));
  EXPECT_EQ(tools().ParseDrevaPointStr(u"7"), (TFloatPoint{7, 0}));
  EXPECT_EQ(tools().ParseDrevaPointStr(u"7,y"), (TFloatPoint{0, 0}));
  EXPECT_EQ(u8(tools().GetDrevaPointStr(TFloatPoint{1.5, 2})), "1.500,2");
  EXPECT_EQ(u8(tools().GetDrevaPointStr(TFloatPoint{-std::numeric_limits<double>::infinity(), 2})), "0,0");
}

TEST_F(DrevaZoneText, WrittenZonesReadBack) {
  // Every value here has at most three decimals, since finer ones would be rounded away in
  // writing. 0.001 returns exactly because the reader divides 1 by 1000, which rounds to the same
  // double as the literal.
  for (const TRelRect& z : {zone_of(1.25, 2, 3.125, 4), zone_of(-5, 0.001, 14400, 0)}) {
    const std::u16string text = tools().GetDrevaZoneStr(z);
    SCOPED_TRACE(u8(text));
    EXPECT_EQ(tools().ParseDrevaZoneStr(text), z);
  }
}

}  // namespace
