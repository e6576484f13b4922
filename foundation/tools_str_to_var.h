// A stand-in for TvxTypes.StrToVarExt (text to a tagged value of a given
// type code) until the tagged-value helpers of TvxTypes are in place; used
// by the environment and start-parameter readers of TvxTools.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

namespace vx {

// 0, 1: text (null for ""); 2, 3, 16-20: Int64 of TvxConversion.StrToInt(-1);
// 4, 5, 6: Double of TvxConversion.StrToReal (default 0); 7: a date-time
// (time stamp text, else "yyyy-mm-dd", short date, "dd.mm.yyyy" with
// "hh:nn:ss" or the long time); 11: Boolean of StrToBool; others: text.
// Any error gives null.
Variant str_to_var_ext(const std::u16string& value, uint16_t var_type);

}  // namespace vx
