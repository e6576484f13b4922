// Inside the image layer: the bitmaps of the JBIG2 codec and its generic
// region coding with templates and arithmetic coding, both directions: the
// four templates (16, 13, 10 and 10 pixels) with their adaptive pixels,
// and typical prediction, which codes a row equal to the one above with a
// single decision. Used by jbig2_encode.cpp and jbig2_decode.cpp. One
// thread at a time per bitmap and coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/image_status.h"
#include "platform/image/jbig2_arith.h"

namespace vx::image::jbig2 {

// A bilevel bitmap, 1 = black, in leptonica's layout: rows of 32-bit words,
// the leftmost pixel in a word's highest bit, the bits past the width 0.
struct Bitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t words_per_row = 0;
  std::vector<uint32_t> words;

  // A white bitmap; the caller has checked the size against the caps
  // (std::bad_alloc when the memory is not there).
  void reset(uint32_t w, uint32_t h);
  uint32_t* row(uint32_t y) { return words.data() + y * words_per_row; }
  const uint32_t* row(uint32_t y) const { return words.data() + y * words_per_row; }
  // 0 outside the bitmap.
  int pixel(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return static_cast<int>((row(static_cast<uint32_t>(y))[x >> 5] >> (31 - (x & 31))) & 1);
  }
};

// How a generic region is coded with arithmetic coding.
struct GenericCoding {
  int32_t gb_template = 0;  // 0 to 3
  bool typical_prediction = false;
  // The adaptive pixels relative to the pixel coded: four for template 0,
  // one for the others (the rest unused).
  int8_t at_x[4] = {3, -3, 2, -2};
  int8_t at_y[4] = {-1, -1, -2, -2};

  // The template's own places of its adaptive pixels.
  static GenericCoding nominal(int32_t gb_template, bool typical_prediction);
  int32_t at_count() const { return gb_template == 0 ? 4 : 1; }
};

// True when every adaptive pixel lies in the rows above, or to the left in
// the same row, within -128..127 across and -128..0 down.
bool valid_adaptive_pixels(const GenericCoding& coding);

// Codes every pixel of the bitmap (the caller flushes the encoder).
void encode_generic(const Bitmap& bitmap, const GenericCoding& coding, ArithEncoder& encoder);
// Decodes into a bitmap reset to the region's size: 2 for adaptive pixels
// that are not valid.
GdPictureStatus decode_generic(ArithDecoder& decoder, const GenericCoding& coding, Bitmap& bitmap);

}  // namespace vx::image::jbig2
