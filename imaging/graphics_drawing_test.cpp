/*
 * Checks the gradients and the smoothing of TvxGraphics pixel by pixel on small bitmaps in memory.
 * A test paints into a bitmap, reads rows, columns or single pixels back through the canvas and
 * compares them with colours worked out by hand. Pixels that must stay untouched are compared with
 * clWhite, the colour of a freshly sized bitmap. Several tests paint the same bitmap twice or
 * change it between calls, so the order of their statements matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/vx_graphics.h"
#include "platform/script/script_error.h"

namespace {

// Red sits in the low byte and blue in the high one, so the hex constants below read as blue,
// green, red.
constexpr TColor kDrawingRed = 0x0000FF, kDrawingGreen = 0x00FF00, kDrawingBlue = 0xFF0000;

// Reads the full width of the bitmap, so pixels beyond the painted rectangle are compared too.
std::vector<TColor> drawing_row_colors(TBitmap& bitmap, int32_t y) {
  std::vector<TColor> colors;
  for (int32_t x = 0; x < bitmap.Width(); ++x) colors.push_back(bitmap.Canvas().Pixels(x, y));
  return colors;
}

std::vector<TColor> drawing_column_colors(TBitmap& bitmap, int32_t x) {
  std::vector<TColor> colors;
  for (int32_t y = 0; y < bitmap.Height(); ++y) colors.push_back(bitmap.Canvas().Pixels(x, y));
  return colors;
}

TEST(TvxGraphicsGradients, PaintGradientDrawsOneLinePerStepBothEdgesIncluded) {
  TBitmap bitmap;
  bitmap.SetSize(5, 12);
  // The bitmap is one column and one row larger than the far edges of the rectangle, which lets
  // the checks see what happens on and past them.
  TvxGraphics::PaintGradient(bitmap.Canvas(), TRect{0, 0, 4, 10}, kDrawingRed, kDrawingBlue, goTop2Bottom, false);
  const std::vector<TColor> column = drawing_column_colors(bitmap, 0);
  EXPECT_EQ(column[0], kDrawingRed);
  EXPECT_EQ(column[5], 0x800080);  // 127.5 rounds to even
  EXPECT_EQ(column[10], kDrawingBlue);    // 11 lines, the last pure blue
  EXPECT_EQ(column[11], clWhite);
  EXPECT_EQ(bitmap.Canvas().Pixels(3, 10), kDrawingBlue);
  EXPECT_EQ(bitmap.Canvas().Pixels(4, 10), clWhite);  // the line's end point is left out

  // Painted over the first gradient. Column 4 is now the last line, drawn over rows 0 to 9, so (4,
  // 10) is still white after both calls.
  TvxGraphics::PaintGradient(bitmap.Canvas(), TRect{0, 0, 4, 10}, kDrawingRed, kDrawingBlue, goLeft2Right, true);
  EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), kDrawingBlue);  // flipped
  EXPECT_EQ(bitmap.Canvas().Pixels(4, 9), kDrawingRed);
  EXPECT_EQ(bitmap.Canvas().Pixels(4, 10), clWhite);

  TBitmap untouched;
  untouched.SetSize(3, 3);
  // Three rectangles that paint nothing: a height of -2, a width of 0, and a radial one whose
  // radius is min(1, 3) / 2 = 0.
  TvxGraphics::PaintGradient(untouched.Canvas(), TRect{2, 2, 2, 0}, kDrawingRed, kDrawingBlue, goTop2Bottom, false);
  TvxGraphics::PaintGradient(untouched.Canvas(), TRect{2, 0, 2, 3}, kDrawingRed, kDrawingBlue, goLeft2Right, false);
  TvxGraphics::PaintGradient(untouched.Canvas(), TRect{0, 0, 1, 3}, kDrawingRed, kDrawingBlue, goRadInner2Outer, false);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(drawing_row_colors(untouched, y), std::vector<TColor>(3, clWhite));
}

TEST(TvxGraphicsGradients, TheRadialGradientKeepsThePixelsAtTheRadiusAndBeyond) {
  TBitmap bitmap;
  bitmap.SetSize(12, 12);
  TvxGraphics::PaintGradient(bitmap.Canvas(), TRect{0, 0, 10, 10}, kDrawingRed, kDrawingBlue, goRadInner2Outer, false);
  TCanvas& c = bitmap.Canvas();
  EXPECT_EQ(c.Pixels(5, 5), kDrawingRed);     // the centre
  EXPECT_EQ(c.Pixels(5, 1), 0xCC0033);  // distance 4 of 5
  EXPECT_EQ(c.Pixels(5, 0), clWhite);  // at the radius
  EXPECT_EQ(c.Pixels(10, 5), clWhite);
  EXPECT_EQ(c.Pixels(0, 0), clWhite);
  // The offsets from the centre are 3 and 4, so the distance is exactly 5 and the strict
  // comparison leaves the pixel out.
  EXPECT_EQ(c.Pixels(8, 9), clWhite);  // distance 5
}

TEST(TvxGraphicsGradients, DrawGradRowPaintsWholeSegmentsOnly) {
  TBitmap bitmap;
  bitmap.SetSize(103, 3);
  TvxGraphics::DrawGradRow(bitmap.Canvas(), TRect{0, 0, 101, 3}, TGradRow{kDrawingRed, kDrawingGreen, kDrawingBlue}, goLeft2Right, false);
  const std::vector<TColor> row = drawing_row_colors(bitmap, 2);
  EXPECT_EQ(row[0], kDrawingRed);
  // A step of 255 / 50 = 5.1 per column: after 10 columns red is 255 - 51 = 204 (0xCC) and green
  // is 51 (0x33).
  EXPECT_EQ(row[10], 0x0033CC);
  EXPECT_EQ(row[50], kDrawingGreen);  // two segments of 50
  // The far edge of the second segment, painted because PaintGradient includes its last line.
  EXPECT_EQ(row[100], kDrawingBlue);
  EXPECT_EQ(row[101], clWhite);  // the remainder of the span stays unpainted
  EXPECT_EQ(row[102], clWhite);

  TvxGraphics::DrawGradRow(bitmap.Canvas(), TRect{0, 0, 101, 3}, TGradRow{kDrawingRed, kDrawingGreen, kDrawingBlue}, goLeft2Right, true);
  EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), kDrawingBlue);

  // Span 10, three segments of 3 rows: row 10 stays unpainted.
  TBitmap tall;
  tall.SetSize(2, 11);
  // Each segment changes a channel by 255 / 3 = 85 (0x55) per row, so row 1 has red 170 (0xAA) and
  // green 85.
  TvxGraphics::DrawGradRow(tall.Canvas(), TRect{0, 0, 2, 10}, TGradRow{kDrawingRed, kDrawingGreen, kDrawingBlue, kDrawingRed}, goTop2Bottom,
                           false);
  EXPECT_EQ(drawing_column_colors(tall, 1), (std::vector<TColor>{kDrawingRed, 0x0055AA, 0x00AA55, kDrawingGreen, 0x55AA00, 0xAA5500, kDrawingBlue,
                                                         0xAA0055, 0x5500AA, kDrawingRed, clWhite}));

  TBitmap none;
  none.SetSize(4, 4);
  // A single colour makes no segment, and the radial orientation is refused for a row of colours.
  TvxGraphics::DrawGradRow(none.Canvas(), TRect{0, 0, 4, 4}, TGradRow{kDrawingRed}, goLeft2Right, false);
  TvxGraphics::DrawGradRow(none.Canvas(), TRect{0, 0, 4, 4}, TGradRow{kDrawingRed, kDrawingBlue}, goRadInner2Outer, false);
  EXPECT_EQ(drawing_row_colors(none, 0), std::vector<TColor>(4, clWhite));
}

TEST(TvxGraphicsGradients, SteppedGradientsRoundTheStepsUpAndStopBeforeTheFarEdge) {
  TBitmap bitmap;
  bitmap.SetSize(5, 3);
  // The step is 63.75, rounded up per column: 64, 128 and 192, which are 0x40, 0x80 and 0xC0. Full
  // red is not reached.
  TvxGraphics::GradHorizontal(bitmap.Canvas(), TRect{0, 0, 4, 2}, 0x000000, 0x0000FF);
  EXPECT_EQ(drawing_row_colors(bitmap, 0), (std::vector<TColor>{0x000000, 0x000040, 0x000080, 0x0000C0, clWhite}));
  EXPECT_EQ(drawing_row_colors(bitmap, 1), drawing_row_colors(bitmap, 0));
  // Row 2 is the Bottom of the rectangle, the end point that each vertical line leaves out.
  EXPECT_EQ(drawing_row_colors(bitmap, 2), std::vector<TColor>(5, clWhite));

  TBitmap down;
  down.SetSize(3, 5);
  TvxGraphics::GradVertical(down.Canvas(), TRect{0, 0, 2, 4}, 0x0000FF, 0x000000);
  // 255 + ceil(-63.75 i): 255, 192, 128, 64.
  EXPECT_EQ(drawing_column_colors(down, 1), (std::vector<TColor>{0x0000FF, 0x0000C0, 0x000080, 0x000040, clWhite}));
  EXPECT_EQ(drawing_column_colors(down, 2), std::vector<TColor>(5, clWhite));

  TBitmap empty;
  empty.SetSize(3, 3);
  TvxGraphics::GradHorizontal(empty.Canvas(), TRect{1, 0, 1, 3}, 0, 0);
  TvxGraphics::GradVertical(empty.Canvas(), TRect{0, 2, 3, 2}, 0, 0);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(drawing_row_colors(empty, y), std::vector<TColor>(3, clWhite));
}

TEST(TvxGraphicsSmoothing, AntialiasBitmapChangesNeighboursInPlace) {
  TBitmap bitmap;
  bitmap.SetSize(3, 1);
  bitmap.Canvas().SetPixels(1, 0, clBlack);
  // Starting from 8 bits makes the later check for pf24bit show that the call converts the bitmap.
  bitmap.SetPixelFormat(pf8bit);
  // Percent 50: each differing neighbour moves half way toward the pixel
  // (truncated), the later pixels seeing the earlier changes:
  // x 0: the black neighbour becomes 255 + (0 - 255) * 50 div 100 = 128;
  // x 1: both white neighbours become 128 + 127 * 50 div 100 = 191;
  // x 2: the neighbour at 128 becomes 191 + (128 - 191) * 50 div 100 = 160.
  EXPECT_TRUE(TvxGraphics::AntialiasBitmap(bitmap, TRect{-5, -5, 100, 100}, 50));
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.Canvas().Brush.Style, bsClear);
  EXPECT_EQ(drawing_row_colors(bitmap, 0), (std::vector<TColor>{0xBFBFBF, 0xA0A0A0, 0xBFBFBF}));

  // Percent -50 divides by zero at the first differing neighbour: the run
  // time's error, not a signal; a bitmap of one colour never divides.
  TBitmap plain;
  // All pixels are equal, so the smoothing returns before it looks at the divisor of -50 + 50 = 0.
  plain.SetSize(4, 4);
  EXPECT_TRUE(TvxGraphics::AntialiasBitmap(plain, TRect{0, 0, 4, 4}, -50));
  // The first differing pair is met with (3, 2) as the centre and the red pixel below it.
  plain.Canvas().SetPixels(3, 3, kDrawingRed);
  try {
    TvxGraphics::AntialiasBitmap(plain, TRect{0, 0, 4, 4}, -50);
    ADD_FAILURE() << "no error";
  } catch (const EDivByZero& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
  // Only the rectangle takes part.
  TBitmap part;
  part.SetSize(3, 1);
  part.Canvas().SetPixels(1, 0, clBlack);
  // Column 0 lies outside the rectangle: it stays white although it touches the black pixel, and
  // it does not lighten that pixel either.
  TvxGraphics::AntialiasBitmap(part, TRect{1, 0, 3, 1}, 50);
  // x 1: its right neighbour becomes 127; x 2: its left one 127 - 63 = 64.
  EXPECT_EQ(drawing_row_colors(part, 0), (std::vector<TColor>{clWhite, 0x404040, 0x7F7F7F}));
}

}  // namespace
