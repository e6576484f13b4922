/*
 * Converts between variants and the texts exchanged with SAP. For incoming data,
 * GetVarTypeFromNwSapClientType picks the variant type for an RFC type, and SapStrToVar turns the
 * text into a value of that type; VarToSapStr goes the other way. Texts that do not convert give a
 * fallback (null, -1 or 0, depending on the type) where the helpers here handle them.
 */
#include "data/sap/sap_helper.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/sap/sap_rfc_api.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_types.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/math_error.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"

namespace {

// Widens byte by byte, which is right only for ASCII, such as the number and date texts passed in
// here.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string sap_date(double value) {
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  // Large enough for any input: three 16-bit numbers take at most 5 digits each, and 15 plus the
  // end mark is 16. The fifth of March 2024 gives "20240305".
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(year), unsigned(month), unsigned(day));
  return ascii(text);
}

Variant date_or_time(const std::u16string& text, int32_t rfc_type) {
  // Eight zeros stand for no date. A time of "000000" has six digits, so it is not caught here and
  // goes on to the time parser.
  if (text == u"00000000") return Variant::Null();
  try {
    if (rfc_type == RFCTYPE_DATE)
      return Variant::FromDate(TvxDateTime::StrToDateExt(text, std::vector<std::u16string>{u"yyyymmdd"}, 0));
    return Variant::FromDate(TvxDateTime::StrToTimeExt(text, std::vector<std::u16string>{u"hhnnss"}, 0));
  } catch (const Exception&) {
    return Variant::Null();
  }
}

Variant bcd(std::u16string text) {
  // The text arrives with a point, so under a comma setting "12.50" becomes "12,50" before it is
  // converted.
  std::replace(text.begin(), text.end(), u'.', DefaultFormatSettings()->DecimalSeparator);
  try {
    return Variant::FromBcd(text);
  } catch (const Exception&) {
    return Variant::Null();
  }
}

// An integer text; -1 for a text that does not convert, also for a whole
// number beyond 64 bits ("10000000000000000000.0"), for which the
// conversion raises.
int64_t integer_of(const std::u16string& text) {
  try {
    return TvxConversion::StrToInt(text, -1);
  } catch (const EInvalidOp&) {
    return -1;
  }
}

// A currency text; 0 for a text that does not convert, also for a number
// beyond the currency's range ("1e20").
Variant currency_of(const std::u16string& text) {
  try {
    return Variant::FromCurrency(TvxConversion::StrToFloat(text, false, 0));
  } catch (const EVariantOverflowError&) {
    return Variant::FromCurrency(0);
  }
}

}  // namespace

std::u16string TvxSapHelper::VarToSapStr(const Variant& AValue) {
  // Looks through a variant that refers to another one, so the type tested is that of the value
  // itself.
  const Variant& value = AValue.deref();
  switch (value.VarType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
      return ascii(TvxConversion::IntToStr(value.to_int64()));
    case varSingle: case varDouble: case varCurrency:
      return ascii(TvxConversion::FloatToStr(value.to_double(), 4, 2));
    case varDate:
      return sap_date(value.to_date());
    case varBoolean:
      // False becomes an empty text, the same as empty and null, so the three cannot be told apart
      // afterwards.
      return value.to_bool() ? u"X" : u"";
    case varEmpty: case varNull:
      return u"";
    default:
      return value.to_string();
  }
}

Variant TvxSapHelper::SapStrToVar(const std::u16string& AValue, uint16_t AVarType, int32_t ARfcType) {
  // Trailing blanks and control characters (codes below 33) are cut first, so that "X  " still
  // matches the boolean test and a padded date the zero test. Leading blanks stay.
  std::u16string text = AValue;
  while (!text.empty() && text.back() < 33) text.pop_back();
  // This type number comes from a call, so it is compared ahead of the switch instead of being a
  // case label.
  if (AVarType == GetFMTBcdVarType()) return bcd(std::move(text));
  switch (AVarType) {
    case varSmallint: return Variant(static_cast<int16_t>(integer_of(text)));
    case varInteger: return Variant(static_cast<int32_t>(integer_of(text)));
    case varShortInt: return Variant(static_cast<int8_t>(integer_of(text)));
    // The casts keep the low bits only: "70000" gives 70000 - 65536 = 4464, and the fallback -1
    // gives 65535.
    case varWord: return Variant(static_cast<uint16_t>(integer_of(text)));
    case varLongWord: return Variant(static_cast<uint32_t>(integer_of(text)));
    case varInt64: return Variant(integer_of(text));
    case varSingle: return Variant(static_cast<float>(TvxConversion::StrToFloat(text, false, 0)));
    case varDouble: return Variant(TvxConversion::StrToFloat(text, false, 0));
    case varCurrency: return currency_of(text);
    case varDate: return date_or_time(text, ARfcType);
    case varBoolean: return Variant(text == u"X" || text == u"x");
    // Here varByte means raw bytes held as an ANSI string, not a small number.
    case varByte: return Variant(vx::utf16_to_ansi(text));
    default: return Variant(std::move(text));
  }
}

uint16_t TvxNwSapHelper::GetVarTypeFromNwSapClientType(int32_t ARfcType) {
  switch (ARfcType) {
    // Both map to varDate, which is why SapStrToVar also needs the RFC type to choose between the
    // date and the time format.
    case RFCTYPE_DATE: case RFCTYPE_TIME: return varDate;
    case RFCTYPE_BCD: case RFCTYPE_DECF16: case RFCTYPE_DECF34: return GetFMTBcdVarType();
    case RFCTYPE_BYTE: return varByte;
    case RFCTYPE_FLOAT: return varDouble;
    case RFCTYPE_INT: return varInteger;
    case RFCTYPE_INT2: return varSmallint;
    // One byte, unsigned (0 to 255): a two-byte signed integer holds it.
    case RFCTYPE_INT1: return varSmallint;
    case RFCTYPE_INT8: return varInt64;
    // Types not listed above are carried as text.
    default: return varUString;
  }
}
