// Test support for the image layer: images built from rows of bytes, the
// value of one pixel, and a JPEG damaged where only its decode sees it.
// Used by the tests of platform/image and of the imaging layer. Test-only.
#pragma once

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_build.h"

namespace vx::image::test {

// An image from rows of one layout laid end to end (a row is the bytes
// over the height); a failed build fails the test and gives null.
inline std::unique_ptr<Image> image_from_rows(const std::vector<uint8_t>& rows, int32_t width, int32_t height,
                                              BufferLayout layout, int32_t format, double xres, double yres) {
  const size_t stride = rows.size() / static_cast<size_t>(height);
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(rows.data(), stride, width, height, layout, format, xres, yres, image), kStatusOk);
  return image;
}

// An 8-bit grey image whose value at (x, y) is value(x, y).
template <class F>
std::unique_ptr<Image> grey_image_from(int32_t width, int32_t height, double xres, double yres, F value) {
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) rows[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value(x, y));
  return image_from_rows(rows, width, height, BufferLayout::grey8, kFormat8bppIndexed, xres, yres);
}

// A 1-bit image whose pixel (x, y) is black when black(x, y).
template <class F>
std::unique_ptr<Image> bilevel_image_from(int32_t width, int32_t height, double xres, double yres, F black) {
  const int32_t stride = (width + 7) / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (black(x, y)) rows[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return image_from_rows(rows, width, height, BufferLayout::bilevel, kFormat1bppIndexed, xres, yres);
}

// The pixel's value as leptonica holds it: a grey value or colour-map
// index, 0 or 1 for 1 bit, R G B A from the high byte for 32 bits.
inline uint32_t pixel_value(const Image& image, int32_t x, int32_t y) {
  l_uint32 value = 0;
  pixGetPixel(image.pix(), x, y, &value);
  return value;
}

// A JPEG whose scan holds a second start-of-image marker: its header and
// tables read, its coded data runs on to the end marker, and only the
// decode finds the damage (libjpeg refuses the duplicate SOI).
inline std::string jpeg_with_second_soi(const std::string& jpeg) {
  const size_t sos = jpeg.find("\xFF\xDA");
  if (sos == std::string::npos) return {};
  const size_t data = sos + 2 + ((static_cast<uint8_t>(jpeg[sos + 2]) << 8) | static_cast<uint8_t>(jpeg[sos + 3]));
  std::string damaged = jpeg;
  damaged.insert(data + (jpeg.size() - data) / 2, std::string("\xFF\xD8\x00\x02", 4));
  return damaged;
}

}  // namespace vx::image::test
