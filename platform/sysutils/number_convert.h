// The class library's conversions between texts and numbers: real and
// currency reading under given format settings, the shortest real text, and
// 64-bit integer reading with the "$" / "0x" hexadecimal forms.
// Stateless apart from the default format settings they may read; safe on
// any thread. The Str... forms raise EConvertError, the Try... forms do not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sysutils/currency.h"
#include "platform/sysutils/format_settings.h"

// Reads a real: blanks (U+0020) around it, an optional sign, digits with at
// most one FormatSettings.DecimalSeparator (at least one digit in all), an
// optional exponent ("e"/"E", optional sign, digits). No thousand separators.
// Fails for a text beyond the double range; values below it give 0.
bool TryStrToFloat(const std::u16string& S, double& Value, const TFormatSettings& FormatSettings);
bool TryStrToFloat(const std::u16string& S, double& Value);
double StrToFloat(const std::u16string& S, const TFormatSettings& FormatSettings);
double StrToFloat(const std::u16string& S);

// The same reading to a currency value, rounded to four decimals (ties to
// even); fails beyond the currency range.
bool TryStrToCurr(const std::u16string& S, Currency& Value, const TFormatSettings& FormatSettings);
bool TryStrToCurr(const std::u16string& S, Currency& Value);

// The shortest text of up to 15 significant digits ("1.5", "0.0001",
// "1E20", "1.5E-7"); "NAN", "INF" and "-INF" for the special values.
std::u16string FloatToStr(double Value, const TFormatSettings& FormatSettings);
std::u16string FloatToStr(double Value);

// Reads a signed 64-bit integer: leading blanks (U+0020), an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x" or "0x" (x in
// either case); nothing may follow and the value must fit.
bool TryStrToInt64(const std::u16string& S, int64_t& Value);
int64_t StrToInt64(const std::u16string& S);

namespace vx {

// The reading of TryStrToFloat / TryStrToCurr with only the decimal
// separator given, for callers that vary it per call.
bool try_text_to_float(std::u16string_view text, char16_t decimal_separator, double& value);
bool try_text_to_currency(std::u16string_view text, char16_t decimal_separator, Currency& value);

}  // namespace vx
