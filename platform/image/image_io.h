// Reading and writing images: the readers choose the format by the content
// (magic bytes), not by a name; the writers encode to bytes and write a
// file through a temporary file beside the target that is renamed into
// place, so a failed save leaves no half file. Every call checks the caps of
// image_limits.h and reports its library messages through
// library_messages.h. Statuses: image_status.h. Stateless; safe on any
// thread (one thread at a time per image).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// The first page (TIFF, JBIG2) or frame (GIF) of a file: 10 for a missing
// file, 13 for content of no known format, 22 for a variant we do not read
// (a JBIG2 file with symbols, animated WebP, ...), 65 or 64 for a cap, 1
// for a damaged file.
GdPictureStatus read_image_file(const std::string& path, std::unique_ptr<Image>& image);
// The same for bytes in memory.
GdPictureStatus read_image_bytes(std::string_view bytes, std::unique_ptr<Image>& image);

// A new image of the size and bit depth (1, 8, 16, 24 or 32) filled with
// the colour (ARGB, alpha in the high byte; a 1-bit image is white unless
// the colour is darker than middle grey), at 96 dpi; 2 for a bad size or
// depth.
GdPictureStatus new_image(int32_t width, int32_t height, int32_t bit_depth, uint32_t argb,
                          std::unique_ptr<Image>& image);

enum class FileKind { tiff, jpeg, jpeg2000, png, bmp, tga, gif, webp };

struct EncodeOptions {
  int32_t tiff_compression = 65536;  // see codec_tiff_internal.h; 65536 chooses
  int32_t quality = 75;              // JPEG, and JPEG inside TIFF
  bool progressive = false;          // JPEG
  // JPEG: an image that still holds the JPEG bytes it was read from writes
  // them unchanged (their density set to its resolution) instead of coding
  // its pixels again.
  bool keep_original_jpeg = false;
  int32_t png_level = 6;    // 0-9
  float jp2_rate = 1;       // compression ratio; 1 or less is lossless
  float webp_quality = 75;  // 0-100; 100 writes lossless WebP
  int32_t webp_method = 0;  // 0-6
};

// The image as a file of that kind, in memory.
GdPictureStatus encode_image(const Image& image, FileKind kind, const EncodeOptions& options, std::string& bytes);
// The same written to `path` (41 when it cannot be written).
GdPictureStatus save_image(const Image& image, const std::string& path, FileKind kind, const EncodeOptions& options);
// Writes bytes to `path` through a temporary file and a rename: 41 when it fails.
GdPictureStatus write_image_file(const std::string& path, std::string_view bytes);

}  // namespace vx::image
