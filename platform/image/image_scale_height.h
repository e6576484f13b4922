// Scaling an image to a new height with its aspect ratio kept (the imaging
// SDK's ResizeHeightRatio): area averaging when shrinking and linear
// interpolation when enlarging; a 1-bit image stays 1 bit (shrunk through
// grey and the threshold 128, enlarged by sampling). The resolution values
// stay as they are; the caller sets them. Stateless; safe on any thread
// (one thread at a time per image).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// 2 for a height below 1 or a width that would fall below 1 pixel or above
// the pixel cap (65); 3 when an allocation fails. The encoded origin is
// dropped; an 8-bit image with a colour map becomes grey or 24-bit RGB.
GdPictureStatus scale_to_height(Image& image, int32_t height);

}  // namespace vx::image
