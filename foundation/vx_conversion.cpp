/*
 * Turns texts into numbers and Booleans and back, and bytes from one code page into another. The
 * number readers first settle which of comma and point is the decimal separator, then parse;
 * StrToInt uses StrToReal for texts with a point, and HexToInt uses StrToInt. The real writers
 * meet in fixed_point, which does its own decimal rounding on a digit string and hands values it
 * does not lay out to scientific. No state is kept here, but LocaleStrToFloat depends on the
 * process default format settings.
 */
#include "foundation/vx_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/vx_str_to_float_converter.h"
#include "platform/text/trim.h"
#include "foundation/vx_math.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/math_error.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace {

// The decimal reading: leading blanks, sign, digits with "." as the only
// decimal separator, optional exponent, nothing after.
bool read_decimal(std::u16string_view text, double& value) {
  // A trailing blank is refused before parsing, so "1.5 " does not read although leading blanks
  // do.
  if (!text.empty() && text.back() == u' ') return false;
  return vx::try_text_to_float(text, u'.', value);
}

std::string special_text(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// printf's exponent ("e+05") as the platform writes it: sign and four digits.
std::string four_digit_exponent(int exponent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%04d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return buf;
}

// Sign or blank, mantissa with `decimals` decimals, "E", sign, four digits.
std::string scientific(double v, int decimals) {
  // The magnitude is formatted without its sign, which is put in front by hand: "-" for negative
  // values, a blank for the others including negative zero. So 1.5 with 14 decimals becomes "
  // 1.50000000000000E+0000", 23 characters; NAN and INF get no blank.
  if (!std::isfinite(v)) return special_text(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", decimals, std::fabs(v));
  std::string text(buf);
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  return std::string(std::signbit(v) && v != 0 ? "-" : " ") + text.substr(0, e) + "E" + four_digit_exponent(exponent);
}

// The fixed-point form: digits from the first 18 significant digits,
// rounded half away from zero at the last written decimal.
std::string fixed_point(double v, int decimals) {
  if (!std::isfinite(v)) return special_text(v);
  if (decimals < 0) return scientific(v, 1);
  std::string sign = v < 0 ? "-" : "";
  std::string digits;
  int exponent = 0;
  if (v != 0) {
    // Above 2^119, about 6.6e35, the value is written in scientific form with one decimal,
    // whatever number of decimals was asked for.
    if (std::fabs(v) > 0x1p119) return scientific(v, 1);
    // The digits of printf's "%.17e", without the cost of printf.
    char buf[64];
    const std::to_chars_result written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    std::string text(buf, written.ptr);
    size_t e = text.find('e');
    exponent = std::atoi(text.c_str() + e + 1);
    // Tiny values take the same way out: 1e-36 is written as " 1.0E-0036" and not as a row of
    // zeros.
    if (exponent > 35 || exponent < -35) return scientific(v, 1);
    // Joins the digit before the point to the 17 behind it, leaving 18 digits without a point.
    digits = text.substr(0, 1) + text.substr(2, e - 2);
    // digits[i] is the digit of the place 10^(exponent - i)
    long keep = static_cast<long>(exponent) + 1 + decimals;
    // keep counts the digits up to the last written decimal. For 0.125 with 2 decimals the
    // exponent is -1 and keep is 2, so the third digit, 5, rounds "12" up to "13". A negative keep
    // means the first digit lies beyond the place that decides the rounding, as for 0.001 with 1
    // decimal, and the result is zero.
    if (keep < 0) {
      digits.clear();
    } else if (keep < static_cast<long>(digits.size())) {
      bool up = digits[keep] >= '5';
      digits.resize(keep);
      if (up) {
        long i = keep - 1;
        // Nines turn to zero while the carry moves left. If it runs past the first digit, a new
        // leading 1 raises the exponent: 9.99 with 1 decimal goes from "99" to "100" and is
        // written "10.0". With keep 0 the digit string is empty and the same step turns 0.06 into
        // "0.1".
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i >= 0) {
          ++digits[i];
        } else {
          digits.insert(digits.begin(), '1');
          ++exponent;
        }
      }
    }
  }
  // Places before the first digit or after the last kept one read as '0', which supplies leading
  // zeros for small values and padding for large ones. exponent is captured by reference, so a
  // carry made above is seen here.
  auto digit_at = [&](int place) {
    long i = static_cast<long>(exponent) - place;
    return i >= 0 && i < static_cast<long>(digits.size()) ? digits[i] : '0';
  };
  std::string out = sign;
  // Starts at the units place or higher, so a value below 1 still gets its "0" before the point.
  for (int place = exponent > 0 ? exponent : 0; place >= 0; --place) out += digit_at(place);
  if (decimals > 0) {
    out += '.';
    for (int place = -1; place >= -decimals; --place) out += digit_at(place);
  }
  return out;
}

// Entries must be in upper case, because StrToBool raises only the input before it compares.
constexpr std::u16string_view kYesWords[] = {u"JA",    u"YES",  u"OK",   u"1",       u"X",       u"TRUE",  u"WAHR",
                                             u"RICHTIG", u"KORREKT", u"RIGHT", u"YAP", u"OUI", u"CORRECT", u"JAU",
                                             u"YO",    u"JO",   u"YEP",  u"YEPP",    u"YAPP",    u"YUP",   u"Y"};

std::u16string trimmed_upper(const std::u16string& s) { return UpperCaseCopy(std::u16string(vx::trim_view(s))); }

}  // namespace

int64_t TvxConversion::StrToInt(const std::u16string& Str, int32_t ErrorVal) {
  if (Str.find(u'.') != std::u16string::npos) {
    // Separators are resolved by StrToReal, so "1.000,00" gives 1000. Its default of 0 is itself
    // whole, so a text with a point that does not read, such as "a.b", gives 0 and not ErrorVal.
    double v = StrToReal(Str, false, 0);
    if (v != std::trunc(v)) return ErrorVal;
    // The upper bound is exclusive: 2^63 exists as a double but not as int64_t, and casting a
    // value outside the range is undefined.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
      throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(v);
  }
  if (Str.empty()) return 0;
  int64_t value = 0;
  return TryStrToInt64(Str, value) ? value : ErrorVal;
}

std::string TvxConversion::IntToStr(int64_t Int) { return std::to_string(Int); }

std::string TvxConversion::RealToStr(double RVal, int8_t Decimals) {
  if (Decimals == -1) return scientific(RVal, 14);
  // A value whose scaled form leaves the 64-bit range has no digits left to
  // round at that place; RoundTo would turn it into INT64_MIN / 10^d.
  const int places = Decimals < 0 ? -Decimals : Decimals;
  // With 2 decimals 1e17 scales to 1e19, above 2^63 (about 9.2e18), and skips RoundTo. NaN and
  // infinities fail the comparison too and reach fixed_point unrounded.
  const bool roundable = std::fabs(RVal) * std::pow(10.0, places) < 0x1p63;
  return fixed_point(roundable ? TvxMath::RoundTo(RVal, Decimals) : RVal, Decimals);
}

// Zeros are only removed, never added: 5 with 2 decimals and MinDecimals 4 stays "5.00". Trimming
// stops at the point at the latest, so the zeros of "50." would survive.
std::string TvxConversion::FloatToStr(double Value, int32_t Decimals, int8_t MinDecimals) {
  if (Decimals > 6) Decimals = 7;
  std::string text = fixed_point(Value, Decimals);
  size_t point = text.find('.');
  // The scientific form (negative decimals, huge or tiny values) keeps its
  // exponent digits whole.
  if (point == std::string::npos || text.find('E') != std::string::npos) return text;
  while (text.back() == '0' && static_cast<long>(text.size() - point - 1) > MinDecimals) text.pop_back();
  return text;
}

std::string TvxConversion::FloatToStr(const Variant& Value) {
  const uint16_t code = Value.VarType();
  if (vx::is_integer_var_code(code)) return IntToStr(Value.to_int64());
  return FloatToStr(Value.to_double(), code == varCurrency ? 4 : 7, 2);
}

double TvxConversion::StrToReal(const std::u16string& Str, bool RaiseException, double Default) {
  std::u16string s = Str;
  size_t commas = 0, points = 0;
  size_t last_comma = std::u16string::npos, last_point = std::u16string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u',') ++commas, last_comma = i;
    else if (s[i] == u'.') ++points, last_point = i;
  }
  if (commas > 0 && points > 0) {
    // With both separators present, the later one is the decimal separator if it occurs once, and
    // the other is dropped: "1.234.567,8" becomes "1234567.8". If neither branch applies, the text
    // keeps its commas and fails to parse.
    if (last_point < last_comma && commas == 1) {
      std::u16string t;
      for (char16_t c : s)
        if (c != u'.') t += c == u',' ? u'.' : c;
      s.swap(t);
    } else if (last_comma < last_point && points == 1) {
      std::u16string t;
      for (char16_t c : s)
        if (c != u',') t += c;
      s.swap(t);
    }
  } else if (commas > 0) {
    // Commas alone count as decimal separators, so "1,5" reads as 1.5 while "1,234,567" becomes
    // "1.234.567" and is refused.
    for (char16_t& c : s)
      if (c == u',') c = u'.';
  }
  // Empty text gives Default even when RaiseException is set.
  if (s.empty()) return Default;
  double value = 0;
  if (read_decimal(s, value)) return value;
  if (RaiseException) throw EConvertError(u"float string conversion exception for value \"" + s + u"\"");
  return Default;
}

double TvxConversion::StrToFloat(const std::u16string& Str, bool RaiseException, double Default) {
  // An exponent rules out separator analysis, so only a point is accepted as decimal separator
  // here and "1,5e3" fails.
  if (Str.find_first_of(u"Ee") != std::u16string::npos) {
    double value = 0;
    if (read_decimal(Str, value)) return value;
    if (RaiseException) throw Exception(u"cannot convert " + Str + u" to float");
    return Default;
  }
  return TvxStrToFloatConverter::StrToFloat(Str, Default, RaiseException, false);
}

double TvxConversion::LocaleStrToFloat(const std::u16string& Str, bool RaiseException, double Default,
                                       bool TryAlternativeConversion) {
  // Holding the pointer keeps one settings object for the whole call, so the separator removed and
  // the rules parsed by belong together.
  std::shared_ptr<const TFormatSettings> settings = DefaultFormatSettings();
  std::u16string s;
  s.reserve(Str.size());
  // Thousand separators are dropped wherever they stand, without checking the length of the
  // groups.
  for (char16_t c : Str)
    if (c != settings->ThousandSeparator) s += c;
  double value = 0;
  if (TryStrToFloat(s, value, *settings)) return value;
  // The fallback gets the original Str, since its separator analysis needs the characters removed
  // from s. It also takes over RaiseException and Default.
  if (TryAlternativeConversion) return StrToFloat(Str, RaiseException, Default);
  if (RaiseException) throw Exception(u"cannot convert " + Str + u" to float");
  return Default;
}

std::u16string TvxConversion::BoolToStr(bool BoolVal) { return BoolVal ? u"True" : u"False"; }

std::u16string TvxConversion::BoolToStrExt(bool BoolVal, const std::u16string& TrueStr,
                                           const std::u16string& FalseStr) {
  return BoolVal ? TrueStr : FalseStr;
}

bool TvxConversion::StrToBool(const std::u16string& BoolStr) {
  std::u16string s(vx::trim_view(BoolStr));
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  for (std::u16string_view yes : kYesWords)
    if (s == yes) return true;
  return false;
}

bool TvxConversion::StrToBoolExt(const std::u16string& BoolStr, const std::u16string& TrueStr,
                                 const std::u16string& FalseStr) {
  std::u16string true_text = trimmed_upper(TrueStr);
  // FalseStr matters only for this comparison: when the two texts differ, anything other than
  // TrueStr is false, even "yes". When they are equal they cannot decide, and the yes-words do.
  if (true_text != trimmed_upper(FalseStr)) return trimmed_upper(BoolStr) == true_text;
  return StrToBool(BoolStr);
}

std::string TvxConversion::BoolToSingleByteStr(bool BoolVal) { return BoolVal ? "1" : "0"; }

std::string TvxConversion::BoolToSingleByteStrX(bool BoolVal) { return BoolVal ? "X" : ""; }

bool TvxConversion::SingleByteStrToBool(const std::u16string& BoolVal) {
  return BoolVal == u"1" || BoolVal == u"X" || BoolVal == u"x";
}

int32_t TvxConversion::BoolToInt(bool BoolVal) { return BoolVal ? 1 : 0; }

bool TvxConversion::IntToBool(int32_t BoolInt) { return BoolInt != 0; }

std::u16string TvxConversion::IntBoolToStr(int32_t BoolInt) { return BoolToStr(BoolInt != 0); }

int64_t TvxConversion::HexToInt(const std::u16string& Str, int32_t ErrorVal) {
  // Without this exit the lone "$" would be refused by StrToInt and give ErrorVal.
  if (Str.empty()) return 0;
  try {
    return StrToInt(u"$" + Str, ErrorVal);
  } catch (const Exception&) {
    return ErrorVal;
  }
}

std::string TvxConversion::AsciiToAnsi(const std::string& AText) {
  // find returns npos when there is no NUL, and as npos is the largest size_t, min then picks the
  // full length.
  std::string_view bytes(AText.data(), std::min(AText.size(), AText.find('\0')));
  return vx::utf16_to_ansi(vx::oem_to_utf16(bytes));
}

std::string TvxConversion::AnsiToAscii(const std::string& AText) {
  std::string_view bytes(AText.data(), std::min(AText.size(), AText.find('\0')));
  return vx::utf16_to_oem(vx::ansi_to_utf16(bytes));
}
