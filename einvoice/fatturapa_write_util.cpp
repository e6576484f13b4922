/*
 * Turns model values into the text and elements of a FatturaPA invoice. Number formatting and the
 * blank test are left to the cii helpers, while dates, VAT numbers and Causale texts are handled
 * here. Elements are appended last, so the caller's order of calls becomes the order in the XML.
 */
#include "einvoice/fatturapa_write_util.h"

#include <cstdio>

#include "einvoice/cii_write_util.h"
#include "foundation/vx_strings.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format_settings.h"

namespace vx::fatturapa {
namespace {

constexpr size_t kCausaleLength = 200;

}  // namespace

std::u16string fixed(double value, int decimals) { return cii::fixed_number(value, decimals); }

std::u16string date_text(TDateTime date, bool long_form) {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(date, year, month, day);
  char buffer[32];
  int length = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", static_cast<unsigned>(year),
                             static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (long_form) {
    DecodeTime(date, hour, minute, second, msec);
    // Continues at the offset the date left, 10 for a four-digit year; 2017-01-10T16:46:12 has 19
    // characters, well within the buffer. Milliseconds are dropped.
    length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), "T%02u:%02u:%02u",
                            static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second));
  }
  return std::u16string(buffer, buffer + length);
}

std::u16string regional_date(TDateTime date) { return DateToStr(date, *DefaultFormatSettings()); }

void split_vat_number(const std::u16string& text, std::u16string& country, std::u16string& code) {
  country.clear();
  code.clear();
  if (!TvxStrings::SplitBeforeFirstNumber(text, country, code)) return;
  if (country.size() > 2) {
    // Must run before the resize, which discards the surplus letters: DEX and 123 become DE and
    // X123.
    code = country.substr(2) + code;
    country.resize(2);
  }
}

std::vector<std::u16string> causale_parts(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::u16string_view rest(text);
  while (rest.size() > kCausaleLength) {
    // The window is one longer than a part, so a blank at index 200 still allows a full 200
    // characters. A blank at index 0 is not used, as it would give an empty part.
    size_t cut = rest.substr(0, kCausaleLength + 1).rfind(u' ');
    if (cut == std::u16string_view::npos || cut == 0) {
      cut = kCausaleLength;
      // never between the two halves of a surrogate pair
      if (rest[cut - 1] >= 0xD800 && rest[cut - 1] <= 0xDBFF) --cut;
      parts.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
    } else {
      parts.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut + 1);
    }
  }
  // Nothing is left when the dropped blank was the last character, for example 200 letters and a
  // blank.
  if (!rest.empty()) parts.emplace_back(rest);
  return parts;
}

XmlElement append_text_element(XmlElement parent, std::u16string_view name, std::u16string_view text) {
  XmlElement child = parent.append_child(name);
  child.set_text(text);
  return child;
}

void append_if_filled(XmlElement parent, std::u16string_view name, const std::u16string& text) {
  if (cii::filled(text)) append_text_element(parent, name, text);
}

}  // namespace vx::fatturapa
