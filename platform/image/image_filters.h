// Filters and pixel-depth conversions of the image layer, in place. The
// filters work on 8-bit grey and on colour; a 1-bit image becomes 8-bit grey
// first (so that softened text gets grey edges) and an 8-bit image with a
// colour map of colours becomes 24-bit RGB; an alpha channel is kept. The
// depth conversions drop alpha. Every change drops the encoded origin; the
// resolutions stay. Statuses: 2 for a parameter out of range, 3 when an
// allocation fails, 1 when leptonica fails. Stateless; safe on any thread
// (one thread at a time per image).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// The 3 x 3 mean of each pixel's neighbourhood (fewer pixels at the edges).
GdPictureStatus smooth_image(Image& image);
// The 3 x 3 mean blended with the image: percent (0-100) of the mean and
// the rest of the pixel itself.
GdPictureStatus soften_image(Image& image, int32_t percent);
// Unsharp masking: half width 1, fraction 0.7.
GdPictureStatus sharpen_image(Image& image);
// The luminance (0.299 R + 0.587 G + 0.114 B, alpha composed over white) as
// 8-bit grey.
GdPictureStatus grayscale_image(Image& image);

// 8 bits through a colour map of at most `colours` (8-256) entries: octree
// quantisation of colour; a 1-bit image becomes 8-bit grey, an 8-bit image
// stays as it is.
GdPictureStatus quantize_to_8bit(Image& image, int32_t colours);
// RGB with five bits a channel: each channel's low three bits cleared
// (kFormat16bppRgb555).
GdPictureStatus convert_to_rgb555(Image& image);
// Plain RGB: kFormat24bppRgb or kFormat32bppRgb (2 for another format).
GdPictureStatus convert_to_rgb(Image& image, PixelFormat format);

}  // namespace vx::image
