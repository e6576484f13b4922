/*
 * Turns texts into doubles, currency values and 64-bit integers, and doubles back into texts. Real
 * and currency reading share one scanner that splits a text into digits, fraction length and
 * exponent. The double path then does a single exact scaling or calls strtod_l, while the currency
 * path stays in 128-bit integers and so meets no binary rounding. Overloads without settings pass
 * on the default ones, and the throwing forms wrap the Try forms, which leave the output untouched
 * on failure.
 */
#include "platform/sysutils/number_convert.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The parts of a real text: mantissa digits, how many of them stand behind
// the separator, and the written exponent.
struct ScannedReal {
  bool negative = false;
  std::string digits;
  int64_t fraction_digits = 0;
  int64_t exponent = 0;
};

// With ',' as separator, " -2,5e1 " gives negative, digits "25", fraction_digits 1 and exponent 1.
// The fields are filled on the way, so after a false return they may hold part of a text.
bool scan_real(std::u16string_view text, char16_t decimal_separator, ScannedReal& out) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  while (n > i && text[n - 1] == u' ') --n;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) out.negative = text[i++] == u'-';
  size_t mantissa_digits = 0;
  while (i < n && is_digit(text[i])) {
    out.digits += static_cast<char>(text[i++]);
    ++mantissa_digits;
  }
  if (i < n && text[i] == decimal_separator) {
    ++i;
    while (i < n && is_digit(text[i])) {
      out.digits += static_cast<char>(text[i++]);
      ++out.fraction_digits;
      ++mantissa_digits;
    }
  }
  // Digits on either side of the separator are enough: "5." and ".5" pass, "." does not.
  if (mantissa_digits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) exp_negative = text[i++] == u'-';
    if (i == n || !is_digit(text[i])) return false;
    int64_t e = 0;
    while (i < n && is_digit(text[i])) {
      // Growth stops once e has nine digits, so a very long exponent cannot overflow; its further
      // digits are still consumed.
      if (e < 100000000) e = e * 10 + (text[i] - u'0');
      ++i;
    }
    out.exponent = exp_negative ? -e : e;
  }
  // Whatever is left over, such as a second separator or an inner blank, fails the whole text.
  return i == n;
}

// Created on first use and kept for the life of the process, so strtod_l does not depend on the
// process locale.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

bool try_text_to_float(std::u16string_view text, char16_t decimal_separator, double& value) {
  ScannedReal s;
  if (!scan_real(text, decimal_separator, s)) return false;
  // Up to 15 digits scaled by a power of ten up to 22 either way (the
  // amounts and rates of documents): both are exact doubles, so the one
  // correctly rounded multiplication or division gives what strtod gives.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // "19.90" has digits "1990" and two fraction digits, so scale is -2 and the value is 1990 / 100.
  const int64_t scale = s.exponent - s.fraction_digits;
  // Leading zeros count towards the 15, which at worst sends a short number down the slower path.
  if (s.digits.size() <= 15 && scale >= -22 && scale <= 22) {
    uint64_t digits = 0;
    for (char d : s.digits) digits = digits * 10 + static_cast<uint64_t>(d - '0');
    // A negative scale divides, because 1e-2 and its like are not exact doubles and multiplying by
    // them would round twice.
    const double magnitude = scale < 0 ? static_cast<double>(digits) / kPowers[-scale]
                                       : static_cast<double>(digits) * kPowers[scale];
    // The sign goes on last, so "-0" gives a negative zero.
    value = s.negative ? -magnitude : magnitude;
    return true;
  }
  // The separator is left out and the exponent lowered instead: "1234567890123456.5" becomes
  // "12345678901234565e-1".
  std::string c = s.negative ? "-" : "";
  c += s.digits;
  c += 'e';
  c += std::to_string(s.exponent - s.fraction_digits);
  errno = 0;
  char* end = nullptr;
  double v = strtod_l(c.c_str(), &end, c_locale());
  // ERANGE is also set for underflow; only an infinite result is refused, so "1e-400" reads as 0.
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

bool try_text_to_currency(std::u16string_view text, char16_t decimal_separator, Currency& value) {
  ScannedReal s;
  if (!scan_real(text, decimal_separator, s)) return false;
  size_t first = s.digits.find_first_not_of('0');
  // Zero is settled here whatever the exponent; past this point d starts with a nonzero digit.
  if (first == std::string::npos) {
    value = Currency::FromScaled(0);
    return true;
  }
  std::string d = s.digits.substr(first);
  // value * 10000 = d * 10^shift
  int64_t shift = s.exponent - s.fraction_digits + 4;
  // "0.00015" leaves d = "15" and shift = -1, so keep is 1: m becomes 1, the round digit is 5 with
  // nothing behind it, and the odd m goes up to 2.
  int64_t keep = static_cast<int64_t>(d.size()) + shift;  // digits before the rounding point
  // Twenty or more digits without a leading zero are beyond int64_t in any case, and the bound
  // also keeps the loop short for huge exponents.
  if (keep > 19) return false;
  unsigned __int128 m = 0;
  // Places past the end of d count as zeros: "1e2" has keep 7 and gives 1000000.
  for (int64_t k = 0; k < keep; ++k) m = m * 10 + (k < static_cast<int64_t>(d.size()) ? d[k] - '0' : 0);
  if (keep >= 0 && keep < static_cast<int64_t>(d.size())) {
    int round_digit = d[keep] - '0';
    // Tells a true tie from a value just above it: any nonzero digit after the round digit forces
    // rounding up.
    bool sticky = d.find_first_not_of('0', keep + 1) != std::string::npos;
    if (round_digit > 5 || (round_digit == 5 && (sticky || (m & 1)))) ++m;
  }  // keep < 0: below a tenth of a ten-thousandth, rounds to 0
  // The negative side reaches one further, to -2^63. The test comes after rounding because that
  // may lift m over the limit.
  unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (s.negative ? 1 : 0);
  if (m > limit) return false;
  // Negated in 128 bits, since 2^63 itself does not fit int64_t.
  value = Currency::FromScaled(s.negative ? static_cast<int64_t>(-static_cast<__int128>(m)) : static_cast<int64_t>(m));
  return true;
}

}  // namespace vx

bool TryStrToFloat(const std::u16string& S, double& Value, const TFormatSettings& FormatSettings) {
  return vx::try_text_to_float(S, FormatSettings.DecimalSeparator, Value);
}

bool TryStrToFloat(const std::u16string& S, double& Value) {
  return TryStrToFloat(S, Value, *DefaultFormatSettings());
}

double StrToFloat(const std::u16string& S, const TFormatSettings& FormatSettings) {
  double v = 0;
  if (!TryStrToFloat(S, v, FormatSettings))
    throw EConvertError(u"'" + S + u"' is not a valid floating point value");
  return v;
}

double StrToFloat(const std::u16string& S) { return StrToFloat(S, *DefaultFormatSettings()); }

bool TryStrToCurr(const std::u16string& S, Currency& Value, const TFormatSettings& FormatSettings) {
  return vx::try_text_to_currency(S, FormatSettings.DecimalSeparator, Value);
}

bool TryStrToCurr(const std::u16string& S, Currency& Value) {
  return TryStrToCurr(S, Value, *DefaultFormatSettings());
}

std::u16string FloatToStr(double Value, const TFormatSettings& FormatSettings) {
  if (std::isnan(Value)) return u"NAN";
  if (std::isinf(Value)) return Value < 0 ? u"-INF" : u"INF";
  // Negative zero compares equal to 0 too, so it is written without a sign.
  if (Value == 0) return u"0";
  char buf[40];
  // One digit before the point and 14 after make 15 significant digits; trailing zeros are removed
  // below.
  std::snprintf(buf, sizeof buf, "%.14e", Value);
  // buf: [-]d.dddddddddddddde[+-]xx
  std::string text(buf);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t e_pos = text.find('e');
  int exponent = std::atoi(text.c_str() + e_pos + 1);
  // Skips the point by its position, not by its character: 1.5 leaves "15" once the zeros are
  // gone.
  std::string digits = text.substr(0, 1) + text.substr(2, e_pos - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::u16string out = negative ? u"-" : u"";
  auto append_ascii = [&out](const std::string& s) {
    for (char c : s) out += static_cast<char16_t>(c);
  };
  // Outside this range the exponent form is used: 1e15 gives "1E15" and 0.00001 gives "1E-5", with
  // no plus sign or padding in the exponent.
  if (exponent >= 15 || exponent < -4) {
    out += static_cast<char16_t>(digits[0]);
    if (digits.size() > 1) {
      out += FormatSettings.DecimalSeparator;
      append_ascii(digits.substr(1));
    }
    out += u'E';
    append_ascii(std::to_string(exponent));
  } else if (exponent >= 0) {
    // For 100 the digits are "1" and int_len is 3, so two zeros are added; for 1.5 int_len is 1
    // and the separator follows the "1".
    size_t int_len = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      append_ascii(digits + std::string(int_len - digits.size(), '0'));
    } else {
      append_ascii(digits.substr(0, int_len));
      out += FormatSettings.DecimalSeparator;
      append_ascii(digits.substr(int_len));
    }
  } else {
    out += u'0';
    out += FormatSettings.DecimalSeparator;
    // 0.0001 has exponent -4, so three zeros stand between the separator and the "1".
    append_ascii(std::string(static_cast<size_t>(-exponent - 1), '0') + digits);
  }
  return out;
}

std::u16string FloatToStr(double Value) { return FloatToStr(Value, *DefaultFormatSettings()); }

// The sign comes before the base prefix, so "-$10" is -16. Only leading blanks are skipped; a
// trailing one fails as a bad digit.
bool TryStrToInt64(const std::u16string& S, int64_t& Value) {
  size_t i = 0, n = S.size();
  while (i < n && S[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (S[i] == u'+' || S[i] == u'-')) negative = S[i++] == u'-';
  unsigned base = 10;
  if (i < n && (S[i] == u'$' || S[i] == u'x' || S[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i == n) return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    char16_t c = S[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Tests magnitude * base + digit against limit before computing it, so the product cannot
    // wrap.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Negation is done unsigned, so a magnitude of 2^63 becomes INT64_MIN without signed overflow.
  Value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int64_t StrToInt64(const std::u16string& S) {
  int64_t v = 0;
  if (!TryStrToInt64(S, v)) throw EConvertError(u"'" + S + u"' is not a valid integer value");
  return v;
}
