// Binarisation: an image above 1 bit becomes 1 bit (kFormat1bppIndexed, 1 =
// black) in place, its resolution kept and its encoded origin dropped; a
// 1-bit image is left as it is (status 0). Every method works on the
// luminance (0.299 R + 0.587 G + 0.114 B, alpha composed over white) and
// differs only in how it chooses the threshold. The imaging SDK's
// ConvertTo1Bpp* calls and the mixed raster content of the PDF writer use
// them. Statuses: 2 for a parameter out of range, 3 when an allocation
// fails, 1 when leptonica fails. Stateless; safe on any thread (one thread
// at a time per image).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// One threshold for the whole image, Otsu's choice from the histogram (a
// single grey value: black below 128).
GdPictureStatus binarize_otsu(Image& image);
// Black below the threshold (0-256).
GdPictureStatus binarize_fixed(Image& image, int32_t threshold);
// Bradley and Roth's adaptive threshold on an integral image: a pixel is
// black when it is darker than the mean of the square window around it
// (one eighth of the image width, odd, at least 3, clipped at the edges)
// times (1 - percent / 100); percent 0-100.
GdPictureStatus binarize_bradley(Image& image, int32_t percent);
// Sauvola's local threshold (leptonica) with the factor (0 or above) and a
// half window of `half_window` pixels (smaller on images too small for it).
GdPictureStatus binarize_sauvola(Image& image, float factor, int32_t half_window);
// Otsu's threshold per tile (leptonica's adaptive Otsu), tiles of half the
// width and half the height, at least 16 pixels.
GdPictureStatus binarize_adaptive_otsu(Image& image);

// The half window the SDK's Sauvola call and the mixed raster content use.
constexpr int32_t kSauvolaHalfWindow = 15;

}  // namespace vx::image
