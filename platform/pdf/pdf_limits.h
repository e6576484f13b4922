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
  // The objects qpdf may parse of one outside PDF (status 65): every
  // number, name, string, keyword and array or dictionary its tokenizer
  // reads of the file's objects outside content streams (the page tree,
  // resources, annotations, image dictionaries, trailers, cross-reference
  // stream dictionaries, a damaged file's reconstruction) and of the
  // object streams the cross-reference names (charged at the open, each
  // object as often as qpdf parses it). Counted as qpdf reads, at the open
  // and at every later call on the document; once past the allowance, qpdf
  // reads nothing more of the file and every call on the document answers
  // 65. The allowance is parsed_objects_floor and parsed_objects_per_kilobyte
  // for each 1,000 bytes of the file, at most max_parsed_objects.
  // The trade-off, measured in the release build: qpdf holds some 200
  // bytes and spends about 1 us per object, so a file of packed numbers
  // (0.5 objects a stored byte) is refused from 2.5 MB on (at 4 MB after
  // some 360 MB and 2 s), and the ceiling costs some 1.2 GB and 6 s. Real
  // documents hold at most 0.12 objects a stored byte (100 sample files
  // over 50 KB, at most 57,000 objects); a document of 100,000 one-line
  // pages needs 4.2 million (28 MB, 0.15 a byte; damaged, the same), with
  // object streams 4.3 million in 13.4 MB (0.32 a byte, 4.5 % below its
  // allowance: the densest real layout the rate keeps room for).
  uint64_t parsed_objects_floor = 500'000;
  uint32_t parsed_objects_per_kilobyte = 300;
  uint64_t max_parsed_objects = 6'000'000;
};

ProcessSetting<PdfLimits>& pdf_limits_setting();
inline PdfLimits pdf_limits() { return pdf_limits_setting().get(); }

}  // namespace vx::pdf
