// Clean-up of page images before recognition, and the reading of marks on
// forms: cropping, despeckling, negatives, dilation, line and black-border
// removal, colour swapping (leptonica morphology), and the share of black
// pixels in a box or oval. The imaging SDK's calls of the same names use
// them. Every area is checked against or clipped to the image before a
// pixel is touched. Statuses: 2 for an area or parameter out of range, 62
// for a pixel format the operation does not take, 3 when an allocation
// fails, 1 when leptonica fails. Stateless; safe on any thread (one thread
// at a time per image).
#pragma once

#include <cstdint>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// Cuts the image to the area (pixels); 2 when the area is empty or not
// wholly inside the image.
GdPictureStatus crop_image(Image& image, int32_t left, int32_t top, int32_t width, int32_t height);

// Removes the 8-connected black components of at most `max_pixels` pixels
// of a 1-bit image (62 for another depth).
GdPictureStatus despeckle_bitonal(Image& image, int32_t max_pixels);

// More than half of the pixels of a 1-bit image are black (false for
// another depth).
bool is_negative(const Image& image);

// Inverts every pixel (the colour samples only, an alpha is kept).
GdPictureStatus negate_image(Image& image);

// Dilates the black of a 1-bit image with the 3 x 3 cross (cross) or with
// the square of 2 * kernel + 1 pixels a side (62 for another depth, 2 for
// a kernel below 1).
GdPictureStatus dilate_bitonal_cross(Image& image);
GdPictureStatus dilate_bitonal_square(Image& image, int32_t kernel);

// Removes the horizontal (orientation 1) or vertical (2) lines of a 1-bit
// image: black runs at least a twentieth of the width (height) long, and
// at least 50 pixels, found by an opening and taken out of the image; a
// stroke that crosses a line keeps its pixels outside the line.
GdPictureStatus remove_lines(Image& image, int32_t orientation);

// Cuts away the black regions connected to the edges of a 1-bit image:
// from each side, the rows (columns) at least half covered by such
// regions go. An image without them stays.
GdPictureStatus crop_black_borders(Image& image);

// Every pixel whose red, green and blue each differ from those of `from`
// by at most `threshold` percent of 255 becomes `to` (colours as ARGB, the
// alpha in the high byte). An 8-bit image becomes 24-bit RGB first; 62 for
// a 1-bit image, 2 for a threshold outside 0-100.
GdPictureStatus swap_color(Image& image, uint32_t from, uint32_t to, float threshold);

// One mark read: whether the area is marked, and how sure (0-100).
struct MarkReading {
  bool marked = false;
  int32_t confidence = 0;
};

// Reads one area (pixels; clipped to the image): binarised with one Otsu
// threshold, a band of a tenth of each side left out (the printed frame),
// the share of black pixels inside the rest, or inside its inscribed
// ellipse with `oval`. Marked when the share reaches the threshold 0.35 -
// 0.30 * sensitivity / 100 (sensitivity clamped to 0-100); the confidence
// is the share's distance from the threshold in percent of the largest
// distance possible on that side. An empty area is not marked, confidence
// 0.
MarkReading read_mark(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                      double sensitivity, bool oval);

}  // namespace vx::image
