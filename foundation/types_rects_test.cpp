/*
 * Checks the building, conversion, reading and writing of the three rectangle types of TvxTypes.
 * Two conventions for the far edge meet here: some functions take the extent as right minus left,
 * others place the far edge one short of start plus extent when the extent is above 0. The tables
 * therefore spell out all fields of a result, and the printers below show them when a comparison
 * fails. Rounding, 32-bit wrapping and the differing answers for unreadable parts are fixed by
 * worked values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

// Printers so that a failing comparison shows the whole rectangle.
static std::ostream& operator<<(std::ostream& os, const TRelRect& r) {
  return os << "{L " << r.Left << ", T " << r.Top << ", R " << r.Right << ", B " << r.Bottom << ", W " << r.Width
      << ", H " << r.Height << "}";
}
static std::ostream& operator<<(std::ostream& os, const TAdvRect& r) {
  return os << "{L " << r.Left << ", T " << r.Top << ", R " << r.Right << ", B " << r.Bottom << ", W " << r.Width
      << ", H " << r.Height << "}";
}
static std::ostream& operator<<(std::ostream& os, const TRect& r) {
  return os << "{L " << r.Left << ", T " << r.Top << ", R " << r.Right << ", B " << r.Bottom << "}";
}

namespace {

using vx::test::u8;

// NaN compares unequal to every number, so it serves to test both the rounding and the zero test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 110 - 10 = 100 and 70 - 20 = 50, with no 1 added or taken away.
TEST(FloatRect, WidthAndHeightAreExclusiveDifferences) {
  EXPECT_EQ(TvxTypes::FloatRect(10, 20, 110, 70), (TRelRect{10, 20, 110, 70, 100, 50}));
}

TEST(StrToFloatRect, ReadsFourPartsAsLeftTopRightBottom) {
  struct Case {
    std::u16string text;
    TRelRect expected;
  };
  // A missing part counts as 0, so a short text can give a negative extent: in "1.5,2,3.5" the
  // bottom is 0 and the height 0 - 2 = -2.
  const Case cases[] = {
      {u"1.5,2,3.5", {1.5, 2, 3.5, 0, 2, -2}},
      {u"10,20,110,70", {10, 20, 110, 70, 100, 50}},
      {u"", {}},
      {u"a,2,,4", {0, 2, 0, 4, 0, 2}},  // unreadable and empty parts are 0
      {u"1,2,3,4,99", {1, 2, 3, 4, 2, 2}},  // parts beyond the fourth are ignored
      {u" 1, -2,3,4", {1, -2, 3, 4, 2, 6}},  // leading blanks are read
      {u"1 ,2,3,4", {0, 2, 3, 4, 3, 2}},      // a trailing blank is not
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::StrToFloatRect(c.text), c.expected) << u8(c.text);
}

TEST(StrToFloatRectLTWH, FarEdgesAreInclusiveOnlyForPositiveExtents) {
  struct Case {
    std::u16string text;
    TRelRect expected;
  };
  // 10 + 100 - 1 = 109, but an extent of 0 or below is added as it is: 10 + 0 = 10 and 10 - 4 = 6.
  // A fraction above 0 still loses the whole 1, so 20 + 0.5 - 1 = 19.5 lies before the top edge.
  const Case cases[] = {
      {u"10,20,100,50", {10, 20, 109, 69, 100, 50}},
      {u"10,20,0,5", {10, 20, 10, 24, 0, 5}},
      {u"10,20,-4,0.5", {10, 20, 6, 19.5, -4, 0.5}},
      {u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::StrToFloatRectLTWH(c.text), c.expected) << u8(c.text);
}

TEST(FloatRectToAdvRect, RoundsTiesToEvenAndIgnoresSourceFarEdges) {
  struct Case {
    TRelRect source;
    TAdvRect expected;
  };
  // The far edges come from the rounded values: 10.5 gives 10, 100.5 gives 100, and 10 + 100 - 1 =
  // 109, while the 999 in the source has no effect. In the second case 1.5 rounds up to 2 and 2.5
  // down to 2.
  const Case cases[] = {
      {{10.5, 20.5, 999, 999, 100.5, 0}, {10, 20, 109, 20, 100, 0}},
      {{2.5, 3.5, 0, 0, 1.5, 2.5}, {2, 4, 3, 5, 2, 2}},
      {{-2.5, -0.5, 0, 0, -3.5, 0.49}, {-2, 0, -6, 0, -4, 0}},
      {{0.6, 1.4, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    EXPECT_EQ(TvxTypes::FloatRectToAdvRect(c.source), c.expected);
    EXPECT_EQ(TvxTypes::FloatRectToTRect(c.source),
              (TRect{c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom}));
  }
}

TEST(FloatRectToAdvRect, NaNAndValuesBeyondTheRangeGiveTheMaskedResult) {
  // The 64-bit rounding gives INT64_MIN, whose low 32 bits are 0.
  const TRelRect source{kNaN, 1e30, 0, 0, -std::numeric_limits<double>::infinity(), 5};
  // With top 0 and height 5 the bottom is 0 + 5 - 1 = 4, although the source top was 1e30.
  EXPECT_EQ(TvxTypes::FloatRectToAdvRect(source), (TAdvRect{0, 0, 0, 4, 0, 5}));
  // Within 64 bits but beyond 32: the low 32 bits, and sums wrap.
  const TRelRect wide{4294967297.0, 2147483647.0, 0, 0, 2, 0};
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1, and the right edge is 1 + 2 - 1 = 2.
  EXPECT_EQ(TvxTypes::FloatRectToAdvRect(wide), (TAdvRect{1, 2147483647, 2, 2147483647, 2, 0}));
  const TRelRect edge{2147483647.0, 0, 0, 0, 3, 0};
  // 2147483647 + 3 wraps to -2147483646, and the 1 taken off gives -2147483647, one above the
  // minimum.
  EXPECT_EQ(TvxTypes::FloatRectToAdvRect(edge).Right, std::numeric_limits<int32_t>::min() + 1);
}

// The width stays 10 - 0 = 10 while the right edge becomes 9. Going back to TRect keeps that
// inclusive edge, so a round trip is not the identity: 13 returns as 12.
TEST(TRectToFloatRect, ExclusiveEdgesBecomeInclusive) {
  EXPECT_EQ(TvxTypes::TRectToFloatRect(TRect{0, 0, 10, 10}), (TRelRect{0, 0, 9, 9, 10, 10}));
  EXPECT_EQ(TvxTypes::TRectToFloatRect(TRect{5, 5, 5, 2}), (TRelRect{5, 5, 5, 2, 0, -3}));
  // Round trip through the integer form.
  EXPECT_EQ(TvxTypes::FloatRectToTRect(TvxTypes::TRectToFloatRect(TRect{3, 4, 13, 24})), (TRect{3, 4, 12, 23}));
}

// AdvRect adds 1 to the difference of the edges, StrToAdvRect does not: the same edges 0 and 10
// give widths 11 and 10.
TEST(AdvRect, WidthCountsBothEdges) {
  EXPECT_EQ(TvxTypes::AdvRect(0, 0, 0, 0), (TAdvRect{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(TvxTypes::AdvRect(0, 0, 10, 10).Width, 11);
  EXPECT_EQ(TvxTypes::StrToAdvRect(u"0,0,10,10").Width, 10);
}

TEST(StrToAdvRect, ReadsPartsStrictlyAsIntegers) {
  struct Case {
    std::u16string text;
    TAdvRect expected;
  };
  // "$", "0x" and "X" introduce hexadecimal digits, so the first three parts of the third case are
  // all 16, the width is 16 - 16 = 0 and the height -5 - 16 = -21. 2147483648 is one past the
  // 32-bit range and counts as unreadable, hence 0.
  const Case cases[] = {
      {u"10 ,20,30,40", {0, 20, 30, 40, 30, 20}},  // blank after the digits: unreadable
      {u"10, 20, 30, 40", {10, 20, 30, 40, 20, 20}},
      {u"$10,0x10,X10,-5", {16, 16, 16, -5, 0, -21}},
      {u"1.5,2147483648,2147483647,-2147483648", {0, 0, 2147483647, -2147483648, 2147483647, -2147483648}},
      {u"1,2", {1, 2, 0, 0, -1, -2}},
      {u"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::StrToAdvRect(c.text), c.expected) << u8(c.text);
}

TEST(StrToRect, UnreadablePartsAreMinusOneAndMissingPartsZero) {
  struct Case {
    std::u16string text;
    TRect expected;
  };
  // An empty part is unreadable while an absent one is 0: the empty text has one empty part and
  // starts with -1, and the last "," of "1,2," opens a third empty part. Parts after the fourth
  // are dropped, readable or not.
  const Case cases[] = {
      {u"", {-1, 0, 0, 0}},
      {u"1,2", {1, 2, 0, 0}},
      {u"1,x,3,4,5", {1, -1, 3, 4}},
      {u"1,2,3,4,x,y", {1, 2, 3, 4}},
      {u"1,2,", {1, 2, -1, 0}},
      {u" -7,$FF,99999999999,4", {-7, 255, -1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::StrToRect(c.text), c.expected) << u8(c.text);
}

TEST(RectToStr, WritesLeftTopRightBottomWithoutBlanks) {
  EXPECT_EQ(TvxTypes::RectToStr(TRect{-5, 0, 10, 20}), "-5,0,10,20");
  EXPECT_EQ(TvxTypes::RectToStr(TRect{INT32_MIN, INT32_MAX, 0, -1}), "-2147483648,2147483647,0,-1");
  // The stored width 77 and height 88 do not reach the text, so they cannot be recovered from it.
  EXPECT_EQ(TvxTypes::AdvRectToStr(TAdvRect{1, 2, 3, 4, 77, 88}), "1,2,3,4");
  // The text forms read back to the same edges.
  EXPECT_EQ(TvxTypes::StrToRect(u"-5,0,10,20"), (TRect{-5, 0, 10, 20}));
}

TEST(RectToStr, TextOfRoundedRectanglesTiesToEven) {
  struct Case {
    std::u16string text;  // left, top, width, height
    std::string expected;
  };
  // In the third case 0.5 and -0.5 both round to 0, so the right edge is 0; 1.5 gives 2 and 4.5
  // gives 4, so the bottom is 2 + 4 - 1 = 5.
  const Case cases[] = {
      {u"10.5,20.5,100.5,0", "10,20,109,20"},
      {u"2.5,3.5,1.5,2.5", "2,4,3,5"},
      {u"0.5,1.5,-0.5,4.5", "0,2,0,5"},
      {u"10,20,100,50", "10,20,109,69"},
  };
  for (const Case& c : cases) {
    // StrToFloatRectLTWH keeps the width exactly as read, so the rounding
    // sees the text's values.
    TRelRect r = TvxTypes::StrToFloatRectLTWH(c.text);
    EXPECT_EQ(TvxTypes::RectToStr(TvxTypes::FloatRectToTRect(r)), c.expected) << u8(c.text);
    EXPECT_EQ(TvxTypes::AdvRectToStr(TvxTypes::FloatRectToAdvRect(r)), c.expected) << u8(c.text);
  }
}

TEST(IsRectEmpty, AllValuesMustBeZero) {
  EXPECT_TRUE(TvxTypes::IsRectEmpty(TRect{}));
  EXPECT_FALSE(TvxTypes::IsRectEmpty(TRect{0, 0, 0, 1}));
  EXPECT_TRUE(TvxTypes::IsRectEmpty(TRelRect{}));
  // Negative zero compares equal to 0, so it counts as empty.
  EXPECT_TRUE(TvxTypes::IsRectEmpty(TRelRect{-0.0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(TvxTypes::IsRectEmpty(TRelRect{0, 0, 0, 0, 1, 0}));
  // NaN is not equal to 0, so one such field makes the rectangle count as filled.
  EXPECT_FALSE(TvxTypes::IsRectEmpty(TRelRect{0, 0, kNaN, 0, 0, 0}));
  EXPECT_TRUE(TvxTypes::IsRectEmpty(TAdvRect{}));
  EXPECT_FALSE(TvxTypes::IsRectEmpty(TAdvRect{0, 0, 0, 0, 0, 1}));
  // AdvRect gives four zero edges a width and height of 1, so its result is not empty.
  EXPECT_FALSE(TvxTypes::IsRectEmpty(TvxTypes::AdvRect(0, 0, 0, 0)));
}

}  // namespace
