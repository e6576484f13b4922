#include "einvoice/cii_write_util.h"

#include <cmath>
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

}  // namespace

std::u16string fixed_number(double value, int decimals) {
  return FormatFloat(decimals == 4 ? u"0.0000" : u"0.00", value, writer_settings());
}

std::u16string general_number(double value) {
  std::u16string text = FloatToStr(value, writer_settings());
  const double magnitude = std::fabs(value);
  if (magnitude >= 0.00001 && magnitude < 0.0001 && text.find(u'E') != std::u16string::npos)
    return exponent_to_fixed(text);
  return text;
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
