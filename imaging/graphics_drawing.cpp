// TvxGraphics: gradients on a canvas and the smoothing of bitmaps
// (vx_graphics.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "imaging/vx_graphics.h"
#include "platform/script/script_error.h"
#include "platform/variant/variant.h"

namespace {

// The three bytes red, green, blue of a colour value, taken as they are.
std::array<double, 3> gradient_channels(TColor color) {
  // Channel 0 is the low byte, so 0x0000FF gives {255, 0, 0}; bits 24 to 31 are dropped.
  const auto v = static_cast<uint32_t>(color);
  return {static_cast<double>(v & 0xFF), static_cast<double>((v >> 8) & 0xFF), static_cast<double>((v >> 16) & 0xFF)};
}

// The colour of start + step * t per channel, each rounded half to even
// and kept to its byte.
TColor gradient_color(const std::array<double, 3>& start, const std::array<double, 3>& step, double t) {
  // For red to blue over 5 steps, step is {-51, 0, 51}; at t = 4 red is 51 (0x33) and blue 204
  // (0xCC), so the result is 0xCC0033. The mask cuts a value to its low byte and does not clamp
  // it: callers must keep t between 0 and the step count, where each channel stays between its two
  // ends.
  uint32_t color = 0;
  for (int i = 0; i < 3; ++i)
    color |= (static_cast<uint32_t>(vx::round_half_even(start[i] + step[i] * t)) & 0xFF) << (8 * i);
  return static_cast<TColor>(color);
}

// The change per channel over `count` steps from `from` to `to`.
std::array<double, 3> gradient_steps(const std::array<double, 3>& from, const std::array<double, 3>& to,
                                     int64_t count) {
  std::array<double, 3> step{};
  // A count of 0 would give infinite or NaN steps, so each caller returns early on an empty span
  // before it gets here.
  for (int i = 0; i < 3; ++i) step[i] = (to[i] - from[i]) / static_cast<double>(count);
  return step;
}

// One line of a gradient: the column `at` from Top to Bottom, or the row
// `at` from Left to Right.
void gradient_line(TCanvas& canvas, const TRect& rect, int64_t at, bool column) {
  // The colour comes from canvas.Pen, which the caller sets before each call. LineTo leaves out
  // its end point, so the pixel at Bottom or Right stays as it was.
  const auto v = static_cast<int32_t>(at);
  if (column) {
    canvas.MoveTo(v, rect.Top);
    canvas.LineTo(v, rect.Bottom);
  } else {
    canvas.MoveTo(rect.Left, v);
    canvas.LineTo(rect.Right, v);
  }
}

void paint_radial(TCanvas& canvas, const TRect& rect, const std::array<double, 3>& start,
                  const std::array<double, 3>& end) {
  // One side is widened before the subtraction, so rectangles near the 32-bit limits cannot
  // overflow.
  const int64_t width = int64_t{rect.Right} - rect.Left, height = int64_t{rect.Bottom} - rect.Top;
  // Half the shorter side: a 10 x 10 rectangle gives 5, a 1 x 3 one gives 0 and paints nothing.
  const int64_t radius = std::min(width, height) / 2;
  if (radius <= 0) return;
  const int64_t cx = rect.Left + radius, cy = rect.Top + radius;
  const std::array<double, 3> step = gradient_steps(start, end, radius);
  for (int64_t x = rect.Left; x <= rect.Right; ++x)
    for (int64_t y = rect.Top; y <= rect.Bottom; ++y) {
      // The distance itself serves as t, so the colour reaches `end` only at the radius. The
      // strict comparison below leaves out pixels at exactly that distance.
      const double d = std::hypot(static_cast<double>(x - cx), static_cast<double>(y - cy));
      if (d < static_cast<double>(radius))
        canvas.SetPixels(static_cast<int32_t>(x), static_cast<int32_t>(y), gradient_color(start, step, d));
    }
}

// GradHorizontal and GradVertical: one line per column (row), the steps
// rounded up.
void paint_stepped(TCanvas& canvas, const TRect& rect, TColor from_color, TColor to_color, bool horizontal) {
  const int64_t first = horizontal ? rect.Left : rect.Top, last = horizontal ? rect.Right : rect.Bottom;
  if (last <= first) return;
  const std::array<double, 3> from = gradient_channels(from_color), to = gradient_channels(to_color);
  const std::array<double, 3> step = gradient_steps(from, to, last - first);
  // Stops before `last`, unlike PaintGradient, so neighbouring rectangles do not paint over each
  // other's first line.
  for (int64_t v = first; v < last; ++v) {
    uint32_t color = 0;
    for (int c = 0; c < 3; ++c) {
      const auto byte = static_cast<int64_t>(from[c]) + static_cast<int64_t>(std::ceil(step[c] * static_cast<double>(v - first)));
      color |= (static_cast<uint32_t>(byte) & 0xFF) << (8 * c);
    }
    canvas.Pen.Color = static_cast<TColor>(color);
    gradient_line(canvas, rect, v, horizontal);
  }
}

}  // namespace

void TvxGraphics::PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
                                TGradientOrientation Orientation, bool Flip) {
  // Swapped before the channels are taken, so the radial form is flipped as well.
  if (Flip) std::swap(CStart, CEnd);
  const std::array<double, 3> start = gradient_channels(CStart), end = gradient_channels(CEnd);
  if (Orientation == goRadInner2Outer) return paint_radial(GradCanvas, GradRect, start, end);
  const bool across = Orientation == goLeft2Right;
  const int64_t n = across ? int64_t{GradRect.Right} - GradRect.Left : int64_t{GradRect.Bottom} - GradRect.Top;
  if (n <= 0) return;
  const std::array<double, 3> step = gradient_steps(start, end, n);
  // Runs through n, so n + 1 lines are drawn and the last one, on the far edge, has the pure end
  // colour. The pen keeps that colour after the call.
  for (int64_t t = 0; t <= n; ++t) {
    GradCanvas.Pen.Color = gradient_color(start, step, static_cast<double>(t));
    gradient_line(GradCanvas, GradRect, (across ? GradRect.Left : GradRect.Top) + t, across);
  }
}

void TvxGraphics::DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
                              TGradientOrientation Orientation, bool Flip) {
  // The size check also protects the division by stops.size() - 1 below.
  if (Orientation == goRadInner2Outer || Colors.size() < 2) return;
  TGradRow stops = Colors;
  if (Flip) std::reverse(stops.begin(), stops.end());
  const bool across = Orientation == goLeft2Right;
  const int64_t span = across ? int64_t{GradRect.Right} - GradRect.Left : int64_t{GradRect.Bottom} - GradRect.Top;
  // Whole pixels per segment: a span of 101 with three colours gives 50. If the span is shorter
  // than the number of segments this is 0, and PaintGradient then draws nothing.
  const int64_t length = span / static_cast<int64_t>(stops.size() - 1);
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    TRect segment = GradRect;
    const auto from = static_cast<int32_t>((across ? GradRect.Left : GradRect.Top) + static_cast<int64_t>(i) * length);
    // The next segment starts on this same coordinate. Both paint that line in the colour of the
    // stop they share, so no gap or seam appears.
    const auto to = static_cast<int32_t>(from + length);
    if (across) {
      segment.Left = from;
      segment.Right = to;
    } else {
      segment.Top = from;
      segment.Bottom = to;
    }
    // Flip is false because the stops are already reversed; passing it on would turn each segment
    // round again.
    PaintGradient(GradCanvas, segment, stops[i], stops[i + 1], Orientation, false);
  }
}

void TvxGraphics::GradHorizontal(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor) {
  paint_stepped(Canvas, Rect, FromColor, ToColor, true);
}

void TvxGraphics::GradVertical(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor) {
  paint_stepped(Canvas, Rect, FromColor, ToColor, false);
}

bool TvxGraphics::AntialiasBitmap(TBitmap& Bitmap, const TRect& Rect, int32_t Percent) {
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.Canvas().Brush.Style = bsClear;
  // Only pixels of the bitmap take part.
  const int32_t left = std::max(Rect.Left, 0), right = std::min(Rect.Right, Bitmap.Width());
  const int32_t top = std::max(Rect.Top, 0), bottom = std::min(Rect.Bottom, Bitmap.Height());
  // Added as unsigned so that a huge Percent wraps instead of overflowing a signed integer.
  const auto divisor = static_cast<int32_t>(static_cast<uint32_t>(Percent) + 50u);
  // Pulls the pixel at (x, y) toward `centre`. With Percent 50 the divisor is 100, so a centre of
  // 0 and a neighbour of 255 give 0 + 255 * 50 / 100 = 127; with Percent 0 the neighbour keeps its
  // value.
  const auto soften = [&](int32_t x, int32_t y, TColor centre) {
    const TColor neighbour = Bitmap.pixel(x, y);
    if (neighbour == centre) return;
    // Tested before dividing: the run time's integer-division error, not a signal.
    if (divisor == 0) throw EDivByZero("Division by zero");
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t c = (centre >> shift) & 0xFF, n = (neighbour >> shift) & 0xFF;
      result |= (static_cast<uint32_t>(c + (n - c) * 50 / divisor) & 0xFF) << shift;
    }
    Bitmap.set_pixel(x, y, static_cast<TColor>(result));
  };
  // Works in place, so a later centre is read after earlier steps may have changed it. The scan
  // order is therefore part of the result, and a separate output copy would give other colours.
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const TColor centre = Bitmap.pixel(x, y);
      if (x > left) soften(x - 1, y, centre);
      if (x < right - 1) soften(x + 1, y, centre);
      if (y > top) soften(x, y - 1, centre);
      if (y < bottom - 1) soften(x, y + 1, centre);
    }
  return true;
}
