// TvxDrevaTools: zone and point texts, four numbers (left, top, width,
// height) or two (left, top) joined by ",", read tolerantly and written with
// three decimals and "." without ".000".
#include <cmath>
#include <cstdint>

#include "dreva/dreva_zone_text.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_math.h"
#include "platform/sysutils/number_convert.h"

namespace {

// One piece of a zone or point text, read as TvxConversion::StrToReal reads
// it; false when it is no number. A piece never holds a ",", and for such a
// text StrToReal is the empty text as 0, a trailing blank refused, and the
// decimal reading with "." -- done here on the piece in place, since zone
// texts come by the thousand in compiler results.
bool read_piece(std::u16string_view piece, double& value) {
  if (piece.empty()) {
    value = 0;
    return true;
  }
  if (piece.back() == u' ') return false;
  if (vx::read_plain_decimal(piece, false, value)) return true;
  return vx::try_text_to_float(piece, u'.', value);
}

// Reads `count` pieces: each is the text up to the next ",", the last one
// running to the end of the text; missing pieces are empty.
bool read_pieces(std::u16string_view text, double* values, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t comma = text.find(u',');
    std::u16string_view piece = text.substr(0, comma);
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
    if (!read_piece(piece, values[i])) return false;
  }
  return true;
}

// Values whose thousandths fit a 64-bit integer can be rounded at the third
// decimal; others (and NaN, infinities) cannot.
bool roundable(double v) { return std::fabs(v) * 1000.0 < 0x1p63; }

// Appends v rounded to three decimals (halves away from zero) in the fixed
// form with three decimals, without ".000". Below 10^12 the rounded value
// is written from its thousandths as an integer, which gives the digits of
// TvxConversion::RealToStr without its general formatting.
void append_value(std::u16string& out, double v) {
  const double rounded = TvxMath::RoundTo(v, 3);
  if (std::fabs(rounded) >= 1e12) {
    std::string text = TvxConversion::RealToStr(rounded, 3);
    if (text.ends_with(".000")) text.resize(text.size() - 4);
    out.append(text.begin(), text.end());
    return;
  }
  const int64_t thousandths = std::llround(rounded * 1000.0);
  uint64_t magnitude = static_cast<uint64_t>(thousandths < 0 ? -thousandths : thousandths);
  char digits[24];
  char* p = digits + sizeof digits;
  const uint64_t fraction = magnitude % 1000;
  magnitude /= 1000;
  if (fraction != 0) {
    uint64_t f = fraction;
    for (int i = 0; i < 3; ++i, f /= 10) *--p = static_cast<char>('0' + f % 10);
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (thousandths < 0) *--p = '-';
  out.append(p, digits + sizeof digits);
}

std::u16string join_values(const double* values, int count, std::u16string_view on_failure) {
  for (int i = 0; i < count; ++i)
    if (!roundable(values[i])) return std::u16string(on_failure);
  std::u16string out;
  out.reserve(48);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += u',';
    append_value(out, values[i]);
  }
  return out;
}

}  // namespace

TRelRect TvxDrevaTools::ParseDrevaZoneStr(const std::u16string& ZStr) {
  double v[4];
  TRelRect zone;
  if (!read_pieces(ZStr, v, 4)) return zone;
  return vx::zone_rect(v);
}

TFloatPoint TvxDrevaTools::ParseDrevaPointStr(const std::u16string& PStr) {
  double v[2];
  TFloatPoint point;
  if (!read_pieces(PStr, v, 2)) return point;
  point.Left = v[0];
  point.Top = v[1];
  return point;
}

std::u16string TvxDrevaTools::GetDrevaZoneStr(TRelRect Zone) {
  const double values[4] = {Zone.Left, Zone.Top, Zone.Width, Zone.Height};
  return join_values(values, 4, u"0,0,0,0");
}

std::u16string TvxDrevaTools::GetDrevaPointStr(TFloatPoint Point) {
  const double values[2] = {Point.Left, Point.Top};
  return join_values(values, 2, u"0,0");
}
