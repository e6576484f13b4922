// Edge enhancement (see image_edge_enhance.h).
#include "platform/image/image_edge_enhance.h"

#include <leptonica/allheaders.h>

namespace vx::image {

namespace {

constexpr l_int32 kEdgeHalfWidth = 1;
constexpr l_float32 kEdgeFraction = 0.5f;

}  // namespace

GdPictureStatus edge_enhance(Image& image) {
  if (image.bit_depth() == 1) return kStatusUnsupportedPixelFormat;
  Pix* source = image.pix();
  if (!source) return kStatusGenericError;
  const int32_t source_depth = pixGetDepth(source);
  PixPtr sharpened(pixUnsharpMasking(source, kEdgeHalfWidth, kEdgeFraction));
  if (!sharpened) return kStatusGenericError;
  PixelFormat format = image.pixel_format();
  if (pixGetDepth(sharpened.get()) == 32 && source_depth == 32) {
    // The masking works on the three colour samples; the alpha comes back
    // from the source.
    if (format == kFormat32bppArgb) {
      pixSetSpp(sharpened.get(), 4);
      if (pixCopyRGBComponent(sharpened.get(), source, L_ALPHA_CHANNEL) != 0) return kStatusGenericError;
    }
  } else if (pixGetDepth(sharpened.get()) == 32) {
    format = kFormat24bppRgb;  // a colour map of colours was removed
  } else if (pixGetDepth(sharpened.get()) != 8) {
    return kStatusGenericError;
  }
  image.replace_pixels(std::move(sharpened), format);
  return kStatusOk;
}

}  // namespace vx::image
