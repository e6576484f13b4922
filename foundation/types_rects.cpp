// TvxTypes: rectangle constructors, conversions and text forms.

#include <array>
#include <cmath>
#include <string_view>

#include "foundation/vx_conversion.h"
#include "foundation/vx_types.h"
#include "platform/sysutils/number_convert.h"
#include "platform/variant/variant.h"

namespace {

// Integer sums of the rectangle fields wrap around at 32 bits, as the
// original unchecked integer arithmetic does, instead of overflowing.
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Ties to even; a value the 64-bit rounding cannot hold becomes INT64_MIN
// (the masked-FPU result), and the 64-bit result is cut to its low 32 bits
// as the assignment to a 32-bit field does.
int32_t round_to_int32(double value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(vx::round_half_even(value))));
}

// Far edge under the inclusive convention: start + extent, minus 1 when the
// extent is above 0.
int32_t inclusive_end(int32_t start, int32_t extent) {
  int32_t end = wrap_add(start, extent);
  return extent > 0 ? wrap_sub(end, 1) : end;
}

double inclusive_end(double start, double extent) {
  double end = start + extent;
  return extent > 0 ? end - 1 : end;
}

// The first four parts of text + ",": each part ends at the next ","; once
// no "," is left (the appended one consumed) the remaining parts are empty.
// Parts after the fourth are dropped.
std::array<std::u16string_view, 4> four_parts(std::u16string_view text) {
  std::array<std::u16string_view, 4> parts{};
  for (auto& part : parts) {
    size_t comma = text.find(u',');
    if (comma == std::u16string_view::npos) {
      part = text;  // up to the appended ","
      break;
    }
    part = text.substr(0, comma);
    text.remove_prefix(comma + 1);
  }
  return parts;
}

// The platform's strict integer reading, limited to the signed 32-bit range.
bool try_read_int32(std::u16string_view part, int32_t& value) {
  int64_t wide = 0;
  if (!TryStrToInt64(std::u16string(part), wide)) return false;
  if (wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

std::array<double, 4> read_real_parts(const std::u16string& text) {
  std::array<double, 4> values{};
  auto parts = four_parts(text);
  for (size_t i = 0; i < parts.size(); ++i) {
    values[i] = parts[i].empty() ? 0.0 : TvxConversion::StrToReal(std::u16string(parts[i]), false, 0);
  }
  return values;
}

std::string join_edges(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::string out = std::to_string(left);
  out += ',';
  out += std::to_string(top);
  out += ',';
  out += std::to_string(right);
  out += ',';
  out += std::to_string(bottom);
  return out;
}

}  // namespace

TRelRect TvxTypes::FloatRect(double Left, double Top, double Right, double Bottom) {
  return TRelRect{Left, Top, Right, Bottom, Right - Left, Bottom - Top};
}

TRelRect TvxTypes::StrToFloatRect(const std::u16string& Rect) {
  auto v = read_real_parts(Rect);
  return FloatRect(v[0], v[1], v[2], v[3]);
}

TRelRect TvxTypes::StrToFloatRectLTWH(const std::u16string& Rect) {
  auto v = read_real_parts(Rect);
  return TRelRect{v[0], v[1], inclusive_end(v[0], v[2]), inclusive_end(v[1], v[3]), v[2], v[3]};
}

TAdvRect TvxTypes::FloatRectToAdvRect(const TRelRect& Rect) {
  TAdvRect r;
  r.Left = round_to_int32(Rect.Left);
  r.Top = round_to_int32(Rect.Top);
  r.Width = round_to_int32(Rect.Width);
  r.Height = round_to_int32(Rect.Height);
  r.Right = inclusive_end(r.Left, r.Width);
  r.Bottom = inclusive_end(r.Top, r.Height);
  return r;
}

TRect TvxTypes::FloatRectToTRect(const TRelRect& Rect) {
  TAdvRect a = FloatRectToAdvRect(Rect);
  return TRect{a.Left, a.Top, a.Right, a.Bottom};
}

TRelRect TvxTypes::TRectToFloatRect(const TRect& Rect) {
  // Differences in double: exact for every pair of 32-bit edges.
  const double left = Rect.Left;
  const double top = Rect.Top;
  const double width = static_cast<double>(Rect.Right) - left;
  const double height = static_cast<double>(Rect.Bottom) - top;
  return TRelRect{left, top, inclusive_end(left, width), inclusive_end(top, height), width, height};
}

TAdvRect TvxTypes::AdvRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return TAdvRect{Left, Top, Right, Bottom, wrap_add(wrap_sub(Right, Left), 1), wrap_add(wrap_sub(Bottom, Top), 1)};
}

std::string TvxTypes::AdvRectToStr(const TAdvRect& Rect) {
  return join_edges(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

std::string TvxTypes::RectToStr(const TRect& Rect) { return join_edges(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom); }

TAdvRect TvxTypes::StrToAdvRect(const std::u16string& Rect) {
  std::array<int32_t, 4> v{};
  auto parts = four_parts(Rect);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!try_read_int32(parts[i], v[i])) v[i] = 0;
  }
  return TAdvRect{v[0], v[1], v[2], v[3], wrap_sub(v[2], v[0]), wrap_sub(v[3], v[1])};
}

TRect TvxTypes::StrToRect(const std::u16string& Size) {
  std::array<int32_t, 4> v{};
  std::u16string_view rest(Size);
  size_t index = 0;
  // The text with "," appended: every part up to the last "," of the
  // original plus the tail after it.
  while (true) {
    size_t comma = rest.find(u',');
    std::u16string_view part = comma == std::u16string_view::npos ? rest : rest.substr(0, comma);
    int32_t value = 0;
    if (!try_read_int32(part, value)) value = -1;
    if (index < v.size()) v[index] = value;
    ++index;
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return TRect{v[0], v[1], v[2], v[3]};
}

bool TvxTypes::IsRectEmpty(const TRect& Rect) {
  return Rect.Left == 0 && Rect.Top == 0 && Rect.Right == 0 && Rect.Bottom == 0;
}

bool TvxTypes::IsRectEmpty(const TRelRect& Rect) {
  return Rect.Left == 0 && Rect.Top == 0 && Rect.Right == 0 && Rect.Bottom == 0 && Rect.Width == 0 &&
         Rect.Height == 0;
}

bool TvxTypes::IsRectEmpty(const TAdvRect& Rect) {
  return Rect.Left == 0 && Rect.Top == 0 && Rect.Right == 0 && Rect.Bottom == 0 && Rect.Width == 0 &&
         Rect.Height == 0;
}
