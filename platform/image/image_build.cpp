// Images from buffers and from bare CCITT fax data (see image_build.h).
#include "platform/image/image_build.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/image_io.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace {

inline uint32_t build_luminance(uint32_t r, uint32_t g, uint32_t b) {
  return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// build_luminance(r, g, b) < 128 without the division: (s + 500) / 1000 <
// 128 exactly when s < 127500.
inline bool build_is_dark(uint32_t r, uint32_t g, uint32_t b) { return 299 * r + 587 * g + 114 * b < 127500; }

// One source pixel as R G B A; the layout is fixed at compile time, so that
// the loops over a page's pixels (8.7 million for an A4 page at 300 dpi)
// carry no branch on it.
template <BufferLayout kLayout>
inline void source_pixel(const uint8_t* row, uint32_t x, uint32_t& r, uint32_t& g, uint32_t& b, uint32_t& a) {
  a = 255;
  if constexpr (kLayout == BufferLayout::bilevel) {
    r = g = b = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
  } else if constexpr (kLayout == BufferLayout::grey8) {
    r = g = b = row[x];
  } else if constexpr (kLayout == BufferLayout::rgb8) {
    r = row[3 * x];
    g = row[3 * x + 1];
    b = row[3 * x + 2];
  } else {
    b = row[4 * x];
    g = row[4 * x + 1];
    r = row[4 * x + 2];
    a = row[4 * x + 3];
  }
}

// One row into a 32-bit line; the alpha is 255 unless `keep_alpha`.
template <BufferLayout kLayout>
void build_rgba_line(const uint8_t* row, uint32_t width, bool keep_alpha, uint32_t* line) {
  if constexpr (kLayout == BufferLayout::bgra8 && std::endian::native == std::endian::little) {
    // B G R A read as one little-endian word is 0xAARRGGBB; the line's
    // word is 0xRRGGBBAA.
    uint32_t word;
    if (keep_alpha) {
      for (uint32_t x = 0; x < width; ++x) {
        std::memcpy(&word, row + 4 * static_cast<size_t>(x), 4);
        line[x] = std::rotl(word, 8);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        std::memcpy(&word, row + 4 * static_cast<size_t>(x), 4);
        line[x] = (word << 8) | 0xFF;
      }
    }
    return;
  }
  uint32_t r, g, b, a;
  for (uint32_t x = 0; x < width; ++x) {
    source_pixel<kLayout>(row, x, r, g, b, a);
    line[x] = codec::rgba_word(r, g, b, keep_alpha ? a : 255);
  }
}

// One row as byte-packed samples: grey bytes (depth 8) or bits, most
// significant first, 1 = black below half grey (depth 1).
template <BufferLayout kLayout>
void build_packed_row(const uint8_t* row, uint32_t width, int32_t depth, uint8_t* packed) {
  uint32_t r, g, b, a;
  if (depth == 8) {
    for (uint32_t x = 0; x < width; ++x) {
      source_pixel<kLayout>(row, x, r, g, b, a);
      packed[x] = static_cast<uint8_t>(build_luminance(r, g, b));
    }
    return;
  }
  for (uint32_t x0 = 0; x0 < width; x0 += 8) {
    const uint32_t end = std::min(width, x0 + 8);
    uint32_t bits = 0;
    for (uint32_t x = x0; x < end; ++x) {
      source_pixel<kLayout>(row, x, r, g, b, a);
      bits |= build_is_dark(r, g, b) ? 0x80u >> (x - x0) : 0;
    }
    packed[x0 >> 3] = static_cast<uint8_t>(bits);
  }
}

// Every line of the image (depth 1, 8 or 32) from the buffer's rows; every
// word of every line is written.
template <BufferLayout kLayout>
void build_lines(const uint8_t* data, size_t stride, uint32_t width, uint32_t height, bool keep_alpha, Pix* pix) {
  const int32_t depth = codec::pix_depth(pix);
  std::vector<uint8_t> packed(depth == 1 ? (static_cast<size_t>(width) + 7) / 8 : depth == 8 ? width : 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = data + static_cast<size_t>(y) * stride;
    uint32_t* line = codec::pix_line(pix, y);
    if (depth == 32) {
      build_rgba_line<kLayout>(row, width, keep_alpha, line);
    } else if (depth == 1 && kLayout == BufferLayout::bilevel) {
      codec::put_packed_row(line, row, packed.size());
    } else {
      build_packed_row<kLayout>(row, width, depth, packed.data());
      codec::put_packed_row(line, packed.data(), packed.size());
    }
  }
}

// Little-endian TIFF bytes around one strip of fax data.
class FaxTiffBytes {
 public:
  void u16(uint16_t v) { bytes_.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void entry(uint16_t tag, uint16_t type, uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(static_cast<uint16_t>(value));
      u16(0);
    } else {
      u32(value);
    }
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

GdPictureStatus image_from_buffer(const uint8_t* data, size_t stride, int32_t width, int32_t height,
                                  BufferLayout layout, int32_t format, double xres, double yres,
                                  std::unique_ptr<Image>& image) {
  if (width <= 0 || height <= 0 || data == nullptr) return kStatusInvalidParameter;
  int32_t depth = 32;
  bool alpha = false;
  switch (format) {
    case kFormat1bppIndexed:
      depth = 1;
      break;
    case kFormat8bppIndexed:
      depth = 8;
      break;
    case kFormat16bppRgb555:
    case kFormat24bppRgb:
    case kFormat32bppRgb:
      break;
    case kFormat32bppArgb:
      alpha = true;
      break;
    default:
      return kStatusInvalidParameter;
  }
  PageState page;
  const GdPictureStatus status = codec::new_pix_unset(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                      depth, alpha, page.pix);
  if (status != kStatusOk) return status;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  switch (layout) {
    case BufferLayout::bilevel:
      build_lines<BufferLayout::bilevel>(data, stride, w, h, alpha, page.pix.get());
      break;
    case BufferLayout::grey8:
      build_lines<BufferLayout::grey8>(data, stride, w, h, alpha, page.pix.get());
      break;
    case BufferLayout::rgb8:
      build_lines<BufferLayout::rgb8>(data, stride, w, h, alpha, page.pix.get());
      break;
    case BufferLayout::bgra8:
      build_lines<BufferLayout::bgra8>(data, stride, w, h, alpha, page.pix.get());
      break;
    default:
      return kStatusInvalidParameter;
  }
  page.format = static_cast<PixelFormat>(format);
  page.xres = xres;
  page.yres = yres;
  image = std::make_unique<Image>(std::move(page));
  return kStatusOk;
}

GdPictureStatus read_ccitt_fax(std::string_view data, const CcittFaxParams& params, std::unique_ptr<Image>& image) {
  if (params.columns <= 0 || params.rows <= 0) return kStatusInvalidParameter;
  // libtiff's Group 4 decoder has no byte-aligned mode.
  if (params.k < 0 && params.encoded_byte_align) return kStatusUnsupportedImageFormat;
  GdPictureStatus status =
      codec::check_size(static_cast<uint64_t>(params.columns), static_cast<uint64_t>(params.rows), 1);
  if (status != kStatusOk) return status;
  if (data.size() > 0xFFFFFFF0u - 256) return kStatusMaxDocumentSizeReached;
  constexpr uint16_t kShort = 3, kLong = 4;
  constexpr uint16_t kEntries = 10;
  const uint32_t ifd = 8, data_at = ifd + 2 + kEntries * 12 + 4;
  FaxTiffBytes tiff;
  tiff.bytes().append("II*\0", 4);
  tiff.u32(ifd);
  tiff.u16(kEntries);
  tiff.entry(256, kLong, static_cast<uint32_t>(params.columns));  // ImageWidth
  tiff.entry(257, kLong, static_cast<uint32_t>(params.rows));     // ImageLength
  tiff.entry(258, kShort, 1);                                     // BitsPerSample
  tiff.entry(259, kShort, params.k < 0 ? 4 : 3);                  // Compression
  tiff.entry(262, kShort, params.black_runs_black ? 0 : 1);       // Photometric
  tiff.entry(273, kLong, data_at);                                // StripOffsets
  tiff.entry(277, kShort, 1);                                     // SamplesPerPixel
  tiff.entry(278, kLong, static_cast<uint32_t>(params.rows));     // RowsPerStrip
  tiff.entry(279, kLong, static_cast<uint32_t>(data.size()));     // StripByteCounts
  // T4Options: 2-D coding, fill bits before EOLs; T6Options 0.
  const uint32_t t4 = (params.k > 0 ? 1u : 0u) | (params.encoded_byte_align ? 4u : 0u);
  tiff.entry(params.k < 0 ? 293 : 292, kLong, params.k < 0 ? 0 : t4);
  tiff.u32(0);
  tiff.bytes().append(data);
  status = read_image_bytes(tiff.bytes(), image);
  if (status != kStatusOk) return status;
  image->set_xres(params.xres);
  image->set_yres(params.yres);
  return kStatusOk;
}

}  // namespace vx::image
