// What the tests of the PDF writer read back from a written PDF with qpdf
// itself (not through the layer under test): the image streams of each
// page as stored, the outline, the logical structure, the catalog's and a
// page's keys, and the embedded files' dictionaries. Test-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/pdfa_check.h"

namespace vx::test {

// An image XObject a page names, as stored.
struct StoredImage {
  int32_t page = 0;          // from 1
  std::string filter;        // the last filter ("/DCTDecode"), empty for none
  std::string raw;           // the stream's bytes as stored
  std::string dictionary;    // the stream dictionary, unparsed
};
// The image XObjects of every page's resources (forms followed), in page order.
std::vector<StoredImage> stored_images(const std::string& pdf);

// One outline item: its depth (0 top level), title (UTF-8) and the page
// (from 1) its /GoTo action or /Dest names; 0 for none. `goto_action` says
// whether an /A of type /GoTo holds it.
struct OutlineItem {
  int32_t depth = 0;
  std::string title;
  int32_t page = 0;
  bool goto_action = false;
  std::string destination;  // the destination array after its page, unparsed ("/XYZ null null 1")
};
std::vector<OutlineItem> outline_items(const std::string& pdf);

// One element of the logical structure below /StructTreeRoot, depth first.
struct StructureElement {
  std::string type;  // "/Document", "/Figure", "/P"
  int32_t page = 0;  // /Pg, from 1; 0 for none
  std::string alt;   // UTF-8
  bool has_alt = false;
};
std::vector<StructureElement> structure_elements(const std::string& pdf);

// A key of the catalog (of page `page`, from 1; of the document
// information), unparsed (an indirect object as its content, the objects it
// names as references); empty when missing. A text string of the
// information comes as UTF-8.
std::string catalog_entry(const std::string& pdf, const std::string& key);
std::string page_entry(const std::string& pdf, int32_t page, const std::string& key);
std::string info_entry(const std::string& pdf, const std::string& key);

// The embedded files: the filespec dictionary and its stream dictionary, unparsed.
struct StoredAttachment {
  std::string filespec;
  std::string stream_dictionary;
  std::string bytes;  // decoded
};
std::vector<StoredAttachment> stored_attachments(const std::string& pdf);

// The failed rules of the PDF/A checker as one line for a test's message:
// "rule (text) pN ...; " each, "none" for none.
std::string pdfa_failures_text(const std::vector<vx::pdf::PdfaFailure>& failures);

}  // namespace vx::test
