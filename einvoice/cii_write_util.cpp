#include "einvoice/cii_write_util.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "einvoice/xml_document_helper.h"
#include "foundation/vx_strings.h"
#include "platform/sysutils/format.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/trim.h"

namespace vx::cii {
namespace {

const TFormatSettings& writer_settings() {
  static const TFormatSettings settings = TFormatSettings::Invariant();
  return settings;
}

// "d.dddE-5" (or "dE-5") as fixed notation: "0.0000dddd".
std::u16string exponent_to_fixed(const std::u16string& text) {
  const size_t e = text.find(u'E');
  std::u16string mantissa = text.substr(0, e);
  const int exponent = std::stoi(std::string(text.begin() + static_cast<std::ptrdiff_t>(e) + 1, text.end()));
  std::u16string sign;
  if (!mantissa.empty() && mantissa[0] == u'-') {
    sign = u"-";
    mantissa.erase(0, 1);
  }
  std::u16string digits;
  for (char16_t c : mantissa)
    if (c != u'.') digits += c;
  return sign + u"0." + std::u16string(static_cast<size_t>(-exponent - 1), u'0') + digits;
}

// number / 10^places as decimal text: the integer digits, and with places
// the point and that many fraction digits.
std::u16string decimal_text(uint64_t number, int places, bool minus) {
  char16_t buffer[32];
  char16_t* const end = buffer + sizeof buffer / sizeof buffer[0];
  char16_t* p = end;
  for (int i = 0; i < places; ++i, number /= 10) *--p = static_cast<char16_t>(u'0' + number % 10);
  if (places > 0) *--p = u'.';
  do {
    *--p = static_cast<char16_t>(u'0' + number % 10);
    number /= 10;
  } while (number != 0);
  if (minus) *--p = u'-';
  return std::u16string(p, end);
}

// |value| * 10^decimals rounded half away from zero on the exact binary
// value, as FormatFloat rounds: it rounds on twenty more digits, which can
// only differ when the scaled value lies within 0.5e-20 of a half. With
// |value| = mantissa * 2^-shift that distance is a multiple of
// 2^(decimals - shift), so up to a shift of decimals + 67 it cannot. False
// for NaN, infinities, magnitudes from 2^48 up (from 2^38 up with 7
// decimals: the scaled value stays below 2^62) and the tiniest magnitudes.
bool exact_scaled(double value, int decimals, uint64_t& scaled) {
  if (!std::isfinite(value)) return false;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1) * 2^exponent
  if (fraction == 0) {
    scaled = 0;
    return true;
  }
  if (exponent > (decimals > 4 ? 38 : 48)) return false;
  // |value| = mantissa * 2^-shift, mantissa below 2^53.
  const int shift = 53 - exponent;
  if (shift - decimals > 67) return false;
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  uint64_t power = 1;
  for (int i = 0; i < decimals; ++i) power *= 10;
  const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * power;
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  const unsigned __int128 rest = product & ((half << 1) - 1);
  scaled = static_cast<uint64_t>(product >> shift) + (rest >= half ? 1 : 0);
  return true;
}

// The general form of a value that is the nearest double of a decimal of
// at most 15 digits with up to 4 places (the rates, quantities and amounts
// of an invoice): rounded to 15 significant digits, such a value gives back
// that decimal, so its digits are written as they are. False for any other
// value.
bool short_decimal(double value, std::u16string& text) {
  static constexpr double kPowers[] = {1, 10, 100, 1000, 10000};
  if (value == 0 || !std::isfinite(value)) return false;
  for (int places = 0; places < 5; ++places) {
    const double scaled = std::fabs(value) * kPowers[places];
    if (scaled >= 1e15) return false;
    const double digits = std::nearbyint(scaled);
    if (digits == 0 || digits / kPowers[places] != std::fabs(value)) continue;
    text = decimal_text(static_cast<uint64_t>(digits), places, value < 0);
    return true;
  }
  return false;
}

}  // namespace

std::u16string fixed_number(double value, int decimals) {
  // The amounts of an invoice take the exact way below; what it cannot
  // hold (huge and tiny magnitudes, NaN, infinities) goes through the
  // picture.
  const int places = decimals == 4 || decimals == 7 ? decimals : 2;
  uint64_t scaled = 0;
  if (!exact_scaled(value, places, scaled))
    return FormatFloat(places == 7 ? u"0.0000000" : places == 4 ? u"0.0000" : u"0.00", value, writer_settings());
  return decimal_text(scaled, places, value < 0 && scaled != 0);
}

std::u16string general_number(double value) {
  std::u16string text;
  if (short_decimal(value, text)) return text;
  text = FloatToStr(value, writer_settings());
  const double magnitude = std::fabs(value);
  if (magnitude >= 0.00001 && magnitude < 0.0001 && text.find(u'E') != std::u16string::npos)
    return exponent_to_fixed(text);
  return text;
}

void add_skeleton_end(TStringList& lines) {
  lines.Add(u"  </rsm:ExchangedDocumentContext>");
  lines.Add(u"  <rsm:ExchangedDocument>");
  lines.Add(u"  </rsm:ExchangedDocument>");
  lines.Add(u"  <rsm:SupplyChainTradeTransaction>");
  lines.Add(u"  </rsm:SupplyChainTradeTransaction>");
  lines.Add(u"</rsm:CrossIndustryInvoice>");
}

std::u16string date_digits(TDateTime date) {
  uint16_t year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04u%02u%02u", static_cast<unsigned>(year), static_cast<unsigned>(month),
                static_cast<unsigned>(day));
  return std::u16string(buffer, buffer + 8);
}

bool filled(const std::u16string& text) { return !trim_view(text).empty(); }

bool equals(const std::u16string& a, const std::u16string& b) { return TvxStrings::EqualsW(a, b, true, true); }

XmlElement reuse(const std::u16string& path, XmlElement start) {
  return TXMLDocumentHelper::AddNode(path, start, true, true);
}

XmlElement create_new(const std::u16string& path, XmlElement start, bool use_last) {
  return TXMLDocumentHelper::AddNodes(path, start, 1, use_last);
}

XmlElement create_pair(const std::u16string& path, XmlElement start, bool use_last) {
  return TXMLDocumentHelper::AddNodes(path, start, 2, use_last);
}

XmlElement append_text(XmlElement parent, std::u16string_view name, std::u16string_view text) {
  if (!parent) return {};
  XmlElement child = parent.append_child(name);
  child.set_text(text);
  return child;
}

XmlElement with_attribute(XmlElement element, std::u16string_view name, std::u16string_view value) {
  if (element) element.set_attribute(name, value);
  return element;
}

}  // namespace vx::cii
