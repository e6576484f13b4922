// Edge enhancement of a page image before it is made 1 bit: leptonica's
// unsharp masking with a half width of 1 pixel and a fraction of 0.5, so
// that thin strokes keep their edges through the threshold. The imaging
// SDK's FxEdgeEnhance uses it. Stateless; safe on any thread (one thread at
// a time per image).
#pragma once

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// Sharpens an 8-, 16-, 24- or 32-bit image in place (an alpha channel is
// kept; an 8-bit image with a colour map of colours becomes 24-bit RGB).
// 62 for a 1-bit image, 1 when leptonica fails; the encoded origin is
// dropped.
GdPictureStatus edge_enhance(Image& image);

}  // namespace vx::image
