// Turning images: quarter turns by the GDI+ rotation codes and the
// deskewing of scanned text. Both work in place on every pixel format, drop
// the encoded origin when the pixels change and keep it when they do not.
// Statuses: 2 for an unknown code, 3 when an allocation fails, 1 when
// leptonica fails. Stateless; safe on any thread (one thread at a time per
// image).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// 0 leaves the image, 1 turns it 90 degrees clockwise, 2 180 degrees, 3 270
// degrees clockwise (the GDI+ codes without a flip); 1 and 3 swap the
// resolutions.
GdPictureStatus rotate_image(Image& image, int32_t code);

// Finds the skew of the text lines (leptonica's search on the image made
// 1 bit) and turns the image back by it, the corners filled with white.
// An angle below a tenth of a degree, or one found with too little
// confidence, leaves the image as it is; `angle` gets the degrees found
// (0 when nothing was turned).
GdPictureStatus deskew_image(Image& image, double& angle);

}  // namespace vx::image
