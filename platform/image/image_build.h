// New images from pixel buffers and coded data that other layers decode:
// the rendered pages of platform/pdf_render, the sample rows of PDF image
// streams, and CCITT fax data without a TIFF around it (PDF /CCITTFaxDecode
// streams). Every call checks the caps of image_limits.h before it
// allocates. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// The byte layout of one pixel row of a buffer.
enum class BufferLayout {
  bilevel,  // 1 bit a pixel, most significant bit first, 1 = black
  grey8,    // one byte a pixel
  rgb8,     // R G B
  bgra8,    // B G R A: a 32-bit ARGB word a pixel on a little-endian machine
};

// An image of `format` (one of PixelFormat) from `height` rows of `width`
// pixels, `stride` bytes apart. Colour becomes grey by its luminance and a
// 1-bit image takes black below half grey; an alpha channel is kept only for
// kFormat32bppArgb. 2 for a bad size or format, 65 above a cap.
GdPictureStatus image_from_buffer(const uint8_t* data, size_t stride, int32_t width, int32_t height,
                                  BufferLayout layout, int32_t format, double xres, double yres,
                                  std::unique_ptr<Image>& image);

// The parameters of CCITT fax data as a PDF stream gives them.
struct CcittFaxParams {
  int32_t k = 0;           // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
  int32_t columns = 1728;  // pixels a row
  int32_t rows = 0;        // rows (the image height)
  bool encoded_byte_align = false;
  // The decoded black runs show black (else the image shows inverted).
  bool black_runs_black = true;
  double xres = 96;
  double yres = 96;
};

// Decodes the data as a 1-bit image. Group 4 data keeps its bytes as the
// image's encoded origin, as a one-strip Group 4 TIFF page does. 22 for a
// variant the decoder lacks (Group 4 aligned to bytes), 1 for damaged data.
GdPictureStatus read_ccitt_fax(std::string_view data, const CcittFaxParams& params, std::unique_ptr<Image>& image);

}  // namespace vx::image
