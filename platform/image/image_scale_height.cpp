// Scaling to a height (see image_scale_height.h).
#include "platform/image/image_scale_height.h"

#include <leptonica/allheaders.h>

#include <cmath>

#include "platform/image/image_limits.h"

namespace vx::image {

// Derives the new width from the height ratio, checks it against the limits, then scales by a
// route that depends on depth and direction. The image is changed only by replace_pixels at the
// end, so an error return leaves it as it was. An image already at the height returns early,
// colour map included.
GdPictureStatus scale_to_height(Image& image, int32_t height) {
  if (height < 1) return kStatusInvalidParameter;
  Pix* source = image.pix();
  if (!source) return kStatusGenericError;
  const int32_t old_height = pixGetHeight(source);
  const int32_t old_width = pixGetWidth(source);
  if (old_height == height) return kStatusOk;
  const double scale = static_cast<double>(height) / old_height;
  // In double, so a huge height cannot overflow before the cap test. 400 x 600 to height 300 gives
  // 200; 1 x 600 to height 1 rounds to 0 and is refused.
  const double width = std::round(old_width * scale);
  if (width < 1) return kStatusInvalidParameter;
  if (width * height > static_cast<double>(image_limits().max_pixels)) return kStatusMaxDocumentSizeReached;
  // Taken from the rounded width, so it can differ from sy: 5 x 10 to height 5 gives width 3, sx
  // 0.6 and sy 0.5.
  const auto sx = static_cast<l_float32>(width / old_width);
  const auto sy = static_cast<l_float32>(scale);
  PixPtr scaled;
  PixelFormat format = image.pixel_format();
  if (pixGetDepth(source) == 1) {
    if (scale < 1) {
      // White becomes 255 and black 0; the threshold turns values below 128 black again. A new
      // pixel one third black averages 170 and ends white.
      PixPtr grey(pixConvert1To8(nullptr, source, 255, 0));
      if (!grey) return kStatusOutOfMemory;
      PixPtr small(pixScaleAreaMap(grey.get(), sx, sy));
      if (!small) return kStatusOutOfMemory;
      scaled.reset(pixThresholdToBinary(small.get(), 128));
    } else {
      scaled.reset(pixScaleBySampling(source, sx, sy));
    }
  } else {
    // No sharpening: the SDK's bicubic filter does not add any.
    scaled.reset(pixScaleGeneral(source, sx, sy, 0.0f, 0));
    // Scaling resolves the colour map, so the format follows the depth of the result.
    if (scaled && pixGetDepth(source) == 8 && pixGetColormap(source))
      format = pixGetDepth(scaled.get()) == 32 ? kFormat24bppRgb : kFormat8bppIndexed;
  }
  if (!scaled) return kStatusOutOfMemory;
  // Leptonica ignores the alpha byte of a 32-bit pix unless it is marked as having 4 samples.
  if (format == kFormat32bppArgb && pixGetDepth(scaled.get()) == 32) pixSetSpp(scaled.get(), 4);
  image.replace_pixels(std::move(scaled), format);
  return kStatusOk;
}

}  // namespace vx::image
