// Drawing on images: a line of text in a TrueType font (found through
// fontconfig, drawn with FreeType) turned about its box's top-left corner,
// and one image drawn scaled onto another. Both change the target's pixels
// (its encoded origin is dropped). Statuses: 2 for a bad argument, 14 when
// no font of the family (or a fallback fontconfig offers) is installed, 3
// when an allocation fails. Stateless; safe on any thread (one thread at a
// time per image).
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

struct TextDrawing {
  std::u16string text;
  std::u16string family;
  double size = 12;  // the em size in pixels
  bool bold = false;
  // Degrees, clockwise as seen on the image, about (left, top): the
  // top-left corner of the text's box (ascender to descender high).
  double angle = 0;
  int32_t left = 0;
  int32_t top = 0;
  // ARGB (alpha in the high byte), blended by its alpha; on a 1-bit image
  // the text is black or white by the colour's luminance.
  uint32_t argb = 0xFF000000;
  bool antialias = true;
};

// The advance width of the text in pixels.
GdPictureStatus text_width(const std::u16string& text, const std::u16string& family, double size, bool bold,
                           double& width);
GdPictureStatus draw_text(Image& image, const TextDrawing& drawing);

// Draws `source` scaled to width x height pixels with its top-left corner
// at (left, top) of `target` (clipped to it), converted to the target's
// depth (1 bit by half grey).
GdPictureStatus draw_image(const Image& source, Image& target, int32_t left, int32_t top, int32_t width,
                           int32_t height);

}  // namespace vx::image
