// The common script library's number, date and variant routines: Booleans
// and reals to and from text, rounding, minimum and maximum, dates by
// format, the queue's time-stamp text, ISO weeks, and the variant
// conversions, tests, type word and array resizing.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_math.h"
#include "foundation/vx_types.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "scripting/common_script_args.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

namespace {

// 1 down, 2 up, 3 truncate, anything else to nearest.
TFPURoundingMode rounding_mode(Ctx& c) {
  switch (c.GetInputArg(1).to_int32()) {
    case 1: return rmDown;
    case 2: return rmUp;
    case 3: return rmTruncate;
    default: return rmNearest;
  }
}

// The number of ISO 8601 weeks of a year: 53 when 28 December lies in week 53.
int32_t weeks_in_year(int32_t year) { return WeekOfTheYear(EncodeDate(year, 12, 28)); }

// The array with the upper bound of its last dimension moved to `high`:
// elements within the new bounds keep their values, new ones are Empty. A
// bound below the low bound less one (a negative element count) raises, as
// the class library's resizing does.
Variant redimmed(const Variant& array, int32_t high) {
  const int32_t low = array.bytes() ? 0 : array.array_bounds(array.array_dim_count()).first;
  if (static_cast<int64_t>(high) < static_cast<int64_t>(low) - 1)
    throw EVariantArrayCreateError("Error creating variant or safe array");
  if (const std::string* bytes = array.bytes()) {
    std::string resized = *bytes;
    resized.resize(static_cast<size_t>(static_cast<int64_t>(high) + 1));
    return Variant::FromBytes(std::move(resized));
  }
  int32_t dims = array.array_dim_count();
  std::vector<std::pair<int32_t, int32_t>> bounds;
  for (int32_t d = 1; d <= dims; ++d) bounds.push_back(array.array_bounds(d));
  auto& last = bounds.back();
  auto old_count = static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(last.second) - last.first + 1));
  last.second = high;
  auto new_count = static_cast<size_t>(static_cast<int64_t>(last.second) - last.first + 1);
  Variant out = Variant::FromArrayBounds(bounds);
  std::span<const Variant> from = array.array_items();
  std::span<Variant> to = out.array_items_mut();
  size_t rows = old_count == 0 ? 0 : from.size() / old_count;
  for (size_t r = 0; r < rows; ++r)
    for (size_t k = 0; k < std::min(old_count, new_count); ++k) to[r * new_count + k] = from[r * old_count + k];
  return out;
}

}  // namespace

void StrToBool(Ctx& c) { ret(c, Variant(TvxConversion::StrToBool(c.GetInputArgAsString(0)))); }
void BoolToStr(Ctx& c) { ret(c, Variant(TvxConversion::BoolToStr(c.GetInputArgAsBoolean(0)))); }
void StrToReal(Ctx& c) { ret(c, Variant(TvxConversion::StrToReal(c.GetInputArgAsString(0), true, 0))); }
void RealToStr(Ctx& c) {
  ret(c, Variant(TvxConversion::RealToStr(c.GetInputArgAsFloat(0), static_cast<int8_t>(c.GetInputArgAsInteger(1)))));
}

void TimeStampStrToDateTime(Ctx& c) {
  std::u16string stamp = vx::ansi_to_utf16(c.GetInputArgAsAnsiString(0));
  ret(c, Variant::FromDate(TvxDateTime::TimeStampStrToDateTime(stamp)));
}

void DateTimeToTimeStampStr(Ctx& c) {
  ret(c, Variant(TvxDateTime::DateTimeToTimeStampStr(c.GetInputArg(0).to_double(), false)));
}

void StrToDateExt(Ctx& c) {
  std::u16string format = c.GetInputArgAsString(1);
  TDate date = TvxDateTime::StrToDateExt(c.GetInputArgAsString(0), std::vector<std::string>{vx::utf16_to_ansi(format)}, 0);
  if (date == 0) throw Exception(u"invalid date AnsiString (" + format + u")");
  ret(c, Variant::FromDate(date));
}

void ReformatDateTime(Ctx& c) {
  std::u16string text = c.GetInputArgAsString(1);
  try {
    auto settings = DefaultFormatSettings();
    ret(c, Variant(FormatDateTime(c.GetInputArgAsString(0), StrToDateTime(text, *settings), *settings)));
  } catch (const std::exception&) {
    ret(c, Variant(std::move(text)));
  }
}

void StartOfAWeek(Ctx& c) {
  int32_t year = c.GetInputArgAsInteger(0), week = c.GetInputArgAsInteger(1), day = c.GetInputArgAsInteger(2);
  TDateTime january4 = 0;
  if (!TryEncodeDate(year, 1, 4, january4) || week < 1 || week > weeks_in_year(year) || day < 1 || day > 7)
    throw EConvertError("'" + std::to_string(year) + ", " + std::to_string(week) + ", " + std::to_string(day) +
                        "' is not a valid date week");
  ret(c, Variant::FromDate(StartOfTheWeek(january4) + (week - 1) * 7 + (day - 1)));
}

void VarToStr(Ctx& c) { ret(c, Variant(TvxTypes::VarToStr(c.GetInputArg(0)))); }
void VarToBoolean(Ctx& c) { ret(c, Variant(TvxTypes::VarToBoolean(c.GetInputArg(0)))); }
void VarToFloat(Ctx& c) { ret(c, Variant(TvxTypes::VarToFloat(c.GetInputArg(0)))); }
void VarToInt64(Ctx& c) { ret(c, Variant(TvxTypes::VarToInt64(c.GetInputArg(0)))); }
void VarToInteger(Ctx& c) { ret(c, Variant(TvxTypes::VarToInteger(c.GetInputArg(0)))); }
void VarToDateTime(Ctx& c) { ret(c, Variant::FromDate(c.GetInputArg(0).to_date())); }
void VarIsNull(Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_null())); }
void VarIsEmpty(Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_empty())); }
void VarIsArray(Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_array())); }
void VarIsInitial(Ctx& c) { ret(c, Variant(TvxTypes::VarIsInitial(c.GetInputArg(0)))); }
void VarToStrExt(Ctx& c) { ret(c, Variant(TvxTypes::VarToStrExt(c.GetInputArg(0)))); }
void StrToVarExt(Ctx& c) {
  ret(c, TvxTypes::StrToVarExt(c.GetInputArgAsString(0), static_cast<uint16_t>(c.GetInputArgAsInteger(1))));
}

void RoundExt(Ctx& c) {
  TFPURoundingMode mode = rounding_mode(c);
  ret(c, Variant(TvxMath::RoundExt(c.GetInputArg(0).to_double(), mode)));
}

void RoundToExt(Ctx& c) {
  TFPURoundingMode mode = rounding_mode(c);
  double x = c.GetInputArg(0).to_double();
  ret(c, Variant(TvxMath::RoundToExt(x, mode, c.GetInputArg(2).to_int32())));
}

void Min(Ctx& c) {
  double a = c.GetInputArgAsFloat(0), b = c.GetInputArgAsFloat(1);
  ret(c, Variant(a < b ? a : b));
}

void Max(Ctx& c) {
  double a = c.GetInputArgAsFloat(0), b = c.GetInputArgAsFloat(1);
  ret(c, Variant(a > b ? a : b));
}

// 0 to range - 1 from the engine's own generator.
void RandomEx(Ctx& c) { ret(c, Variant(static_cast<int32_t>(c.engine().RandomInteger(c.GetInputArgAsInteger(0))))); }

// The raw argument: a by-reference argument carries its target's type word
// with varByRef.
void VarType(Ctx& c) { ret(c, Variant(static_cast<int32_t>(c.RawInputArg(0).VarType()))); }

void VarArrayReDim(Ctx& c) {
  const Variant& array = c.GetInputArg(0);
  if (!array.is_array()) throw EVariantInvalidOpError("invalid variant operation");
  c.SetInputArg(0, redimmed(array, c.GetInputArgAsInteger(1)));
}

}  // namespace vx::common_script
