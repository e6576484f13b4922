// TvxImaging: colours, units, compression codes and the SDK's availability
// and garbage collection (see vx_imaging.h).
#include <cstdio>
#include <string>

#include "foundation/vx_math.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_document_utilities.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/math_error.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace {

// Round half to even into 32 bits, wrapping as the run time's assignment
// of a 64-bit result to an Integer does.
int32_t rounded_to_int32(double value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(vx::round_half_even(value))));
}

// Characters `from` (1-based) to from + count - 1 of `text`, shorter or
// empty past its end.
std::u16string part(const std::u16string& text, size_t from, size_t count) {
  return from - 1 < text.size() ? text.substr(from - 1, count) : std::u16string();
}

}  // namespace

TColor TvxImaging::WebColorToDelphiColor(const std::u16string& WebColor) {
  const std::u16string digits = part(WebColor, 5, 2) + part(WebColor, 3, 2) + part(WebColor, 1, 2);
  if (digits.empty()) return 0;
  uint32_t value = 0;
  for (char16_t c : digits) {
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else
      return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return static_cast<TColor>(value);
}

std::u16string TvxImaging::DelphiColorToWebColor(TColor Color) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<uint32_t>(Color));
  const std::u16string hex = vx::utf8_to_utf16(text);
  return part(hex, 5, 2) + part(hex, 3, 2) + part(hex, 1, 2);
}

std::u16string TvxImaging::GetWebColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", Red, Green, Blue);
  return vx::utf8_to_utf16(text);
}

TColor TvxImaging::GetDelphiColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  return static_cast<TColor>(Red | (Green << 8) | (Blue << 16));
}

int32_t TvxImaging::TwipsToPixel(int32_t Resolution, int32_t Twips) {
  return rounded_to_int32(Resolution * (Twips / 1440.0));
}

int32_t TvxImaging::PixelToTwips(int32_t Resolution, int32_t Pixel) {
  if (Resolution == 0) throw EZeroDivide("Floating point division by zero");
  return rounded_to_int32(static_cast<double>(Pixel) / Resolution * 1440);
}

int32_t TvxImaging::PointsToTwips(int32_t Points) { return static_cast<int32_t>(static_cast<uint32_t>(Points) * 20u); }

int32_t TvxImaging::PointsToPixel(int32_t Resolution, int32_t Points) {
  return TwipsToPixel(Resolution, PointsToTwips(Points));
}

int32_t TvxImaging::MmToTwips(double Mm) { return TvxMath::MmToTwips(Mm); }

double TvxImaging::TwipsToMm(int32_t Twips) { return TvxMath::TwipsToMm(static_cast<uint32_t>(Twips)); }

int32_t TvxImaging::GetTiffCompressionFromBitDepth(int32_t BitDepth) { return BitDepth == 1 ? 4 : 5; }

int32_t TvxImaging::GetJPEG2000CompressionFromPercent(int32_t Quality) {
  const int32_t quality = Quality >= 100 ? 100 : Quality <= 1 ? 1 : Quality;
  return rounded_to_int32((100 - quality) / 100.0 * 512 + 1);
}

// These two objects are freed without Dispose, as the SDK's call pattern
// has it for them.
bool TvxImaging::IsGdPictureAvailable() {
  try {
    vx::imaging::install_sdk_hooks();
    vx::imaging_sdk::GdPictureImaging imaging;
    return true;
  } catch (const std::exception&) {
    return false;  // the availability test answers with the result alone
  }
}

bool TvxImaging::ForceGarbageCollection() {
  vx::imaging::install_sdk_hooks();
  vx::imaging_sdk::GdPictureDocumentUtilities utilities;
  utilities.ForceGarbageCollection();
  return true;
}
