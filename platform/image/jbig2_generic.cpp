// Generic region coding of the JBIG2 codec (see jbig2_generic.h). Each row
// is unpacked to one byte a pixel with white margins, so that the context
// of a pixel comes from three shift windows (row y, y - 1, y - 2) and the
// adaptive pixels that leave their template's place are read on their own.
// The context number puts row y's pixels in the low bits (nearest first),
// then row y - 1's (rightmost first) and row y - 2's; an adaptive pixel at
// its own place is simply part of its window.
#include "platform/image/jbig2_generic.h"

#include <algorithm>
#include <cstring>

namespace vx::image::jbig2 {

namespace {

struct TemplateShape {
  int row0_pixels;  // x - n .. x - 1 of row y
  int row1_pixels;  // the window of row y - 1, ending at x + row1_right
  int row2_pixels;  // the window of row y - 2, ending at x + row2_right
  int row1_right;
  int row2_right;
  int context_bits;
  uint32_t typical_context;  // the context that codes a row's typical flag
  int at_bit[4];             // the context bit of each adaptive pixel
};

constexpr TemplateShape kShapes[4] = {
    {4, 7, 5, 3, 2, 16, 0x9B25, {4, 10, 11, 15}},
    {3, 6, 4, 3, 2, 13, 0x0795, {3, 0, 0, 0}},
    {2, 5, 3, 2, 1, 10, 0x00E5, {2, 0, 0, 0}},
    {4, 6, 0, 2, 0, 10, 0x0195, {4, 0, 0, 0}},
};

// White bytes on each side of an unpacked row: adaptive pixels reach 128
// pixels to the left and 127 to the right.
constexpr int64_t kMargin = 128;

// Each byte of a row as its eight pixels, one byte each.
struct UnpackTable {
  uint8_t pixels[256][8];
  UnpackTable() {
    for (uint32_t b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) pixels[b][i] = static_cast<uint8_t>((b >> (7 - i)) & 1);
  }
};

void unpack_row(const uint32_t* words, uint32_t width, uint8_t* out) {
  static const UnpackTable table;
  const uint32_t whole = width / 32;
  for (uint32_t w = 0; w < whole; ++w) {
    const uint32_t word = words[w];
    for (int i = 0; i < 4; ++i) std::memcpy(out + 32 * w + 8 * i, table.pixels[(word >> (24 - 8 * i)) & 0xFF], 8);
  }
  for (uint32_t x = whole * 32; x < width; ++x) out[x] = static_cast<uint8_t>((words[x >> 5] >> (31 - (x & 31))) & 1);
}

void pack_row(const uint8_t* in, uint32_t width, uint32_t* words) {
  const uint32_t whole = width / 32;
  for (uint32_t w = 0; w < whole; ++w) {
    uint32_t word = 0;
    const uint8_t* bytes = in + 32 * w;
    for (int i = 0; i < 32; ++i) word = (word << 1) | bytes[i];
    words[w] = word;
  }
  if (width % 32) {
    uint32_t word = 0;
    for (uint32_t x = whole * 32; x < width; ++x) word |= static_cast<uint32_t>(in[x]) << (31 - (x & 31));
    words[whole] = word;
  }
}

bool row_is_typical(const Bitmap& bitmap, uint32_t y) {
  const uint32_t* row = bitmap.row(y);
  if (y == 0) {
    for (size_t i = 0; i < bitmap.words_per_row; ++i)
      if (row[i]) return false;
    return true;
  }
  return std::memcmp(row, bitmap.row(y - 1), bitmap.words_per_row * sizeof(uint32_t)) == 0;
}

// The rows of a region coded in either direction. When encoding, the
// bitmap holds the pixels; when decoding, it receives them.
template <bool kEncode, int kTemplate, typename Coder, typename BitmapRef>
void code_region(Coder& coder, const GenericCoding& coding, BitmapRef& bitmap) {
  constexpr TemplateShape shape = kShapes[kTemplate];
  std::vector<uint8_t> contexts(size_t{1} << shape.context_bits, 0);
  const uint32_t width = bitmap.width;
  const size_t stride = width + 2 * kMargin;
  std::vector<uint8_t> buffers(3 * stride, 0);
  uint8_t* row0 = buffers.data() + kMargin;
  uint8_t* row1 = row0 + stride;
  uint8_t* row2 = row1 + stride;

  // The adaptive pixels away from their template's place, read one by one.
  const GenericCoding place = GenericCoding::nominal(kTemplate, false);
  uint32_t moved_mask = 0;
  int moved[4];
  int moved_count = 0;
  for (int i = 0; i < coding.at_count(); ++i) {
    if (coding.at_x[i] == place.at_x[i] && coding.at_y[i] == place.at_y[i]) continue;
    moved_mask |= 1u << shape.at_bit[i];
    moved[moved_count++] = i;
  }
  constexpr uint32_t mask0 = (1u << shape.row0_pixels) - 1, mask1 = (1u << shape.row1_pixels) - 1,
                     mask2 = (1u << shape.row2_pixels) - 1;
  constexpr int shift1 = shape.row0_pixels, shift2 = shape.row0_pixels + shape.row1_pixels;

  int typical = 0;
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* oldest = row2;
    row2 = row1;
    row1 = row0;
    row0 = oldest;
    if constexpr (kEncode)
      unpack_row(bitmap.row(y), width, row0);
    else
      std::memset(row0, 0, width);
    if (coding.typical_prediction) {
      if constexpr (kEncode) {
        const int same = row_is_typical(bitmap, y) ? 1 : 0;
        coder.encode(contexts[shape.typical_context], same ^ typical);
        typical = same;
      } else {
        typical ^= coder.decode(contexts[shape.typical_context]);
      }
      if (typical) {
        if constexpr (!kEncode) {
          std::memcpy(row0, row1, width);
          if (y > 0) std::memcpy(bitmap.row(y), bitmap.row(y - 1), bitmap.words_per_row * sizeof(uint32_t));
        }
        continue;
      }
    }
    uint32_t window0 = 0, window1 = 0, window2 = 0;
    for (int i = shape.row1_right - shape.row1_pixels; i < shape.row1_right; ++i) window1 = (window1 << 1) | row1[i];
    for (int i = shape.row2_right - shape.row2_pixels; i < shape.row2_right; ++i) window2 = (window2 << 1) | row2[i];
    for (uint32_t x = 0; x < width; ++x) {
      window1 = ((window1 << 1) | row1[x + shape.row1_right]) & mask1;
      window2 = ((window2 << 1) | row2[x + shape.row2_right]) & mask2;
      uint32_t context = (window0 & mask0) | (window1 << shift1) | (window2 << shift2);
      if (moved_mask) {
        context &= ~moved_mask;
        for (int m = 0; m < moved_count; ++m) {
          const int i = moved[m];
          const int64_t ax = static_cast<int64_t>(x) + coding.at_x[i];
          int value;
          switch (coding.at_y[i]) {
            case 0:
              value = row0[ax];
              break;
            case -1:
              value = row1[ax];
              break;
            case -2:
              value = row2[ax];
              break;
            default:
              value = bitmap.pixel(ax, static_cast<int64_t>(y) + coding.at_y[i]);
          }
          context |= static_cast<uint32_t>(value) << shape.at_bit[i];
        }
      }
      int bit;
      if constexpr (kEncode) {
        bit = row0[x];
        coder.encode(contexts[context], bit);
      } else {
        bit = coder.decode(contexts[context]);
        row0[x] = static_cast<uint8_t>(bit);
      }
      window0 = (window0 << 1) | static_cast<uint32_t>(bit);
    }
    if constexpr (!kEncode) pack_row(row0, width, bitmap.row(y));
  }
}

// The region coded with the shape of its template.
template <bool kEncode, typename Coder, typename BitmapRef>
void code_with_template(Coder& coder, const GenericCoding& coding, BitmapRef& bitmap) {
  switch (coding.gb_template) {
    case 0:
      return code_region<kEncode, 0>(coder, coding, bitmap);
    case 1:
      return code_region<kEncode, 1>(coder, coding, bitmap);
    case 2:
      return code_region<kEncode, 2>(coder, coding, bitmap);
    default:
      return code_region<kEncode, 3>(coder, coding, bitmap);
  }
}

}  // namespace

void Bitmap::reset(uint32_t w, uint32_t h) {
  width = w;
  height = h;
  words_per_row = (static_cast<size_t>(w) + 31) / 32;
  words.assign(words_per_row * h, 0);
}

GenericCoding GenericCoding::nominal(int32_t gb_template, bool typical_prediction) {
  GenericCoding coding;
  coding.gb_template = gb_template;
  coding.typical_prediction = typical_prediction;
  if (gb_template == 1) {
    coding.at_x[0] = 3;
    coding.at_y[0] = -1;
  } else if (gb_template == 2 || gb_template == 3) {
    coding.at_x[0] = 2;
    coding.at_y[0] = -1;
  }
  return coding;
}

bool valid_adaptive_pixels(const GenericCoding& coding) {
  for (int i = 0; i < coding.at_count(); ++i) {
    if (coding.at_y[i] > 0 || (coding.at_y[i] == 0 && coding.at_x[i] >= 0)) return false;
  }
  return true;
}

void encode_generic(const Bitmap& bitmap, const GenericCoding& coding, ArithEncoder& encoder) {
  code_with_template<true>(encoder, coding, bitmap);
}

GdPictureStatus decode_generic(ArithDecoder& decoder, const GenericCoding& coding, Bitmap& bitmap) {
  if (coding.gb_template < 0 || coding.gb_template > 3 || !valid_adaptive_pixels(coding))
    return kStatusInvalidParameter;
  code_with_template<false>(decoder, coding, bitmap);
  return kStatusOk;
}

}  // namespace vx::image::jbig2
