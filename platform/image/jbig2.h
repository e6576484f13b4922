// JBIG2 files, our own codec. The encoder writes the sequential file
// organisation: the file header with the page count, and per page a page
// information segment (size, resolution in pixels per metre), one
// immediate lossless generic region and an end of page; an end of file
// closes it. A region is coded arithmetically with template 0 at its own
// adaptive pixels and typical prediction, or as asked (templates 1 to 3,
// moved adaptive pixels, MMR with libtiff's Group 4 data). The decoder reads
// both file organisations: page information, generic regions (MMR and
// arithmetic, templates 0 to 3, typical prediction, adaptive pixels), end
// of stripe, page and file; symbol dictionaries, text, pattern, halftone
// and refinement regions give 22. Decoding checks every length against the
// file and every size against the caps of image_limits.h before it
// allocates. Statuses: image_status.h. Stateless; safe on any thread (one
// thread at a time per image and writer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

// How the encoder codes a page. The defaults are what SaveAsJBIG2 writes.
struct Jbig2Coding {
  bool mmr = false;              // Group 4 data instead of arithmetic coding
  int32_t generic_template = 0;  // 0 to 3
  bool typical_prediction = true;
  // Adaptive pixels of our own choice (x, y relative to the pixel coded;
  // four for template 0, the first for the others) instead of the
  // template's own places.
  bool own_adaptive_pixels = false;
  int8_t adaptive_x[4] = {};
  int8_t adaptive_y[4] = {};
};

// A JBIG2 file built page by page in memory.
class Jbig2Writer {
 public:
  // Codes a 1-bit page: 62 for a page above 1 bit, 2 for a coding that is
  // not valid.
  GdPictureStatus add_page(const Image& page, const Jbig2Coding& coding = {});
  uint32_t pages() const { return pages_; }
  // The whole file, ended and with its page count.
  std::string finish() const;

 private:
  std::string segments_;
  uint32_t next_segment_ = 0;
  uint32_t pages_ = 0;
};

// The pages of a file, in the order of their page information segments.
GdPictureStatus jbig2_page_count(std::string_view bytes, int32_t& pages);
// Page `index` (from 0) as a 1-bit page (196865) with its resolution (96
// dpi when the file gives none): 2 for an index outside the file, 22 for a
// segment we do not decode, 65 above a pixel cap, 64 for a file of more
// than a million segments, 1 for a damaged file.
GdPictureStatus decode_jbig2(std::string_view bytes, int32_t index, PageState& page);

// The image as a one-page file at `path` (through a temporary file and a
// rename; 41 when it cannot be written).
GdPictureStatus save_jbig2(const Image& image, const std::string& path);
// A multi-page output file behind its first image, written when it is
// closed (released unclosed, it writes nothing): 41 when the target's
// folder cannot take it, 2 when the image already began an output file.
GdPictureStatus begin_jbig2_output(Image& first, const std::string& path);
// 2 when `output` began no JBIG2 output file.
GdPictureStatus add_to_jbig2_output(Image& output, const Image& page);
GdPictureStatus close_jbig2_output(Image& output);

}  // namespace vx::image
