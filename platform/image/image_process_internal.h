// Inside the image layer: the pixel work that binarisation, the mixed
// raster content split, the filters and resizing share.
// Only .cpp files of platform/image include it.
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image::process {

// The luminance of a page as an 8-bit leptonica image without a colour map
// (0.299 R + 0.587 G + 0.114 B rounded, alpha composed over white; a 1-bit
// page gives 0 and 255). A plain grey page is shared, not copied.
GdPictureStatus luminance(const PageState& page, PixPtr& grey);

// The pixels of an 8-bit image with a colour map, without it: a map of
// greys gives those grey values (format left as it is), any other map its
// colours as 32 bits (format becomes kFormat24bppRgb). Null when an
// allocation fails (image_filters.cpp).
PixPtr unmapped_pixels(const Image& image, PixelFormat& format);

// Sauvola's threshold on an 8-bit grey image: 1 bits where the pixel is
// darker than its local threshold. The half window shrinks to what the
// image allows.
GdPictureStatus sauvola(Pix* grey, float factor, int32_t half_window, PixPtr& mask);

}  // namespace vx::image::process
