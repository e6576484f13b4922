// Inside the fixture library: a document made with qpdf written to memory,
// and the embedded font of the PDF/A fixtures. Only the fixtures' .cpp
// files include it.
#pragma once

#include <qpdf/QPDF.hh>

#include <string>

namespace vx::test {

// The document's bytes as qpdf writes them, with a fixed /ID.
std::string written_pdf(QPDF& pdf);

// Liberation Sans as a TrueType font of the document: WinAnsiEncoding, the
// whole program embedded, /Widths of codes 32 to 126 from FreeType.
QPDFObjectHandle pdfa_sans_font(QPDF& pdf);

}  // namespace vx::test
