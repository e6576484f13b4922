// The caps checks, new pixels and row conversions of the codecs (see
// codec_internal.h).
#include <leptonica/allheaders.h>

#include <bit>
#include <cstring>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"

namespace vx::image::codec {

// Checks sizes against the caps before pixels are allocated, and converts between leptonica's
// 32-bit words and plain byte rows. new_pix and new_pix_unset both go through check_size, which
// rejects empty sizes and counts bytes with rows padded to whole words. put_packed_row and
// get_packed_row are inverses for 1-bit and 8-bit rows. A RowReader is built once per page,
// tabulating the palette, and then delivers rows in any order as the requested RowKind; its reads
// share one scratch buffer, so a reader must not be used by two threads at once.
GdPictureStatus check_size(uint64_t width, uint64_t height, int32_t depth) {
  if (width == 0 || height == 0) return kStatusGenericError;
  const ImageLimits limits = image_limits();
  // Above 2^31 in either direction the product below could overflow.
  if (width > (1ull << 31) || height > (1ull << 31)) return kStatusMaxDocumentSizeReached;
  if (width * height > limits.max_pixels) return kStatusMaxDocumentSizeReached;
  const uint64_t words_per_row = (width * static_cast<uint64_t>(depth) + 31) / 32;
  // Padding can make this the tighter cap: a 1-bit image one pixel wide still takes 4 bytes a row.
  if (words_per_row * 4 * height > limits.max_image_bytes) return kStatusMaxDocumentSizeReached;
  return kStatusOk;
}

// The pixels start at zero, which is white at 1 bit and black at 8. When the size is refused pix
// keeps what it held; when the allocation fails it is left null.
GdPictureStatus new_pix(uint32_t width, uint32_t height, int32_t depth, bool alpha, PixPtr& pix) {
  const GdPictureStatus status = check_size(width, height, depth);
  if (status != kStatusOk) return status;
  pix.reset(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), depth));
  if (!pix) return kStatusOutOfMemory;
  if (depth == 32) pixSetSpp(pix.get(), alpha ? 4 : 3);
  return kStatusOk;
}

// As new_pix but with undefined contents, so the caller must write every pixel before any is read.
GdPictureStatus new_pix_unset(uint32_t width, uint32_t height, int32_t depth, bool alpha, PixPtr& pix) {
  const GdPictureStatus status = check_size(width, height, depth);
  if (status != kStatusOk) return status;
  pix.reset(pixCreateNoInit(static_cast<l_int32>(width), static_cast<l_int32>(height), depth));
  if (!pix) return kStatusOutOfMemory;
  if (depth == 32) pixSetSpp(pix.get(), alpha ? 4 : 3);
  return kStatusOk;
}

// The stride is in 32-bit words, not bytes, and the offset is computed as size_t so that large
// images do not overflow 32 bits. y is not checked.
uint32_t* pix_line(Pix* pix, uint32_t y) { return pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix); }
uint32_t pix_width(Pix* pix) { return static_cast<uint32_t>(pixGetWidth(pix)); }
uint32_t pix_height(Pix* pix) { return static_cast<uint32_t>(pixGetHeight(pix)); }
int32_t pix_depth(Pix* pix) { return pixGetDepth(pix); }

// Leptonica keeps the bytes of a word in big-endian order inside a native
// 32-bit word; on a little-endian machine each word's bytes are swapped.
void put_packed_row(uint32_t* line, const uint8_t* bytes, size_t count) {
  const size_t words = count / 4;
  for (size_t i = 0; i < words; ++i) {
    const uint8_t* b = bytes + 4 * i;
    line[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
  if (count % 4) {
    // The last one to three bytes fill the word from the high end and the rest is zero: with 6
    // bytes, the second word holds bytes 4 and 5 in its upper half. This also defines the padding
    // of rows from new_pix_unset.
    uint32_t word = 0;
    for (size_t j = 0; j < count % 4; ++j) word |= uint32_t{bytes[4 * words + j]} << (24 - 8 * j);
    line[words] = word;
  }
}

// Writes exactly count bytes, so the output needs no room for the row's padding.
void get_packed_row(const uint32_t* line, uint8_t* bytes, size_t count) {
  const size_t words = count / 4;
  for (size_t i = 0; i < words; ++i) {
    const uint32_t w = line[i];
    uint8_t* b = bytes + 4 * i;
    b[0] = static_cast<uint8_t>(w >> 24);
    b[1] = static_cast<uint8_t>(w >> 16);
    b[2] = static_cast<uint8_t>(w >> 8);
    b[3] = static_cast<uint8_t>(w);
  }
  for (size_t j = 0; j < count % 4; ++j) bytes[4 * words + j] = static_cast<uint8_t>(line[words] >> (24 - 8 * j));
}

bool is_plain_grey(const PageState& page) {
  Pix* pix = page.pix.get();
  if (pixGetDepth(pix) != 8) return false;
  PIXCMAP* map = pixGetColormap(pix);
  if (!map) return true;
  const int32_t n = pixcmapGetCount(map);
  for (int32_t i = 0; i < n; ++i) {
    l_int32 r, g, b;
    pixcmapGetColor(map, i, &r, &g, &b);
    // Each entry must equal its own index, (5, 5, 5) at 5. An inverted ramp already fails at entry
    // 0 and counts as colour.
    if (r != i || g != i || b != i) return false;
  }
  return true;
}

// The kind that holds the page without loss of colour. At 32 bits the page's format decides on
// alpha, not the samples stored in the image.
RowKind natural_row_kind(const PageState& page) {
  const int32_t depth = pixGetDepth(page.pix.get());
  if (depth == 1) return RowKind::bilevel;
  if (depth == 8) return is_plain_grey(page) ? RowKind::grey : RowKind::rgb;
  return page.format == kFormat32bppArgb ? RowKind::rgba : RowKind::rgb;
}

// Bytes of an unpadded output row: a width of 10 gives 2, 10, 30 or 40.
size_t row_bytes(RowKind kind, uint32_t width) {
  switch (kind) {
    case RowKind::bilevel:
      return (width + 7) / 8;
    case RowKind::grey:
      return width;
    case RowKind::rgb:
      return 3 * static_cast<size_t>(width);
    case RowKind::rgba:
      return 4 * static_cast<size_t>(width);
  }
  return 0;
}

namespace {

inline uint8_t luminance(uint32_t r, uint32_t g, uint32_t b) {
  // The weights add up to 1000 and 500 rounds to nearest, so equal samples come back unchanged and
  // pure red gives 76.
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Blends a sample not premultiplied by alpha, rounding to nearest: alpha 255 returns the value,
// alpha 0 returns 255, and black at alpha 128 gives 127.
inline uint32_t over_white(uint32_t value, uint32_t alpha) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; }

}  // namespace

// Keeps a plain pointer to the page's image, so the page must outlive the reader.
RowReader::RowReader(const PageState& page, RowKind kind, bool compose_over_white)
    : pix_(page.pix.get()),
      kind_(kind),
      depth_(pixGetDepth(page.pix.get())),
      has_alpha_(page.format == kFormat32bppArgb),
      compose_(compose_over_white) {
  const uint32_t width = pixGetWidth(pix_);
  if (depth_ == 8) {
    PIXCMAP* map = pixGetColormap(pix_);
    has_map_ = map != nullptr;
    for (int32_t i = 0; i < 256; ++i) {
      // Indices beyond the map, or all of them without one, stand for opaque grey of their own
      // value, so read can look up any byte unchecked.
      l_int32 r = i, g = i, b = i, a = 255;
      if (map && i < pixcmapGetCount(map)) pixcmapGetRGBA(map, i, &r, &g, &b, &a);
      map_[i][0] = static_cast<uint8_t>(r);
      map_[i][1] = static_cast<uint8_t>(g);
      map_[i][2] = static_cast<uint8_t>(b);
      map_[i][3] = static_cast<uint8_t>(a);
    }
  }
  if (depth_ != 32) packed_.resize(depth_ == 1 ? (width + 7) / 8 : width);
}

// out must hold row_bytes(kind, width) bytes and need not be cleared; y must be below the height.
void RowReader::read(uint32_t y, uint8_t* out) const {
  const uint32_t width = pixGetWidth(pix_);
  const uint32_t* line = pix_line(pix_, y);
  if (depth_ == 1) {
    get_packed_row(line, packed_.data(), packed_.size());
    if (kind_ == RowKind::bilevel) {
      std::memcpy(out, packed_.data(), packed_.size());
      return;
    }
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the high bit: x = 10 is bit 5 of byte 1. A set bit is black, so it
      // becomes 0.
      const uint8_t v = (packed_[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      switch (kind_) {
        case RowKind::grey:
          out[x] = v;
          break;
        case RowKind::rgb:
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
          break;
        // Only rgba gets here, since bilevel returned above.
        default:
          out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
          out[4 * x + 3] = 255;
      }
    }
    return;
  }
  if (depth_ == 8) {
    get_packed_row(line, packed_.data(), packed_.size());
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* c = map_[packed_[x]];
      switch (kind_) {
        case RowKind::bilevel:
          // The bits below are ORed in, so each output byte is cleared at its first pixel. A dark
          // pixel at x = 10 sets 0x20 in byte 1.
          if (x % 8 == 0) out[x / 8] = 0;
          if (luminance(c[0], c[1], c[2]) < 128) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case RowKind::grey:
          out[x] = has_map_ ? luminance(c[0], c[1], c[2]) : packed_[x];
          break;
        case RowKind::rgb:
          out[3 * x] = c[0];
          out[3 * x + 1] = c[1];
          out[3 * x + 2] = c[2];
          break;
        case RowKind::rgba:
          std::memcpy(out + 4 * x, c, 4);
          break;
      }
    }
    return;
  }
  if (kind_ == RowKind::rgb) {
    // The common case (rendered and decoded colour pages) in a loop of its
    // own; a row with translucent pixels to compose over white is read again
    // the general way below.
    uint32_t translucent = 0;
    uint32_t x = 0;
    // Four pixels (twelve bytes) at a time: each word's bytes in file order
    // are R G B A, and three of them fill three output words.
    for (; std::endian::native == std::endian::little && x + 4 <= width; x += 4) {
      const uint32_t w0 = line[x], w1 = line[x + 1], w2 = line[x + 2], w3 = line[x + 3];
      // Collects the alpha bits that are clear in at least one of the four pixels; it stays 0 only
      // while all are 255.
      translucent |= ~(w0 & w1 & w2 & w3) & 0xFF;
      // A word 0xRRGGBBAA turns into 0x00BBGGRR, which lies in memory as R G B.
      const uint32_t p0 = __builtin_bswap32(w0) & 0xFFFFFF, p1 = __builtin_bswap32(w1) & 0xFFFFFF;
      const uint32_t p2 = __builtin_bswap32(w2) & 0xFFFFFF, p3 = __builtin_bswap32(w3) & 0xFFFFFF;
      // The first word takes pixel 0 and the red of pixel 1, the second the rest of pixel 1 and
      // red and green of pixel 2, the third its blue and pixel 3.
      const uint32_t words[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
      std::memcpy(out + 3 * static_cast<size_t>(x), words, sizeof(words));
    }
    // The last width % 4 pixels, or the whole row on a big-endian machine.
    for (; x < width; ++x) {
      const uint32_t w = line[x];
      out[3 * x] = static_cast<uint8_t>(w >> 24);
      out[3 * x + 1] = static_cast<uint8_t>(w >> 16);
      out[3 * x + 2] = static_cast<uint8_t>(w >> 8);
      translucent |= ~w & 0xFF;
    }
    // The row is complete unless translucent pixels must be blended; in that case the loop below
    // overwrites all of it. Without composing, alpha is simply dropped.
    if (!has_alpha_ || !compose_ || translucent == 0) return;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t w = line[x];
    uint32_t r = w >> 24, g = (w >> 16) & 0xFF, b = (w >> 8) & 0xFF;
    // In a page without alpha the low byte carries no meaning, so it is replaced by opaque.
    const uint32_t a = has_alpha_ ? (w & 0xFF) : 255;
    // rgba output is not blended because it passes the alpha on.
    if (kind_ != RowKind::rgba && compose_ && a != 255) {
      r = over_white(r, a);
      g = over_white(g, a);
      b = over_white(b, a);
    }
    switch (kind_) {
      case RowKind::bilevel:
        if (x % 8 == 0) out[x / 8] = 0;
        if (luminance(r, g, b) < 128) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        break;
      case RowKind::grey:
        out[x] = luminance(r, g, b);
        break;
      case RowKind::rgb:
        out[3 * x] = static_cast<uint8_t>(r);
        out[3 * x + 1] = static_cast<uint8_t>(g);
        out[3 * x + 2] = static_cast<uint8_t>(b);
        break;
      case RowKind::rgba:
        out[4 * x] = static_cast<uint8_t>(r);
        out[4 * x + 1] = static_cast<uint8_t>(g);
        out[4 * x + 2] = static_cast<uint8_t>(b);
        out[4 * x + 3] = static_cast<uint8_t>(a);
        break;
    }
  }
}

}  // namespace vx::image::codec
