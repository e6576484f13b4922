// Resizing and cutting images. Resizing scales the two axes on their own:
// an axis that shrinks is averaged over the area each new pixel covers, an
// axis that grows is interpolated linearly (there is no bicubic filter; the
// imaging SDK's interpolation modes all come here). A 1-bit image stays 1
// bit: shrunk through grey and the threshold 128, enlarged by sampling. An
// 8-bit image with a colour map of colours comes out as 24-bit RGB. The
// resolutions are left as they are; the callers set them. Statuses: 2 for
// a bad size or area, 65 above the caps of image_limits.h, 3 when an
// allocation fails. Stateless; safe on any thread (one thread at a time
// per image).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// The image scaled to width x height pixels (both at least 1), in place;
// the encoded origin is dropped. The same size leaves the image as it is.
GdPictureStatus resize_image(Image& image, int32_t width, int32_t height);

// A new image of the area (same pixel format and resolutions); 2 for an
// empty area or one that is not wholly inside the image.
GdPictureStatus clone_area(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                           std::unique_ptr<Image>& area);

}  // namespace vx::image
