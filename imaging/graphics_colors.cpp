// TvxGraphics: colour arithmetic, rectangle texts and units (vx_graphics.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/vx_types.h"
#include "imaging/vx_graphics.h"
#include "platform/rtl/math_error.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace {

struct GraphicsChannels {
  int32_t r, g, b;
};

GraphicsChannels graphics_channels_of(TColor rgb) {
  return {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};
}
TColor graphics_color_of(GraphicsChannels c) { return c.r | (c.g << 8) | (c.b << 16); }

// The class library's rounding of a real to a 32-bit integer: half to
// even, then the low 32 bits.
int32_t graphics_round(double value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(vx::round_half_even(value))));
}

int32_t graphics_wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

TColor TvxGraphics::DarkerColor(TColor AColor, uint8_t n) {
  GraphicsChannels c = graphics_channels_of(ColorToRGB(AColor));
  for (int32_t* v : {&c.r, &c.g, &c.b}) *v = n >= *v ? 0 : *v - n;
  return graphics_color_of(c);
}

TColor TvxGraphics::LighterColor(TColor AColor, uint8_t n) {
  GraphicsChannels c = graphics_channels_of(ColorToRGB(AColor));
  for (int32_t* v : {&c.r, &c.g, &c.b}) *v = std::min(*v + n, 255);
  return graphics_color_of(c);
}

uint8_t TvxGraphics::GetLightness(TColor AColor) {
  const GraphicsChannels c = graphics_channels_of(ColorToRGB(AColor));
  const int32_t max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
  return static_cast<uint8_t>(graphics_round(((max + min) * 240.0 + 255) / 510));
}

// Black and white would divide 0 by 0 here; like every grey they have no
// saturation, so they give 0.
uint8_t TvxGraphics::GetSaturation(TColor AColor) {
  const GraphicsChannels c = graphics_channels_of(ColorToRGB(AColor));
  const double max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
  if (max == min) return 0;
  const double lightness = ((max + min) * 240 + 255) / 510;
  const double saturation = lightness <= 120 ? ((max - min) * 240 + (max + min) / 2) / (max + min)
                                             : ((max - min) * 240 + (510 - max - min) / 2) / (510 - max - min);
  return static_cast<uint8_t>(graphics_round(saturation));
}

TColor TvxGraphics::HexToTColor(const std::u16string& sColor) {
  std::array<int32_t, 3> bytes{};
  for (size_t i = 0; i < 3; ++i) {
    const std::u16string piece = u"$" + sColor.substr(std::min(2 * i, sColor.size()), 2);
    int64_t value = 0;
    // Two digits each: a shorter text fails as the piece it leaves short.
    if (piece.size() != 3 || !TryStrToInt64(piece, value) || value < 0)
      throw EConvertError(u"'" + piece + u"' is not a valid integer value");
    bytes[i] = static_cast<int32_t>(value);
  }
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
}

std::u16string TvxGraphics::TColorToHex(TColor Color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::u16string text;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t byte = (static_cast<uint32_t>(Color) >> shift) & 0xFF;
    text += static_cast<char16_t>(kDigits[byte >> 4]);
    text += static_cast<char16_t>(kDigits[byte & 0xF]);
  }
  return text;
}

std::u16string TvxGraphics::Rect2Str(const TRect& Rect) { return vx::utf8_to_utf16(TvxTypes::RectToStr(Rect)); }

bool TvxGraphics::Str2Rect(const std::string& Size, TRect& Rect) {
  std::array<int32_t, 4> values{};
  bool ok = true;
  const std::string text = Size + ",";
  size_t start = 0;
  for (int32_t& value : values) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) break;  // missing pieces stay 0
    int64_t number = 0;
    if (TryStrToInt64(vx::ansi_to_utf16(std::string_view(text).substr(start, comma - start)), number) &&
        number >= INT32_MIN && number <= INT32_MAX) {
      value = static_cast<int32_t>(number);
    } else {
      value = -1;
      ok = false;
    }
    start = comma + 1;
  }
  Rect = TRect{values[0], values[1], values[2], values[3]};
  return ok;
}

TAdvRect TvxGraphics::RectToAdvRect(const TRect& Rect) {
  return TvxTypes::AdvRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

TAdvRect TvxGraphics::FloatRectToAdvRect(const TRelRect& Rect) {
  TAdvRect r;
  r.Left = graphics_round(Rect.Left);
  r.Top = graphics_round(Rect.Top);
  r.Width = graphics_round(Rect.Width);
  r.Height = graphics_round(Rect.Height);
  r.Right = graphics_wrapping_add(graphics_wrapping_add(r.Left, r.Width), -1);
  r.Bottom = graphics_wrapping_add(graphics_wrapping_add(r.Top, r.Height), -1);
  return r;
}

int32_t TvxGraphics::TwipsOrPixel(int32_t coordinate, int32_t resolution, bool twips) {
  if (!twips) return coordinate;
  if (resolution == 0) throw EZeroDivide("Floating point division by zero");
  return graphics_round(static_cast<double>(coordinate) / resolution * 1440);
}
