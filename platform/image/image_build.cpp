// Images from buffers and from bare CCITT fax data (see image_build.h).
#include "platform/image/image_build.h"

#include <leptonica/allheaders.h>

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

// One source pixel as R G B A.
inline void source_pixel(const uint8_t* row, uint32_t x, BufferLayout layout, uint32_t& r, uint32_t& g, uint32_t& b,
                         uint32_t& a) {
  a = 255;
  switch (layout) {
    case BufferLayout::bilevel:
      r = g = b = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
      break;
    case BufferLayout::grey8:
      r = g = b = row[x];
      break;
    case BufferLayout::rgb8:
      r = row[3 * x];
      g = row[3 * x + 1];
      b = row[3 * x + 2];
      break;
    case BufferLayout::bgra8:
      b = row[4 * x];
      g = row[4 * x + 1];
      r = row[4 * x + 2];
      a = row[4 * x + 3];
      break;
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
  const GdPictureStatus status =
      codec::new_pix(static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, alpha, page.pix);
  if (status != kStatusOk) return status;
  Pix* pix = page.pix.get();
  std::vector<uint8_t> packed(depth == 1 ? (static_cast<size_t>(width) + 7) / 8 : depth == 8 ? width : 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = data + static_cast<size_t>(y) * stride;
    uint32_t* line = codec::pix_line(pix, static_cast<uint32_t>(y));
    if (depth == 1 && layout == BufferLayout::bilevel) {
      codec::put_packed_row(line, row, packed.size());
      continue;
    }
    uint32_t r, g, b, a;
    if (depth == 32) {
      for (int32_t x = 0; x < width; ++x) {
        source_pixel(row, static_cast<uint32_t>(x), layout, r, g, b, a);
        line[x] = codec::rgba_word(r, g, b, alpha ? a : 255);
      }
      continue;
    }
    if (depth == 8) {
      for (int32_t x = 0; x < width; ++x) {
        source_pixel(row, static_cast<uint32_t>(x), layout, r, g, b, a);
        packed[static_cast<size_t>(x)] = static_cast<uint8_t>(build_luminance(r, g, b));
      }
    } else {
      std::fill(packed.begin(), packed.end(), 0);
      for (int32_t x = 0; x < width; ++x) {
        source_pixel(row, static_cast<uint32_t>(x), layout, r, g, b, a);
        if (build_luminance(r, g, b) < 128)
          packed[static_cast<size_t>(x) >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    codec::put_packed_row(line, packed.data(), packed.size());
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
