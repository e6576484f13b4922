/*
 * Builds text from numbers and other arguments, either by a Format string with percent specifiers
 * or by a FormatFloat picture. Fixed-point output goes through one rounding routine that yields
 * integer and fraction digits as separate texts; grouping, signs and separators are added
 * afterwards, so a minus can be judged on the rounded digits. Format keeps a read position and a
 * next-argument index that its lambdas advance. FormatFloat picks a section by the value's sign,
 * parses it into a Picture and fills that in.
 */
#include "platform/sysutils/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"

namespace {

std::u16string ascii(std::string_view s) { return vx::utf8_to_utf16(std::string(s)); }

// Groups the digits of a plain integer text by three.
std::u16string group_thousands(const std::u16string& digits, char16_t separator) {
  if (!separator || digits.size() <= 3) return digits;
  std::u16string out;
  // 1234567 leaves one digit in front and gives 1,234,567; 123456 leaves none, and taking three
  // instead avoids a leading separator.
  size_t first = digits.size() % 3;
  if (first == 0) first = 3;
  out.append(digits, 0, first);
  for (size_t i = first; i < digits.size(); i += 3) {
    out += separator;
    out.append(digits, i, 3);
  }
  return out;
}

// |value| with `decimals` decimals, rounded half away from zero on its exact
// decimal expansion: integer digits and fraction digits.
void fixed_parts(double value, int decimals, std::u16string& int_part, std::u16string& frac_part) {
  char buffer[512];
  // Twenty extra decimals keep snprintf's own rounding away from the digit tested below. With two
  // decimals 0.125 becomes 0.13, while 2.675, stored just under that value, becomes 2.67.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 20, std::fabs(value));
  std::string text(buffer);
  size_t dot = text.find('.');
  // The point is dropped so that a carry can run from the fraction into the integer digits;
  // int_len remembers where it was.
  std::string digits = text.substr(0, dot) + text.substr(dot + 1, static_cast<size_t>(decimals));
  size_t int_len = dot;
  if (text[dot + 1 + static_cast<size_t>(decimals)] >= '5') {
    // For 9.996 at two decimals the kept digits 999 roll over to 000, a 1 goes in front and
    // int_len grows to 2, giving 10 and 00.
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      ++int_len;
    } else {
      ++digits[i - 1];
    }
  }
  int_part = ascii(digits.substr(0, int_len));
  frac_part = ascii(digits.substr(int_len));
}

// Judges the digits after rounding, so that -0.001 at two decimals shows as 0.00 without a minus.
bool all_zero(const std::u16string& a, const std::u16string& b) {
  for (char16_t c : a + b)
    if (c != u'0') return false;
  return true;
}

std::u16string fixed_text(double value, int decimals, char16_t decimal_separator, char16_t thousand_separator) {
  std::u16string int_part, frac_part;
  fixed_parts(value, decimals, int_part, frac_part);
  std::u16string out = std::signbit(value) && !all_zero(int_part, frac_part) ? u"-" : u"";
  out += group_thousands(int_part, thousand_separator);
  if (!frac_part.empty()) out += decimal_separator + frac_part;
  return out;
}

// precision counts significant digits, one of them before the point. The exponent is rewritten to
// a sign and at least three digits: 1234.5 at precision 5 gives 1.2345E+003.
std::u16string scientific_text(double value, int precision, char16_t decimal_separator) {
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, value);
  std::string text(buffer);
  size_t e = text.find('E');
  std::string mantissa = text.substr(0, e);
  int exponent = std::atoi(text.c_str() + e + 1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  std::u16string out = ascii(mantissa) + ascii(exp_text);
  for (char16_t& c : out)
    if (c == u'.') c = decimal_separator;
  return out;
}

// The shortest of fixed and scientific with `precision` significant digits.
std::u16string general_text(double value, int precision, char16_t decimal_separator) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (precision < 1 || precision > 15) precision = 15;
  // Without this, zero would fail the size test below and come out as 0E0.
  if (value == 0) return u"0";
  char buffer[64];
  // The exponent is read back after rounding, so 999.96 at precision 4 gives 1.000e+03 and counts
  // as exponent 3, not 2.
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
  std::string text(buffer);
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // At precision 15, 1234.5 has exponent 3 and stays fixed, while 1E15 has exponent 15 and turns
  // scientific, as does anything below 0.00001.
  if (exponent < precision && std::fabs(value) >= 0.00001) {
    if (exponent >= 0) {
      std::string int_part = digits.substr(0, std::min(digits.size(), static_cast<size_t>(exponent) + 1));
      while (int_part.size() < static_cast<size_t>(exponent) + 1) int_part += '0';
      std::string frac = digits.size() > int_part.size() ? digits.substr(int_part.size()) : "";
      out += int_part;
      if (!frac.empty()) out += "." + frac;
    } else {
      out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  std::u16string result = ascii(out);
  for (char16_t& c : result)
    if (c == u'.') c = decimal_separator;
  return result;
}

// Formats the absolute value and puts the minus before number and currency string together, so a $
// prefix gives -$1,234.50.
std::u16string money_text(double value, int decimals, const TFormatSettings& fs) {
  std::u16string number = fixed_text(std::fabs(value), decimals, fs.DecimalSeparator, fs.ThousandSeparator);
  std::u16string out;
  switch (fs.CurrencyFormat) {
    case 1: out = number + fs.CurrencyString; break;
    case 2: out = fs.CurrencyString + u" " + number; break;
    case 3: out = number + u" " + fs.CurrencyString; break;
    default: out = fs.CurrencyString + number; break;
  }
  std::u16string int_part, frac_part;
  fixed_parts(value, decimals, int_part, frac_part);
  return value < 0 && !all_zero(int_part, frac_part) ? u"-" + out : out;
}

// digits is a minimum: 255 with 4 gives 00FF, and longer values are not cut. The loop runs at
// least once, so zero still gives a digit.
std::u16string hex_text(uint64_t value, int digits) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  do {
    out.insert(out.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value);
  if (digits > 0 && out.size() < static_cast<size_t>(digits)) out.insert(0, static_cast<size_t>(digits) - out.size(), u'0');
  return out;
}

std::u16string int_text(const TFormatArg& a, bool as_unsigned, int precision) {
  std::string digits;
  bool negative = false;
  if (as_unsigned) {
    // A 32-bit argument is narrowed first, so -1 prints as 4294967295 and not as a 64-bit number.
    uint64_t v = a.kind == TFormatArg::Kind::Integer ? static_cast<uint32_t>(a.integer) : static_cast<uint64_t>(a.integer);
    digits = std::to_string(v);
  } else {
    negative = a.integer < 0;
    // Subtracting in unsigned arithmetic also works for the smallest int64_t, whose negation would
    // overflow.
    digits = negative ? std::to_string(0 - static_cast<uint64_t>(a.integer)) : std::to_string(a.integer);
  }
  // Padding counts digits without the sign: -42 at precision 5 gives -00042.
  if (precision > 0 && digits.size() < static_cast<size_t>(precision))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return (negative ? u"-" : u"") + ascii(digits);
}

double real_of(const TFormatArg& a) {
  switch (a.kind) {
    case TFormatArg::Kind::Real: return a.real;
    case TFormatArg::Kind::Currency: return static_cast<double>(a.integer) / 10000.0;
    default: return static_cast<double>(a.integer);
  }
}

}  // namespace

// Copies plain text and expands each specifier in the order index, colon, minus, width, point,
// precision, type letter. i is the next character to read, next the argument to take. A malformed
// specifier or an unfit argument throws, so no partial text is returned.
std::u16string Format(const std::u16string& Fmt, std::span<const TFormatArg> Args, const TFormatSettings& fs) {
  std::u16string out;
  size_t next = 0;
  size_t i = 0;
  const size_t n = Fmt.size();
  auto invalid = [&]() -> EConvertError { return EConvertError(u"Format '" + Fmt + u"' invalid or incompatible with argument"); };
  auto argument = [&](size_t index) -> const TFormatArg& {
    if (index >= Args.size()) throw EConvertError(u"No argument for format '" + Fmt + u"'");
    return Args[index];
  };
  // A number or "*" (the next argument, an integer).
  auto read_number = [&](int& value) -> bool {
    if (i < n && Fmt[i] == u'*') {
      // Arguments for "*" come before the value they shape, so %*.*f takes width, precision and
      // then the number.
      const TFormatArg& a = argument(next++);
      if (a.kind != TFormatArg::Kind::Integer && a.kind != TFormatArg::Kind::Int64) throw invalid();
      value = static_cast<int>(a.integer);
      ++i;
      return true;
    }
    if (i >= n || Fmt[i] < u'0' || Fmt[i] > u'9') return false;
    value = 0;
    while (i < n && Fmt[i] >= u'0' && Fmt[i] <= u'9') value = value * 10 + (Fmt[i++] - u'0');
    return true;
  };
  while (i < n) {
    char16_t c = Fmt[i++];
    if (c != u'%') {
      out += c;
      continue;
    }
    if (i < n && Fmt[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    int index = -1, width = -1, precision = -1;
    bool left = false;
    int number = 0;
    // A leading number is ambiguous until the next character is seen: in %1:5d the 1 is an index
    // and the 5 a width, in %5d the 5 is a width.
    if (read_number(number)) {
      if (i < n && Fmt[i] == u':') {
        index = number;
        ++i;
        if (read_number(number)) width = number;
      } else {
        width = number;
      }
    }
    if (width < 0 && i < n && Fmt[i] == u'-') {
      left = true;
      ++i;
      if (read_number(number)) width = number;
    }
    if (i < n && Fmt[i] == u'.') {
      ++i;
      if (!read_number(precision)) precision = 0;
    }
    if (i >= n) throw invalid();
    char16_t type = Fmt[i++];
    if (type >= u'A' && type <= u'Z') type = static_cast<char16_t>(type + 32);
    // An explicit index also moves the running position, so %1:s %s takes arguments 1 and 2.
    if (index >= 0) next = static_cast<size_t>(index);
    const TFormatArg& a = argument(next++);
    bool is_int = a.kind == TFormatArg::Kind::Integer || a.kind == TFormatArg::Kind::Int64;
    bool is_number = is_int || a.kind == TFormatArg::Kind::Real || a.kind == TFormatArg::Kind::Currency;
    std::u16string text;
    switch (type) {
      case u'd':
      case u'u':
        if (!is_int) throw invalid();
        text = int_text(a, type == u'u', precision);
        break;
      case u'x':
        if (!is_int) throw invalid();
        text = hex_text(a.kind == TFormatArg::Kind::Integer ? static_cast<uint32_t>(a.integer) : static_cast<uint64_t>(a.integer),
                        precision);
        break;
      case u'e':
        if (!is_number) throw invalid();
        text = scientific_text(real_of(a), precision < 0 ? 15 : precision, fs.DecimalSeparator);
        break;
      case u'f':
      case u'n':
        if (!is_number) throw invalid();
        text = fixed_text(real_of(a), precision < 0 ? 2 : std::min(precision, 18), fs.DecimalSeparator,
                          type == u'n' ? fs.ThousandSeparator : char16_t{0});
        break;
      case u'g':
        if (!is_number) throw invalid();
        text = general_text(real_of(a), precision < 0 ? 15 : precision, fs.DecimalSeparator);
        break;
      case u'm':
        if (!is_number) throw invalid();
        text = money_text(real_of(a), precision < 0 ? fs.CurrencyDecimals : std::min(precision, 18), fs);
        break;
      case u's':
        // Any kind of argument is accepted here; the precision then cuts the text, so %.3s of
        // abcdef gives abc.
        switch (a.kind) {
          case TFormatArg::Kind::Text: text = a.text; break;
          case TFormatArg::Kind::Boolean: text = a.integer ? u"True" : u"False"; break;
          case TFormatArg::Kind::Real: text = FloatToStr(a.real, fs); break;
          case TFormatArg::Kind::Currency: text = general_text(real_of(a), 19, fs.DecimalSeparator); break;
          default: text = ascii(std::to_string(a.integer)); break;
        }
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
        break;
      case u'p':
        if (!is_int) throw invalid();
        text = hex_text(static_cast<uint64_t>(a.integer), 16);
        break;
      default:
        throw invalid();
    }
    // Width pads with blanks but does not cut, and a zero or negative width from "*" does nothing.
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
      std::u16string pad(static_cast<size_t>(width) - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

std::u16string Format(const std::u16string& Fmt, std::span<const TFormatArg> Args) {
  return Format(Fmt, Args, *DefaultFormatSettings());
}

namespace {

// The parsed form of one picture section, filled by parse_picture and read by apply_picture.
// Literal text falls into prefix or suffix by whether a digit placeholder has been seen yet.
struct Picture {
  std::u16string prefix, suffix;
  int min_int = 0;       // "0"s before the point (from the first one on)
  // 0.0# gives 1 and 2: one fraction digit is kept, the second drops when it is zero.
  int min_frac = 0, max_frac = 0;
  bool thousands = false;
  bool scientific = false;
  bool exp_plus = false;
  char16_t exp_char = u'E';
  int exp_digits = 0;
  bool has_digits = false;
};

// Splits a picture at ";" outside quotes.
std::vector<std::u16string> sections_of(const std::u16string& picture) {
  // Starts with one empty section, so the first one exists even for an empty picture. Quotes stay
  // in the text because parse_picture has to see them.
  std::vector<std::u16string> out(1);
  char16_t quote = 0;
  for (char16_t c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

Picture parse_picture(const std::u16string& s) {
  Picture p;
  bool in_frac = false, seen_zero = false, after = false;
  size_t i = 0;
  while (i < s.size()) {
    char16_t c = s[i];
    std::u16string& lit = p.has_digits ? p.suffix : p.prefix;
    if (c == u'\'' || c == u'"') {
      size_t end = s.find(c, i + 1);
      if (end == std::u16string::npos) end = s.size();
      // Quoted text does not end the number, unlike a bare literal: in 0'x'0 both zeros are
      // placeholders and x lands after the number.
      lit.append(s, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    bool placeholder = (c == u'0' || c == u'#' || c == u'.' || c == u',') && !after;
    // An E starts an exponent only with a sign behind it and a digit placeholder before it;
    // otherwise it is literal text.
    if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-') && p.has_digits && !after) {
      p.scientific = true;
      p.exp_char = c;
      p.exp_plus = s[i + 1] == u'+';
      i += 2;
      while (i < s.size() && s[i] == u'0') {
        ++p.exp_digits;
        ++i;
      }
      after = true;
      continue;
    }
    if (placeholder) {
      p.has_digits = p.has_digits || c == u'0' || c == u'#';
      if (c == u'.') {
        in_frac = true;
      } else if (c == u',') {
        if (!in_frac) p.thousands = true;
      } else if (in_frac) {
        ++p.max_frac;
        // The last 0 fixes the minimum, so # places before it count too: 0.#0 keeps two digits.
        if (c == u'0') p.min_frac = p.max_frac;
      } else {
        if (c == u'0') seen_zero = true;
        if (seen_zero) ++p.min_int;
      }
      ++i;
      continue;
    }
    if (p.has_digits) after = true;  // literals between placeholders end up after the number
    lit += c;
    ++i;
  }
  return p;
}

std::u16string apply_picture(const Picture& p, double value, bool with_sign, const TFormatSettings& fs) {
  std::u16string number;
  if (p.scientific) {
    double a = std::fabs(value);
    int exponent = a == 0 ? 0 : static_cast<int>(std::floor(std::log10(a)));
    int int_digits = std::max(1, p.min_int);
    // The exponent drops by the extra integer digits: 1234.5 in 00.0E+0 has exponent 2, mantissa
    // 12.345 and text 12.3E+2.
    exponent -= int_digits - 1;
    double mantissa = a == 0 ? 0 : a / std::pow(10.0, exponent);
    std::u16string ip, fp;
    fixed_parts(mantissa, p.max_frac, ip, fp);
    // 9.996 in 0.00E+0 rounds to 10.00, so the exponent goes to 1 and 0.9996 is rounded again to
    // 1.00.
    if (ip.size() > static_cast<size_t>(int_digits)) {  // rounding carried into a new digit
      ++exponent;
      mantissa /= 10;
      fixed_parts(mantissa, p.max_frac, ip, fp);
    }
    while (fp.size() > static_cast<size_t>(p.min_frac) && fp.back() == u'0') fp.pop_back();
    number = ip + (fp.empty() ? u"" : std::u16string(1, fs.DecimalSeparator) + fp);
    std::u16string exp = ascii(std::to_string(std::abs(exponent)));
    if (exp.size() < static_cast<size_t>(p.exp_digits)) exp.insert(0, static_cast<size_t>(p.exp_digits) - exp.size(), u'0');
    number += p.exp_char;
    if (exponent < 0) number += u'-';
    else if (p.exp_plus) number += u'+';
    number += exp;
  } else {
    std::u16string ip, fp;
    fixed_parts(value, p.max_frac, ip, fp);
    while (fp.size() > static_cast<size_t>(p.min_frac) && fp.back() == u'0') fp.pop_back();
    size_t lead = 0;
    while (lead + 1 < ip.size() && ip[lead] == u'0') ++lead;
    ip.erase(0, lead);
    // With no 0 before the point the integer zero disappears, so 0.5 in #.## gives .5.
    if (ip == u"0" && p.min_int == 0) ip.clear();
    // Filling up comes before grouping, so that the added zeros are grouped too: 5 in 0,000 gives
    // 0,005.
    if (ip.size() < static_cast<size_t>(p.min_int)) ip.insert(0, static_cast<size_t>(p.min_int) - ip.size(), u'0');
    if (p.thousands) ip = group_thousands(ip, fs.ThousandSeparator);
    number = ip + (fp.empty() ? u"" : std::u16string(1, fs.DecimalSeparator) + fp);
    if (number.empty()) number = u"0";
    with_sign = with_sign && !all_zero(ip, fp);
  }
  // The minus follows the prefix: -5 in $0.00 gives $-5.00.
  return p.prefix + (with_sign ? u"-" : u"") + number + p.suffix;
}

}  // namespace

std::u16string FormatFloat(const std::u16string& Picture_, double Value, const TFormatSettings& fs) {
  if (Picture_.empty() || std::isnan(Value) || std::isinf(Value)) return FloatToStr(Value, fs);
  std::vector<std::u16string> sections = sections_of(Picture_);
  const std::u16string* section = &sections[0];
  bool sign = Value < 0;
  // A negative section does its own marking, so the minus is dropped: -5 in 0;(0) gives (5). An
  // empty section falls back to the first one, sign included.
  if (Value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = &sections[1];
    sign = false;
  } else if (Value == 0 && sections.size() > 2 && !sections[2].empty()) {
    section = &sections[2];
  }
  Picture p = parse_picture(*section);
  // A section of literals alone hides the value: 0 in 0;;'none' gives none.
  if (!p.has_digits) return p.prefix + p.suffix;
  return apply_picture(p, sign ? Value : std::fabs(Value), sign, fs);
}

std::u16string FormatFloat(const std::u16string& Picture_, double Value) {
  return FormatFloat(Picture_, Value, *DefaultFormatSettings());
}

// Going through uint32_t keeps -1 at FFFFFFFF instead of widening it to sixteen digits.
std::u16string IntToHex(int32_t Value, int32_t Digits) { return hex_text(static_cast<uint32_t>(Value), Digits); }
std::u16string IntToHex(int64_t Value, int32_t Digits) { return hex_text(static_cast<uint64_t>(Value), Digits); }
