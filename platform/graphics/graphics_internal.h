// Inside the raster graphics (graphics_*.cpp, file_type_icon.cpp): the
// little-endian numbers of the BMP and ICO files, the luminance that 8-bit
// bitmaps and grey JPEG images store, the blend of two colours, and the
// image caps a new bitmap's size is held to. Only .cpp files of
// platform/graphics include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/image/image_limits.h"

namespace vx::graphics {

// The 16 and 32-bit little-endian numbers at `at` (the caller has checked
// the length).
inline uint32_t read_le16(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8);
}
inline uint32_t read_le32(std::string_view bytes, size_t at) {
  return read_le16(bytes, at) | (read_le16(bytes, at + 2) << 16);
}

// The luminance of an RGB value ($00BBGGRR): 0.299 R + 0.587 G + 0.114 B,
// rounded.
inline uint8_t luminance_of(uint32_t rgb) {
  const uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// The blend of the low three bytes of two colours, channel by channel,
// `alpha` (0-255) of 255 giving `over`.
inline uint32_t blend_rgb(uint32_t over, uint32_t under, uint32_t alpha) {
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t o = (over >> shift) & 0xFF;
    const uint32_t u = (under >> shift) & 0xFF;
    result |= ((o * alpha + u * (255 - alpha) + 127) / 255) << shift;
  }
  return result;
}

// A bitmap of this many pixels (4 bytes each) is beyond the image caps.
inline bool beyond_image_limits(uint64_t pixels) {
  const vx::image::ImageLimits limits = vx::image::image_limits();
  return pixels > limits.max_pixels || pixels * 4 > limits.max_image_bytes;
}

}  // namespace vx::graphics
