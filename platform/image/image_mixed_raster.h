// Mixed raster content: an image split into three layers that a PDF page
// shows together at a fraction of the bytes of the image itself. The mask
// holds the text and line pixels (Sauvola's threshold on the luminance) at
// full resolution; the background, at a third of the resolution, holds
// the page without them (pixels under the mask, and one pixel around it,
// filled from their surroundings); the foreground, at a sixth of the
// resolution, holds the colour of the masked pixels (filled likewise where
// no pixel is masked) and is shown through the mask. A grey image gives
// grey layers, any other image RGB layers (alpha composed over white).
// Stateless; safe on any thread (one thread at a time per image).
#pragma once

#include <memory>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

struct MixedRasterLayers {
  std::unique_ptr<Image> mask;        // 1 bit, 1 = shown through (text), the image's size
  std::unique_ptr<Image> background;  // 8-bit grey or 24-bit RGB
  std::unique_ptr<Image> foreground;  // 8-bit grey or 24-bit RGB
};

// Block sizes of the two colour layers, in pixels of the image.
constexpr int32_t kBackgroundBlock = 3;
constexpr int32_t kForegroundBlock = 6;

// 62 for an image of 1 bit (it needs no split), 3 when an allocation fails.
GdPictureStatus split_mixed_raster(const Image& image, MixedRasterLayers& layers);

}  // namespace vx::image
