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
  // content (status 65): checked before the content is parsed. Real
  // content nests a few levels.
  uint32_t max_content_nesting = 256;
  // The work of the content scans of one document (status 65), in units:
  // every parse of a content stream costs 32 for the read, a unit per 8
  // decoded bytes and, per object (operand, operator, array, dictionary),
  // one plus the depth it is nested at; counted on the bytes before qpdf
  // parses them. Each parse counts: a stream shared by pages, a form drawn
  // again. The first parse of a stream earns content_work_per_byte for
  // each of its stored bytes (before its filters) in the share of its
  // decoded bytes that make objects, and for the rest at most what its
  // comments, white space, string bodies and inline image data cost: bytes
  // that hold no object pay for themselves but for nothing else. A
  // document may spend content_work_floor beyond what it earned, and never
  // more than max_content_work. A few kilobytes of Flate unpack into
  // millions of objects; real content holds a few objects a stored byte,
  // and the floor holds a page of a million objects that stores little.
  uint64_t content_work_floor = 2'000'000;
  uint32_t content_work_per_byte = 32;
  uint64_t max_content_work = 1'000'000'000;
};

ProcessSetting<PdfLimits>& pdf_limits_setting();
inline PdfLimits pdf_limits() { return pdf_limits_setting().get(); }

}  // namespace vx::pdf
