// TvxTypes: tagged values. Type codes and names, the tests, the lenient
// conversions, the fixed text forms and the exchange with BSON values.
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_types.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "platform/rtl/last_error.h"

namespace {

// The name only views a string literal, which lives as long as the program, so the tables own
// nothing.
struct CodeName {
  uint16_t code;
  std::u16string_view name;
};

// Serves both directions, code to name and name to code. Names must be upper case, because the
// reader raises its input to upper case before comparing. The array size must equal the number of
// entries: a spare entry would have code 0 and an empty name, and would match an empty type name.
constexpr std::array<CodeName, 26> kCodeNames = {{
    {varEmpty, u"EMPTY"},        {varNull, u"NULL"},          {varSmallint, u"SMALLINT"},
    {varInteger, u"INT"},        {varSingle, u"SINGLE"},      {varDouble, u"DOUBLE"},
    {varCurrency, u"CURRENCY"},  {varDate, u"DATE"},          {varOleStr, u"UCS2STR"},
    {varDispatch, u"DISPATCH"},  {varError, u"ERROR"},        {varBoolean, u"BOOLEAN"},
    {varVariant, u"VARIANT"},    {varShortInt, u"SHORTINT"},  {varByte, u"BYTE"},
    {varWord, u"WORD"},          {varLongWord, u"LONGWORD"},  {varInt64, u"INT64"},
    {varStrArg, u"STRARG"},      {varUStrArg, u"USTRARG"},    {varString, u"STRING"},
    {varAny, u"ANY"},            {varUString, u"UCS4STR"},    {varTypeMask, u"TYPEMASK"},
    {varArray, u"ARRAY"},        {varByRef, u"BYREF"},
}};

// Used only for reading. "FLOAT" and "REAL" both give varDouble, which is written back as
// "DOUBLE".
constexpr std::array<CodeName, 5> kCodeAliases = {{
    {varBoolean, u"BOOL"},
    {varDouble, u"FLOAT"},
    {varDouble, u"REAL"},
    {varDate, u"TIME"},
    {varUnknown, u"UNKNOWN"},
}};

// The whole code is compared, so a code combined with varArray or varByRef is not a text code.
bool is_text_code(uint16_t code) {
  return code == varOleStr || code == varStrArg || code == varUStrArg || code == varString ||
         code == varUString;
}

// The range from varShortInt to varUInt64 also takes in varByte, varWord, varLongWord and
// varInt64.
bool is_integer_code(uint16_t code) {
  return code == varSmallint || code == varInteger || (code >= varShortInt && code <= varUInt64);
}

// The integer codes written in decimal (2, 3, 16 to 20).
bool is_signed_integer_code(uint16_t code) { return is_integer_code(code) && code != varUInt64; }

bool is_float_code(uint16_t code) { return code == varSingle || code == varDouble || code == varCurrency; }

// Copies char by char without decoding, which is right only for ASCII such as the output of number
// formatting.
std::u16string widen_ascii(std::string_view text) { return {text.begin(), text.end()}; }

// The lenient number at the start of a text variant: the 8-bit form, its
// first "," read as ".", blanks skipped, then sign, digits, decimals and
// exponent as far as they go; 0 when no digit starts it.
double leading_number(const Variant& v) {
  std::string text = v.to_ansi_string();
  // Only the first "," is changed, so "1,5" reads as 1.5, while "1,234,5" becomes "1.234,5" and
  // reading stops at the second comma with 1.234.
  size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // The start is kept before the sign, since from_chars below has to see a "-".
  const size_t start = i;
  if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    // A point counts only with a digit on at least one side: "5." gives 5 and ".5" gives 0.5,
    // while "." alone leaves the digit count at 0 and the result 0. The separate index leaves i
    // unmoved when the point is rejected.
    size_t j = i + 1;
    size_t decimals = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++decimals;
    if (digits + decimals > 0) {
      i = j;
      digits += decimals;
    }
  }
  if (digits == 0) return 0;
  size_t end = i;
  // The exponent is taken only when it has a digit; for "2e" or "2e+" the end stays behind the 2
  // and the result is 2.
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '-' || text[j] == '+')) ++j;
    size_t exponent_digits = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++exponent_digits;
    if (exponent_digits > 0) end = j;
  }
  const char* first = text.data() + start;
  // std::from_chars accepts a leading "-" but not a "+", so the plus has to be stepped over.
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, error] = std::from_chars(first, text.data() + end, value);
  // from_chars leaves value unchanged in this case, so the result is built by hand with its sign:
  // "-1e400" gives minus infinity and "1e-400" gives 0.
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range: an infinity for a large magnitude (the
    // program runs with masked floating-point exceptions), else 0.
    size_t e = std::string_view(first, text.data() + end - first).find_first_of("eE");
    bool large = e != std::string_view::npos && first[e + 1] != '-';
    bool negative = *first == '-';
    return large ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
  }
  return value;
}

// Narrower than is_text_code: varStrArg and varUStrArg are not included, so in the number
// conversions they take the default branch.
bool has_text_number_code(uint16_t code) { return code == varOleStr || code == varString || code == varUString; }

// Zero-padded decimal digits.
void put_digits(std::u16string& out, unsigned value, int width) {
  // The width must not exceed 4, the size of the buffer. Digits are filled from the right: 7 at
  // width 2 gives "07", and a value with more digits than the width would lose its leading ones.
  char16_t buffer[4];
  for (int i = width - 1; i >= 0; --i) {
    buffer[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<size_t>(width));
}

void put_date(std::u16string& out, TDateTime value) {
  uint16_t year, month, day;
  DecodeDate(value, year, month, day);
  put_digits(out, year, 4);
  out.push_back(u'-');
  put_digits(out, month, 2);
  out.push_back(u'-');
  put_digits(out, day, 2);
}

// The separator is used between hours, minutes and seconds only; the milliseconds always follow a
// ".".
void put_time(std::u16string& out, TDateTime value, char16_t separator, bool milliseconds) {
  uint16_t hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  put_digits(out, hour, 2);
  out.push_back(separator);
  put_digits(out, minute, 2);
  out.push_back(separator);
  put_digits(out, second, 2);
  if (milliseconds) {
    out.push_back(u'.');
    put_digits(out, msec, 3);
  }
}

// The date forms of VarToStrExt and VarToJSONStrExt; dates outside the
// years 1 to 9999 have none (the empty text).
std::u16string date_text(TDateTime value, bool json) {
  constexpr double kFirstDay = -693593.0;  // 1 January 0001
  constexpr double kPastLastDay = 2958466.0;  // 1 January 10000
  // The test is written as a negation so that NaN, which fails both comparisons, also gives the
  // empty text.
  if (!(value >= kFirstDay && value < kPastLastDay)) return {};
  const char16_t separator = DefaultFormatSettings()->TimeSeparator;
  std::u16string out;
  // 24 is the length of the longest form, "yyyy-mm-ddThh:nn:ss.zzzZ".
  out.reserve(24);
  // The integer part is the day and the fraction the time. 45000 gives "2023-03-15", 0.25 gives
  // only a time of six hours, and 45000.5 gives both. The fraction is tested first, so 0 itself is
  // written as the date 1899-12-30. A time alone has neither milliseconds nor "Z", even for JSON.
  const double whole = std::trunc(value);
  if (value - whole == 0) {
    put_date(out, value);
  } else if (whole == 0) {
    put_time(out, value, separator, false);
  } else {
    put_date(out, value);
    out.push_back(json ? u'T' : u' ');
    put_time(out, value, separator, json);
    if (json) out.push_back(u'Z');
  }
  return out;
}

// An empty result has several causes: an empty or null value, an empty text, a date outside the
// range, or an error caught below. Callers that must tell them apart have to look at the variant
// first.
std::u16string str_ext(const Variant& value, bool json) {
  try {
    const uint16_t code = value.VarType();
    if (code == varEmpty || code == varNull) return {};
    if (is_signed_integer_code(code)) return widen_ascii(TvxConversion::IntToStr(value.to_int64()));
    if (is_float_code(code)) return widen_ascii(TvxConversion::FloatToStr(value));
    if (code == varDate) return date_text(value.to_date(), json);
    if (code == varBoolean) return TvxConversion::BoolToStr(value.to_bool());
    // Takes what is left, among it the texts and varUInt64, which is_signed_integer_code excludes.
    return TvxTypes::VarToStr(value);
  } catch (...) {
    // The interface answers an empty value on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("str_ext");
    return {};
  }
}

TDateTime text_to_date(const std::u16string& value) {
  TDateTime result = 0;
  // A "#" or "h" in the text leads to the time stamp reader first; other texts skip it.
  if (value.find(u'#') != std::u16string::npos || value.find(u'h') != std::u16string::npos)
    result = TvxDateTime::TimeStampStrToDateTime(value);
  // A result of 0 also means "not read yet", so when the first reader yields 0 the text is read
  // once more with the date and time formats.
  if (result == 0) {
    const std::vector<std::u16string> date_formats = {u"yyyy-mm-dd", TvxDateTime::ShortDateFormat(),
                                                      u"dd.mm.yyyy"};
    const std::vector<std::u16string> time_formats = {u"hh:nn:ss", DefaultFormatSettings()->LongTimeFormat};
    result = TvxDateTime::StrToDateTimeExt(value, date_formats, time_formats, 0);
  }
  return result;
}

}  // namespace

// ---- type codes ------------------------------------------------------------

uint16_t TvxTypes::GetVarType(const Variant& Value) { return Value.VarType(); }

// A code without an entry, varUInt64 for example, gives "UNKNOWN". That name reads back as
// varUnknown, so the way back does not restore such a code.
std::u16string TvxTypes::GetVarTypeStr(uint16_t VarType) {
  for (const CodeName& entry : kCodeNames)
    if (entry.code == VarType) return std::u16string(entry.name);
  return u"UNKNOWN";
}

// " bool " becomes "BOOL", is not among the main names and is then found among the aliases as
// varBoolean. An unknown name gives the caller's default.
uint16_t TvxTypes::GetVarTypeFromStr(const std::u16string& VarType, uint16_t Default) {
  const std::u16string name = UpperCaseCopy(vx::trim_copy(VarType));
  for (const CodeName& entry : kCodeNames)
    if (entry.name == name) return entry.code;
  for (const CodeName& entry : kCodeAliases)
    if (entry.name == name) return entry.code;
  return Default;
}

// Field kinds without a case of their own are carried as text.
uint16_t TvxTypes::GetVarTypeFromFieldDataType(TvxFieldDataType DataType) {
  switch (DataType) {
    case vxFDT_Date: return varDate;
    case vxFDT_Float: return varDouble;
    case vxFDT_Currency: return varCurrency;
    case vxFDT_Boolean: return varBoolean;
    default: return varOleStr;
  }
}

// ---- tests -----------------------------------------------------------------

bool TvxTypes::IsStringVariant(const Variant& myVar) { return is_text_code(myVar.VarType()); }

// Whole numbers only: reals and currency are not numeric here, although IsMathVariant accepts
// them.
bool TvxTypes::IsNumericVariant(const Variant& myVar) { return is_integer_code(myVar.VarType()); }

// The first range ends at varDate, so a date counts as a number here, while IsMathVarType below
// ends at varCurrency and refuses it.
bool TvxTypes::IsMathVariant(const Variant& myVar) {
  const uint16_t code = myVar.VarType();
  return (code >= varSmallint && code <= varDate) || (code >= varShortInt && code <= varUInt64);
}

bool TvxTypes::IsFloatVariant(const Variant& myVar) { return is_float_code(myVar.VarType()); }

bool TvxTypes::IsDateVariant(const Variant& myVar) { return myVar.VarType() == varDate; }

bool TvxTypes::IsBooleanVariant(const Variant& myVar) { return myVar.VarType() == varBoolean; }

bool TvxTypes::IsArrayVariant(const Variant& V) { return V.is_array(); }

bool TvxTypes::IsMathVarType(uint16_t VarType) {
  return (VarType >= varSmallint && VarType <= varCurrency) || (VarType >= varShortInt && VarType <= varUInt64);
}

bool TvxTypes::VarIsInitial(const Variant& myVar) { return myVar.is_empty() || myVar.is_null(); }

// Looks through a reference before comparing. The code must equal a list entry exactly, and an
// empty list gives false.
bool TvxTypes::VarIsType(const Variant& V, const std::vector<int32_t>& AVarTypes) {
  const int32_t code = V.deref().VarType();
  for (int32_t wanted : AVarTypes)
    if (wanted == code) return true;
  return false;
}

// ---- conversions -----------------------------------------------------------

std::u16string TvxTypes::VarToStr(const Variant& V) {
  // A variant that refers to another gives the text of its target; empty and null give the empty
  // text.
  const Variant& v = V.deref();
  if (v.is_empty() || v.is_null()) return {};
  return v.to_string();
}

namespace {

// VarToInt64's reading, with the rounded values (reals, dates, currency,
// numbers read from texts) checked against [lo, hi], the range of the
// integer kind `target`: outside it EVariantOverflowError, not a wrapped value.
int64_t var_to_whole(const Variant& V, int64_t lo, int64_t hi, uint16_t target) {
  const uint16_t code = V.VarType();
  switch (code) {
    // These codes return without a look at lo and hi. In a call for 32 bits varInt64 must
    // therefore be handled before, as VarToInteger does.
    case varSmallint:
    case varInteger:
    case varError:
    case varByte:
    case varInt64:
      return V.to_int64();
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
      return vx::round_half_even_in(V.to_double(), lo, hi, code, target);
    // Objects and null count as 0 and raise no error, so 0 does not prove that a number was there.
    case varDispatch:
    case varUnknown:
    case varNull:
      return 0;
    // True is fixed as 1 here, whatever number the variant keeps for it.
    case varBoolean:
      return V.to_bool() ? 1 : 0;
    default:
      // Texts are read as far as they form a number and then rounded: "2,5" gives 2.5 and so 2,
      // and "abc" gives 0.
      if (has_text_number_code(code)) return vx::round_half_even_in(leading_number(V), lo, hi, code, target);
      return V.to_int32();
  }
}

}  // namespace

int64_t TvxTypes::VarToInt64(const Variant& V) {
  return var_to_whole(V, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), varInt64);
}

int32_t TvxTypes::VarToInteger(const Variant& V) {
  // Taken out first because var_to_whole returns a varInt64 unchecked, and the cast at the end
  // would then cut it to its low 32 bits. The variant's own conversion handles it instead.
  if (V.VarType() == varInt64) return V.to_int32();
  const int64_t whole =
      var_to_whole(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), varInteger);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

// Follows the same cases as var_to_whole but neither rounds nor checks a range, so the text "2,5"
// stays 2.5 and "1e400" gives infinity.
double TvxTypes::VarToFloat(const Variant& V) {
  const uint16_t code = V.VarType();
  switch (code) {
    case varDispatch:
    case varUnknown:
    case varNull:
      return 0;
    case varBoolean:
      return V.to_bool() ? 1 : 0;
    default:
      if (has_text_number_code(code)) return leading_number(V);
      return V.to_double();
  }
}

// The value passes through a rounded integer first: 0.4 becomes 0 and is false, 0.6 becomes 1 and
// is true. A text is judged by its leading number, so "true" has none and gives false.
bool TvxTypes::VarToBoolean(const Variant& V) { return VarToInteger(V) != 0; }

TDateTime TvxTypes::VarToDateTime(const Variant& V) { return V.to_date(); }

intptr_t TvxTypes::VarToIntObject(const Variant& V) { return static_cast<intptr_t>(VarToInt64(V)); }

// The variant carries only the address as a number. It neither owns the object nor keeps it alive,
// so the object must outlive every use of the returned pointer. A null variant gives a null
// pointer.
TObject* TvxTypes::VarToObject(const Variant& V) { return reinterpret_cast<TObject*>(VarToIntObject(V)); }

Variant TvxTypes::ObjectToVar(TObject* Obj) { return Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(Obj))); }

TWideStringArray TvxTypes::VarArrayAsStringArray(const Variant& V) {
  const Variant& v = V.deref();
  // A value that is no array and an array with several dimensions are refused with the same
  // exception.
  if (!v.is_array() || v.array_dim_count() != 1) throw Exception("invalid array dimension");
  TWideStringArray result;
  // Byte arrays are held as a string and handled apart from the variant items. Each byte becomes
  // its decimal number, so the byte 0x41 gives "65"; the loop reads unsigned char so that values
  // above 127 do not turn negative.
  if (const std::string* bytes = v.bytes()) {
    result.reserve(bytes->size());
    for (unsigned char byte : *bytes) result.push_back(widen_ascii(std::to_string(byte)));
    return result;
  }
  const std::span<const Variant> items = v.array_items();
  result.reserve(items.size());
  for (const Variant& item : items) result.push_back(VarToStr(item));
  return result;
}

// ---- fixed text forms ------------------------------------------------------

std::u16string TvxTypes::VarToStrExt(const Variant& Value) { return str_ext(Value, false); }

// Differs from VarToStrExt only in the form of dates; texts are neither quoted nor escaped.
std::u16string TvxTypes::VarToJSONStrExt(const Variant& Value) { return str_ext(Value, true); }

Variant TvxTypes::StrToVarExt(const std::u16string& Value, uint16_t VarType) {
  try {
    switch (VarType) {
      case varEmpty:
      case varNull:
        // A text that is not empty is kept as text even though the requested type is empty or
        // null.
        return Value.empty() ? Variant::Null() : Variant(Value);
      case varSmallint:
      case varInteger:
      case varShortInt:
      case varByte:
      case varWord:
      case varLongWord:
      case varInt64:
        // One reader serves all these codes, so the variant does not take on the requested width,
        // and a value read for varByte is not held to 0 to 255 here.
        return Variant(TvxConversion::StrToInt(Value, -1));
      case varSingle:
      case varDouble:
      case varCurrency:
        return Variant(TvxConversion::StrToReal(Value, false, 0));
      case varDate:
        return Variant::FromDate(text_to_date(Value));
      case varBoolean:
        return Variant(TvxConversion::StrToBool(Value));
      // varUInt64 and unknown codes also end here and keep the text unchanged.
      default:
        return Variant(Value);
    }
  } catch (...) {
    // The interface answers Variant::Null() on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("StrToVarExt");
    return Variant::Null();
  }
}

Variant TvxTypes::StrToVarExt(const std::u16string& Value, const std::u16string& VarType) {
  std::u16string name = VarType;
  // The prefix is cut only in this exact upper-case form at the very start, before
  // GetVarTypeFromStr trims: "CDT_INT" becomes "INT" and gives varInteger. A name that is not
  // found gives varUnknown, and the value then stays text.
  if (name.starts_with(u"CDT_")) name.erase(0, 4);
  return StrToVarExt(Value, GetVarTypeFromStr(name, varUnknown));
}

// ---- BSON values -----------------------------------------------------------

TgoBsonValue TvxTypes::VarToBsonValue(const Variant& AValue, bool AISO8601DateStrings) {
  try {
    const uint16_t code = AValue.VarType();
    if (code == varEmpty || code == varNull) return TgoBsonValue();
    // All signed integer codes go out as 64-bit values, so the original width is lost. varUInt64
    // is not among them and falls through to the text at the end.
    if (is_signed_integer_code(code)) return TgoBsonValue(VarToInt64(AValue));
    if (is_float_code(code)) return TgoBsonValue(VarToFloat(AValue));
    if (code == varDate) {
      const TDateTime date = AValue.to_date();
      // A date sent as text returns as a date only if BsonValueToVariant is called with varDate;
      // otherwise it stays a text.
      if (AISO8601DateStrings) return TgoBsonValue(TvxDateTime::DateTimeToISO8601Str(date));
      return TgoBsonValue(TgoBsonDateTime(date, true));
    }
    if (code == varBoolean) return TgoBsonValue(VarToBoolean(AValue));
    return TgoBsonValue(VarToStr(AValue));
  } catch (...) {
    // The interface answers TgoBsonValue() on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("VarToBsonValue");
    return TgoBsonValue();
  }
}

TgoBsonValue TvxTypes::VarToBsonValueByRef(Variant& AValue, bool AISO8601DateStrings) {
  // Passes the value on as a const reference, so the caller's variant is not changed.
  return VarToBsonValue(AValue, AISO8601DateStrings);
}

Variant TvxTypes::BsonValueToVariant(const TgoBsonValue& AValue, uint16_t AVarType) {
  try {
    // AVarType matters only for strings; the other kinds choose the variant type from the BSON
    // type alone.
    switch (AValue.BsonType()) {
      case TgoBsonType::Double:
        return Variant(AValue.AsDouble());
      case TgoBsonType::String:
        if (AVarType == varDate) return Variant::FromDate(TvxDateTime::ISO8601ToDateTime(AValue.AsString(), false));
        return Variant(AValue.AsString());
      case TgoBsonType::Binary:
        return Variant::FromBytes(AValue.AsBsonBinaryData().AsBytes());
      case TgoBsonType::ObjectId:
        // An object id becomes plain text, so writing the variant back through VarToBsonValue
        // gives a string and not an object id.
        return Variant(AValue.AsObjectId().ToString());
      case TgoBsonType::Boolean:
        return Variant(AValue.AsBoolean());
      case TgoBsonType::DateTime:
        return Variant::FromDate(AValue.AsBsonDateTime().ToUniversalTime());
      case TgoBsonType::Int32:
        return Variant(AValue.AsInteger());
      case TgoBsonType::Timestamp:
        return Variant(AValue.AsBsonTimestamp().Timestamp());
      case TgoBsonType::Int64:
        return Variant(AValue.AsInt64());
      default:  // null, documents, arrays
        return Variant::Null();
    }
  } catch (...) {
    // The interface answers Variant::Null() on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("BsonValueToVariant");
    return Variant::Null();
  }
}

Variant TvxTypes::BsonValueToVariantByRef(TgoBsonValue& AValue, uint16_t AVarType) {
  return BsonValueToVariant(AValue, AVarType);
}

// ---- locale formats and the BCD code --------------------------------------

std::string GetLocaleShortDateFormat() { return vx::utf16_to_ansi(DefaultFormatSettings()->ShortDateFormat); }

std::string GetLocaleLongDateFormat() { return vx::utf16_to_ansi(DefaultFormatSettings()->LongDateFormat); }

std::string GetLocaleShortTimeFormat() { return vx::utf16_to_ansi(DefaultFormatSettings()->ShortTimeFormat); }

std::string GetLocaleLongTimeFormat() { return vx::utf16_to_ansi(DefaultFormatSettings()->LongTimeFormat); }

uint16_t GetFMTBcdVarType() {
  // 0 until known; two threads that find it at once store the same code.
  static std::atomic<uint16_t> code{0};
  // Relaxed order is enough because the code is a plain number and no other data is published
  // through it.
  uint16_t known = code.load(std::memory_order_relaxed);
  if (known == 0) {
    // The code is taken from a real BCD variant, so it always agrees with the one such values
    // carry.
    known = Variant::FromBcd(0.0).VarType();
    code.store(known, std::memory_order_relaxed);
  }
  return known;
}
