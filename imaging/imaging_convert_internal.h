// Inside the imaging toolkit: the save table by the target's kind that the
// format conversions of TvxImaging (imaging_convert.cpp), the rendered
// page files (imaging_render.cpp) and the stamped images
// (imaging_pdf_pages.cpp) share.
// Only .cpp files of imaging/ include it. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vx::imaging_sdk {
class GdPictureImaging;
}

namespace vx::imaging {

// How save_by_kind writes each kind.
struct ConvertSaveOptions {
  // A TIFF compression code, or -1 for TvxImaging::GetTiffCompressionFromBitDepth
  // of tiff_bit_depth.
  int32_t tiff_compression = -1;
  // The bit depth that chooses the TIFF compression for -1; 0 for the
  // depth of the image saved.
  int32_t tiff_bit_depth = 0;
  int32_t jpeg_quality = 75;
  bool jpeg_progressive = false;
  // JPEG through the plain SaveAsJPEG instead (the original JPEG data kept
  // where the image still holds it; quality and progressive unused).
  bool jpeg_as_read = false;
  // A PNG compression level (0-9), or -1 for the saver's default.
  int32_t png_level = -1;
  // WebP too (after GIF), at jpeg_quality.
  bool webp = false;
};

// Raises "unsupported target file type (" + path + ")".
[[noreturn]] void raise_unsupported_target(const std::u16string& path);

// Saves the image to the file by the kind of its name, first match: TIFF,
// JPEG, JPEG 2000 (lossless), JBIG2, PNG, BMP, TGA, GIF and, when asked,
// WebP; each status tested (a failed save raises its status text). Another
// kind raises "unsupported target file type (" + path + ")".
void save_by_kind(vx::imaging_sdk::GdPictureImaging& imaging, int32_t image_id, const std::u16string& path,
                  const ConvertSaveOptions& options);

}  // namespace vx::imaging
