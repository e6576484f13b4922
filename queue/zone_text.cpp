/*
 * Converts a zone rectangle to its four-number text and back; right and bottom are not written,
 * and reading derives them again from position and size.
 */
#include "queue/zone_text.h"

#include <cmath>

#include "foundation/vx_conversion.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

std::string RelRectToStr(const TRelRect& Zone) {
  std::string text;
  for (double value : {Zone.Left, Zone.Top, Zone.Width, Zone.Height}) {
    // 9.2e18 lies just below 2^63, so a value that passes still fits a 64-bit integer once
    // rounded; one bad value replaces the whole text.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return "0,0,0,0";
    if (!text.empty()) text += ',';
    text += std::to_string(vx::round_half_even(value));
  }
  return text;
}

TRelRect StrToRelRect(const std::string& Text) {
  // The added comma ends the last field like the others: "1.5,2,3" gives three fields and then an
  // empty one, read as 0.
  std::string rest = Text + ",";
  double values[4];
  try {
    for (double& value : values) {
      const size_t comma = rest.find(',');
      const std::string field = comma == std::string::npos ? std::string() : rest.substr(0, comma);
      if (comma != std::string::npos) rest.erase(0, comma + 1);
      value = TvxConversion::StrToReal(vx::ansi_to_utf16(field), true, 0);
    }
  } catch (const Exception&) {
    return TRelRect();
  }
  TRelRect zone;
  zone.Left = values[0];
  zone.Top = values[1];
  zone.Width = values[2];
  zone.Height = values[3];
  zone.Right = zone.Left + zone.Width;
  zone.Bottom = zone.Top + zone.Height;
  return zone;
}
