// The pixels of an area of an image as 8-bit luminance values, one byte a
// pixel, for the zone measurements of the imaging layer. Stateless; safe on
// any thread (one thread at a time per image).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// The luminance (0.299 R + 0.587 G + 0.114 B rounded, alpha composed over
// white; a 1-bit image gives 0 and 255) of each pixel of the area, row by
// row from its top left. `bytes` gets width x height values: none and
// status 0 for an empty area (a width or height of 0) that starts inside
// the image or on its right or bottom edge; status 2 and nothing for a
// negative size or an area not wholly inside the image.
GdPictureStatus luminance_area(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                               std::vector<uint8_t>& bytes);

}  // namespace vx::image
