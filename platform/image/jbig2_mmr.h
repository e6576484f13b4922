// Inside the image layer: our decoder of MMR data (two-dimensional fax
// coding, as in Group 4) for the generic regions of JBIG2 files. The first
// reference row is white; an end-of-facsimile-block code ends the data
// early and leaves the rows below white. Bounded by the data and the
// bitmap: every code read moves on in the data, every row ends at the
// width. Stateless; safe on any thread.
#pragma once

#include <string_view>

#include "platform/image/image_status.h"
#include "platform/image/jbig2_generic.h"

namespace vx::image::jbig2 {

// Decodes into a bitmap reset to the region's size (1 = black). 1 for data
// that is damaged or ends before the last row.
GdPictureStatus decode_mmr(std::string_view data, Bitmap& bitmap);

}  // namespace vx::image::jbig2
