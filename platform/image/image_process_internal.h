// Inside the image layer: the pixel work that binarisation, the mixed
// raster content split and the conversion to grey share.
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

// Sauvola's threshold on an 8-bit grey image: 1 bits where the pixel is
// darker than its local threshold. The half window shrinks to what the
// image allows.
GdPictureStatus sauvola(Pix* grey, float factor, int32_t half_window, PixPtr& mask);

}  // namespace vx::image::process
