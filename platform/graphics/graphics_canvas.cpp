// Bitmaps and their canvas (graphics.h): pixels, lines, rectangles, drawing
// and stretching, and the system colours.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"

namespace {

// The Windows defaults of the system colours, by index ($00BBGGRR).
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8C8C8,  // scroll bar
    0x000000,  // desktop
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application workspace
    0xD77800,  // highlight
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background
    0x000000,  // (no colour)
    0xCC6600,  // hot light
    0xEAD1B9,  // gradient of the active caption
    0xF2E4D7,  // gradient of the inactive caption
    0xD77800,  // menu highlight
    0xF0F0F0,  // menu bar
};

using vx::graphics::luminance_of;

TColor grey_rgb(uint8_t grey) { return static_cast<TColor>(grey * 0x010101u); }

}  // namespace

// A negative value names a system colour: its low byte is the index, so one ending in 0x0F gives
// entry 15, 0xF0F0F0. An index past the 31 entries gives black, as -1 does with its low byte of
// 255. Other values are plain colours and lose their top byte.
TColor ColorToRGB(TColor Color) {
  if (Color < 0) {
    const uint32_t index = static_cast<uint32_t>(Color) & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
  }
  return Color & 0xFFFFFF;
}

// ---- TBitmap ------------------------------------------------------------------

TBitmap::TBitmap() : canvas_(*this) {}
TBitmap::~TBitmap() = default;

// Keeps the top left part that old and new size share and fills the rest with white. The new
// pixels are built in local vectors and moved in last, so an exception leaves the bitmap as it
// was.
void TBitmap::SetSize(int32_t Width, int32_t Height) {
  if (Width == width_ && Height == height_) return;
  // Negative sizes must go before the casts below, which would turn them into huge unsigned
  // numbers.
  if (Width < 0 || Height < 0) throw EInvalidGraphic("invalid bitmap size");
  const uint64_t pixels = static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height);
  if (vx::graphics::beyond_image_limits(pixels)) throw EInvalidGraphic("bitmap size beyond the image limits");
  std::vector<uint32_t> rgb;
  std::vector<uint8_t> grey;
  if (format_ == pf24bit)
    rgb.assign(pixels, static_cast<uint32_t>(clWhite));
  else
    grey.assign(pixels, 0xFF);
  const int32_t keep_w = std::min(Width, width_), keep_h = std::min(Height, height_);
  for (int32_t y = 0; y < keep_h; ++y)
    for (int32_t x = 0; x < keep_w; ++x) {
      // The two offsets differ because each buffer's row length is its own width: pixel (1, 2)
      // moves from 2 * 4 + 1 = 9 to 2 * 6 + 1 = 13 when the width grows from 4 to 6.
      const size_t to = static_cast<size_t>(y) * Width + x, from = static_cast<size_t>(y) * width_ + x;
      if (format_ == pf24bit)
        rgb[to] = rgb_[from];
      else
        grey[to] = grey_[from];
    }
  rgb_ = std::move(rgb);
  grey_ = std::move(grey);
  width_ = Width;
  height_ = Height;
}

// Converts the pixels in place; the vector of the format left behind is emptied and its memory
// given back. Going to 8 bits loses the colour for good: 0x0000FF becomes grey 76, which comes
// back as 0x4C4C4C.
void TBitmap::SetPixelFormat(TPixelFormat Format) {
  if (Format == format_) return;
  if (Format == pf8bit) {
    grey_.resize(rgb_.size());
    for (size_t i = 0; i < rgb_.size(); ++i) grey_[i] = luminance_of(rgb_[i]);
    rgb_.clear();
    rgb_.shrink_to_fit();
  } else {
    rgb_.resize(grey_.size());
    for (size_t i = 0; i < grey_.size(); ++i) rgb_[i] = static_cast<uint32_t>(grey_rgb(grey_[i]));
    grey_.clear();
    grey_.shrink_to_fit();
  }
  // The format changes only after the new vector is filled, so a failed allocation in resize
  // leaves the old pixels in force.
  format_ = Format;
}

// Does no range check: the caller must keep x and y inside the bitmap. A grey pixel comes back
// with its value in all three channels, so callers need not know the format.
TColor TBitmap::pixel(int32_t x, int32_t y) const {
  const size_t at = static_cast<size_t>(y) * width_ + x;
  return format_ == pf24bit ? static_cast<TColor>(rgb_[at]) : grey_rgb(grey_[at]);
}

// Has the same precondition as pixel(). The colour must already be resolved by ColorToRGB, since a
// system colour would be stored as its bare index. On an 8-bit bitmap only the luminance is kept.
void TBitmap::set_pixel(int32_t x, int32_t y, TColor rgb) {
  const size_t at = static_cast<size_t>(y) * width_ + x;
  if (format_ == pf24bit)
    rgb_[at] = static_cast<uint32_t>(rgb & 0xFFFFFF);
  else
    grey_[at] = luminance_of(static_cast<uint32_t>(rgb));
}

// ---- TCanvas -------------------------------------------------------------------

void TCanvas::MoveTo(int32_t X, int32_t Y) { pen_position_ = TPoint{X, Y}; }

// Paints from the pen position up to, but not including, (X, Y), then moves the pen there. Joined
// lines thus paint each shared corner once, and a line to the pen's own position paints nothing.
void TCanvas::LineTo(int32_t X, int32_t Y) {
  const TColor color = ColorToRGB(Pen.Color);
  const int64_t w = owner_.Width(), h = owner_.Height();
  if (pen_position_.Y == Y || pen_position_.X == X) {
    // Straight lines, clipped before the walk: [from, to) along one axis.
    const bool horizontal = pen_position_.Y == Y;
    const int64_t a = horizontal ? pen_position_.X : pen_position_.Y, b = horizontal ? X : Y;
    const int64_t fixed = horizontal ? Y : X, limit = horizontal ? w : h, other_limit = horizontal ? h : w;
    // The start is painted and the end is not, in either direction: from 2 to 5 gives [2, 5),
    // pixels 2 to 4, and from 5 to 2 gives [3, 6), pixels 3 to 5.
    int64_t from = a < b ? a : b + 1, to = a < b ? b : a + 1;
    if (fixed >= 0 && fixed < other_limit)
      for (int64_t i = std::max<int64_t>(from, 0); i < std::min(to, limit); ++i)
        owner_.set_pixel(static_cast<int32_t>(horizontal ? i : fixed), static_cast<int32_t>(horizontal ? fixed : i),
                         color);
    pen_position_ = TPoint{X, Y};
    return;
  }
  // Bresenham's walk from the pen position, stopping before (X, Y).
  int64_t x = pen_position_.X, y = pen_position_.Y;
  // 64-bit distances, as the difference of two 32-bit coordinates can overflow 32 bits. dy is kept
  // negative, as the error terms below expect.
  const int64_t dx = std::llabs(int64_t{X} - x), dy = -std::llabs(int64_t{Y} - y);
  const int64_t sx = x < X ? 1 : -1, sy = y < Y ? 1 : -1;
  int64_t error = dx + dy;
  while (x != X || y != Y) {
    // Slanted lines are clipped pixel by pixel, not shortened beforehand, so that the steps fall
    // the same way as on an unbounded canvas. The time taken grows with the full length, even
    // outside the bitmap.
    if (x >= 0 && y >= 0 && x < w && y < h)
      owner_.set_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), color);
    // Both tests use the error from before the step, so one round can move along both axes. From
    // (0, 0) to (3, 1) the error starts at 2 and the walk paints (0, 0), (1, 0) and (2, 1).
    const int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  pen_position_ = TPoint{X, Y};
}

// Draws a one pixel frame with the pen and fills the inside with the brush if it is solid;
// otherwise the inside stays as it is. The corners may come in any order, and the right and bottom
// coordinates lie outside: (0, 0, 4, 3) frames columns 0 to 3 and rows 0 to 2, leaving (1, 1) and
// (2, 1) for the brush.
void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  const int64_t right = int64_t{X2} - 1, bottom = int64_t{Y2} - 1;
  if (right < X1 || bottom < Y1) return;
  const TColor pen = ColorToRGB(Pen.Color), brush = ColorToRGB(Brush.Color);
  const int64_t x_from = std::max<int64_t>(X1, 0), x_to = std::min<int64_t>(right, owner_.Width() - 1);
  const int64_t y_from = std::max<int64_t>(Y1, 0), y_to = std::min<int64_t>(bottom, owner_.Height() - 1);
  for (int64_t y = y_from; y <= y_to; ++y)
    for (int64_t x = x_from; x <= x_to; ++x) {
      // Compared with the unclipped sides, so a side that lies outside the bitmap is not drawn
      // along the bitmap's border instead.
      const bool edge = x == X1 || x == right || y == Y1 || y == bottom;
      if (edge)
        owner_.set_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), pen);
      else if (Brush.Style == bsSolid)
        owner_.set_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), brush);
    }
}

// Fills without a frame, right and bottom excluded. Unlike Rectangle it does not swap the sides,
// so a reversed rectangle fills nothing.
void TCanvas::FillRect(const TRect& Rect) {
  if (Brush.Style == bsClear) return;
  const TColor brush = ColorToRGB(Brush.Color);
  const int32_t x_from = std::max(Rect.Left, 0), x_to = std::min(Rect.Right, owner_.Width());
  const int32_t y_from = std::max(Rect.Top, 0), y_to = std::min(Rect.Bottom, owner_.Height());
  for (int32_t y = y_from; y < y_to; ++y)
    for (int32_t x = x_from; x < x_to; ++x) owner_.set_pixel(x, y, brush);
}

// Returns -1 for a point outside the bitmap, so callers can ask without checking the range first.
TColor TCanvas::Pixels(int32_t X, int32_t Y) const {
  if (X < 0 || Y < 0 || X >= owner_.Width() || Y >= owner_.Height()) return -1;
  return owner_.pixel(X, Y);
}

void TCanvas::SetPixels(int32_t X, int32_t Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= owner_.Width() || Y >= owner_.Height()) return;
  owner_.set_pixel(X, Y, ColorToRGB(Color));
}

// The target's range is tested for every source pixel, so a picture may hang over any side. Going
// through pixel() and set_pixel() also converts between the formats.
void TCanvas::Draw(int32_t X, int32_t Y, const TBitmap& Graphic) {
  for (int32_t y = 0; y < Graphic.Height(); ++y)
    for (int32_t x = 0; x < Graphic.Width(); ++x) {
      const int64_t tx = int64_t{X} + x, ty = int64_t{Y} + y;
      if (tx >= 0 && ty >= 0 && tx < owner_.Width() && ty < owner_.Height())
        owner_.set_pixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty), Graphic.pixel(x, y));
    }
}

void TCanvas::Draw(int32_t X, int32_t Y, const TIcon& Graphic) {
  for (int32_t y = 0; y < Graphic.Height(); ++y)
    for (int32_t x = 0; x < Graphic.Width(); ++x) {
      const int64_t tx = int64_t{X} + x, ty = int64_t{Y} + y;
      if (tx < 0 || ty < 0 || tx >= owner_.Width() || ty >= owner_.Height()) continue;
      const uint32_t argb = Graphic.argb(x, y), alpha = argb >> 24;
      // A fully transparent pixel would blend to what is already there, so it is skipped.
      if (alpha == 0) continue;
      // 0xAARRGGBB to $00BBGGRR.
      const uint32_t over = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
      const int32_t px = static_cast<int32_t>(tx), py = static_cast<int32_t>(ty);
      const uint32_t under = static_cast<uint32_t>(owner_.pixel(px, py));
      // Blends with the pixel already there, so drawing a half transparent icon twice makes it
      // denser.
      owner_.set_pixel(px, py, static_cast<TColor>(vx::graphics::blend_rgb(over, under, alpha)));
    }
}

// Scales by taking, for each target pixel, the source pixel at the proportional position, rounded
// down and without smoothing. An empty or reversed target, or an empty source, draws nothing,
// which also keeps the divisions below from dividing by zero.
void TCanvas::StretchDraw(const TRect& Rect, const TBitmap& Graphic) {
  const int64_t dw = int64_t{Rect.Right} - Rect.Left, dh = int64_t{Rect.Bottom} - Rect.Top;
  if (dw <= 0 || dh <= 0 || Graphic.Empty()) return;
  // Only the part of the target inside the bitmap is walked.
  const int64_t dy_from = std::max<int64_t>(0, -int64_t{Rect.Top}), dy_to = std::min<int64_t>(dh, owner_.Height() - int64_t{Rect.Top});
  const int64_t dx_from = std::max<int64_t>(0, -int64_t{Rect.Left}), dx_to = std::min<int64_t>(dw, owner_.Width() - int64_t{Rect.Left});
  for (int64_t dy = dy_from; dy < dy_to; ++dy) {
    const int64_t ty = Rect.Top + dy;
    // Two source rows over four target rows give 0, 0, 1, 1. As dy stays below dh, the result
    // stays below the source height.
    const auto sy = static_cast<int32_t>(dy * Graphic.Height() / dh);
    for (int64_t dx = dx_from; dx < dx_to; ++dx) {
      const int64_t tx = Rect.Left + dx;
      const auto sx = static_cast<int32_t>(dx * Graphic.Width() / dw);
      owner_.set_pixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty), Graphic.pixel(sx, sy));
    }
  }
}
