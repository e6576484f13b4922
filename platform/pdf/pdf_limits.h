// The caps of the PDF layer, one process setting (docs/architecture.md,
// "Seams for tests"): PDFs come from hot folders, uploads and mail, so the
// page tree and every decoded stream are bounded before they are held in
// memory. The pixel caps of pages and page images are those of the image
// layer (platform/image/image_limits.h). Internally locked; safe on any
// thread.
#pragma once

#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx::pdf {

struct PdfLimits {
  // Pages of one document (status 64).
  uint32_t max_pages = 100'000;
  // Bytes of one decoded stream: page contents, image data, XMP, embedded
  // files (status 65).
  uint64_t max_stream_bytes = 256ull << 20;
  // Nesting of arrays and dictionaries in one page's or form's decoded
  // content, and the objects a page's content holds with everything it
  // draws (status 65): checked before the content is parsed. Real content
  // nests a few levels; four million objects are some 20 MB of dense
  // drawing operators.
  uint32_t max_content_nesting = 256;
  uint64_t max_content_objects = 4'000'000;
  // Objects of a page's content per byte of its streams as stored, before
  // their filters (status 65): the page's content streams and the forms,
  // patterns, Type 3 glyphs, soft masks and annotation appearances it
  // draws, together. A few kilobytes of Flate unpack into millions of
  // objects; real content holds a few objects a stored byte.
  uint32_t max_content_objects_per_byte = 32;
};

ProcessSetting<PdfLimits>& pdf_limits_setting();
inline PdfLimits pdf_limits() { return pdf_limits_setting().get(); }

}  // namespace vx::pdf
