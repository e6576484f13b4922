// The PDF/A structural checker: 25 rules of PDF/A parts 1 to 3 that can be
// decided from the file's structure (header, trailer, stream keywords, XMP
// and document information, output intent, fonts, colour spaces, actions,
// forms, annotations, transparency, embedded files), on qpdf, platform/xml
// and FreeType. Not a full validator: it is what the PDF writer runs before it
// writes a PDF/A claim, what the PDF/A conversion runs afterwards, and what
// the tests of every written PDF run. The part (1, 2 or 3) of the part-
// dependent rules is the file's own claim (2 when it claims none).
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::pdf {

constexpr int32_t kPdfaRuleCount = 25;

// The rules by number, 1 to kPdfaRuleCount.
enum PdfaRule : int32_t {
  kRuleHeader = 1,                 // %PDF-1.n and a binary comment line
  kRuleTrailerId = 2,              // /ID of two strings
  kRuleNotEncrypted = 3,           // no /Encrypt
  kRuleSyntax = 4,                 // reads without repair, a page tree with pages
  kRuleMetadataStream = 5,         // catalog /Metadata, unfiltered
  kRuleXmpClaim = 6,               // well-formed XMP with a valid pdfaid claim
  kRuleXpacketHeader = 7,          // no bytes or encoding attribute
  kRuleInfoMatchesXmp = 8,         // Info entries equal their XMP properties
  kRuleOutputIntent = 9,           // ICC profile fits /N, one profile
  kRuleDeviceColour = 10,          // device colour only as the intent allows
  kRuleFontsEmbedded = 11,         // every font embedded
  kRuleFontWidths = 12,            // widths agree with the font program
  kRuleFontProgram = 13,           // the font program reads
  kRuleExternalStreams = 14,       // no /F, /FFilter, /FDecodeParms on streams
  kRuleFilters = 15,               // no LZWDecode, no Crypt
  kRuleJavaScript = 16,            // no JavaScript, no /AA
  kRuleForbiddenActions = 17,      // no Launch, Sound, Movie, ...
  kRuleForms = 18,                 // no XFA, no NeedAppearances true
  kRuleAnnotationFlags = 19,       // printed, not hidden, invisible, NoView
  kRuleAnnotationAppearance = 20,  // /AP with /N only
  kRuleGraphics = 21,              // no Interpolate, Alternates, OPI, PS, TR
  kRuleTransparency = 22,          // part 1: no transparency
  kRuleEmbeddedFiles = 23,         // by part: none, PDF only, /AF with /AFRelationship
  kRuleJpxInPart1 = 24,            // part 1: no JPXDecode
  kRuleStreamKeywords = 25,        // EOL after stream and before endstream, /Length exact
};

// The text of a rule ("fonts: every font is embedded"); empty outside 1-24.
const char* pdfa_rule_text(int32_t rule);

// A failed rule with the pages (from 1) where a page-level rule failed; an
// empty list for a rule that failed for the document as a whole.
struct PdfaFailure {
  int32_t rule = 0;
  std::string text;
  std::vector<int32_t> pages;
};

// The failed rules of a PDF in memory, in rule order; empty when every
// rule holds. A file that qpdf cannot open fails rule 4 (rule 3 when it is
// encrypted) and is not looked at further.
std::vector<PdfaFailure> check_pdfa(std::string_view bytes);
// The same for a file, read whole (a file that cannot be read fails rule 4).
std::vector<PdfaFailure> check_pdfa_file(const std::string& path);

}  // namespace vx::pdf
