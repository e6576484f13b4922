// GdPictureImaging: text and images drawn on images (see
// gd_picture_imaging.h), on platform/image/image_draw.h.
#include <algorithm>

#include "platform/image/image_draw.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"

namespace vx::imaging_sdk {

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;

// Draws text or another image onto an image in place, and measures text. Font sizes pass through
// font_pixels, which uses the unit kept in font_unit_ and the image's own resolution, so
// GetTextWidth and DrawRotatedText agree on the size for the same image. After drawing, the
// target's bytes are counted again in the registry, and the outcome is stored with set.
constexpr int32_t kFontUnitPoint = 3;
// Tested as a bit, so a style of 3 is bold too and the other bits are ignored.
constexpr int32_t kFontStyleBold = 1;

// A font size in the unit to pixels of the image.
double font_pixels(int32_t unit, const Image& image, float size) {
  // Points are 1/72 inch, so 12 points at a vertical resolution of 300 make 12 * 300 / 72 = 50
  // pixels.
  return unit == kFontUnitPoint ? static_cast<double>(size) * image.yres() / 72 : static_cast<double>(size);
}

}  // namespace

GdPictureStatus GdPictureImaging::FontSetUnit(int32_t FontUnit) {
  // A refused unit leaves the current font_unit_ in force.
  if (FontUnit != kFontUnitPoint) return set(vx::image::kStatusInvalidParameter);
  font_unit_ = FontUnit;
  return set(vx::image::kStatusOk);
}

uint32_t GdPictureImaging::ARGBI(int32_t Alpha, int32_t Red, int32_t Green, int32_t Blue) {
  // Clamping keeps a part from spilling into its neighbour's bits: ARGBI(300, -5, 16, 32) gives
  // 0xFF001020.
  const auto part = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
  set(vx::image::kStatusOk);
  return (part(Alpha) << 24) | (part(Red) << 16) | (part(Green) << 8) | part(Blue);
}

float GdPictureImaging::GetTextWidth(int32_t ImageID, const std::u16string& Text, const std::u16string& FontName,
                                     float FontSize, int32_t FontStyle) {
  // Measuring needs only the resolution, so find_image is enough and deferred pixels stay
  // undecoded.
  const auto image = find_image(ImageID, status_);
  if (!image) return 0;
  double width = 0;
  set(vx::image::text_width(Text, FontName, font_pixels(font_unit_, *image, FontSize),
                            (FontStyle & kFontStyleBold) != 0, width));
  return static_cast<float>(width);
}

GdPictureStatus GdPictureImaging::DrawRotatedText(int32_t ImageID, float Angle, const std::u16string& Text,
                                                  int32_t DstLeft, int32_t DstTop, float FontSize, int32_t FontStyle,
                                                  uint32_t TextColor, const std::u16string& FontName, bool AntiAlias) {
  const auto image = find_pixels(ImageID, status_);
  if (!image) return status_;
  vx::image::TextDrawing drawing;
  drawing.text = Text;
  drawing.family = FontName;
  drawing.size = font_pixels(font_unit_, *image, FontSize);
  drawing.bold = (FontStyle & kFontStyleBold) != 0;
  drawing.angle = Angle;
  drawing.left = DstLeft;
  drawing.top = DstTop;
  drawing.argb = TextColor;
  drawing.antialias = AntiAlias;
  const GdPictureStatus status = vx::image::draw_text(*image, drawing);
  // Runs whatever draw_text returned, which is why the status is held in a local until afterwards.
  ImageRegistry::instance().update_size(ImageID);
  return set(status);
}

GdPictureStatus GdPictureImaging::DrawGdPictureImage(int32_t SrcImage, int32_t DstImage, int32_t DstLeft,
                                                     int32_t DstTop, int32_t DstWidth, int32_t DstHeight,
                                                     int32_t InterpolationMode) {
  // Checked before either lookup, so a bad mode is reported ahead of an unknown id. The mode is
  // not passed to draw_image.
  if (InterpolationMode < 0 || InterpolationMode > 7) return set(vx::image::kStatusInvalidParameter);
  const auto source = find_pixels(SrcImage, status_);
  if (!source) return status_;
  const auto target = find_pixels(DstImage, status_);
  if (!target) return status_;
  // Compares the image objects, so drawing an image onto itself is refused and draw_image does not
  // read pixels it is overwriting.
  if (source == target) return set(vx::image::kStatusInvalidParameter);
  const GdPictureStatus status = vx::image::draw_image(*source, *target, DstLeft, DstTop, DstWidth, DstHeight);
  ImageRegistry::instance().update_size(DstImage);
  return set(status);
}

}  // namespace vx::imaging_sdk
