// The zone and point texts of the Dreva toolkit: four numbers (left, top,
// width, height) or two (left, top) joined by ",", written with three
// decimals and "." with every ".000" removed, read tolerantly and all zero
// when a number does not read. TvxDrevaTools' zone and point operations are
// these functions. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/records_basic.h"

namespace vx {

// Left, top, width and height, each read as TvxConversion::StrToReal reads
// it (an empty piece is 0); right and bottom follow. Pieces after the fourth
// are ignored; a piece that is no number makes all six values 0.
TRelRect parse_dreva_zone_text(std::u16string_view text);
// The same for left and top; (0, 0) when one is no number.
TFloatPoint parse_dreva_point_text(std::u16string_view text);

// Each value rounded to three decimals, halves away from zero; "0,0,0,0"
// when one is not finite or too large to round at the third decimal.
std::u16string dreva_zone_text(const TRelRect& zone);
// The same for left and top; "0,0" on failure.
std::u16string dreva_point_text(const TFloatPoint& point);

}  // namespace vx
