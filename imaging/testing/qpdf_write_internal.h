// Inside the fixture library: a document made with qpdf written to memory.
// Only the fixtures' .cpp files include it.
#pragma once

#include <qpdf/QPDF.hh>

#include <string>

namespace vx::test {

// The document's bytes as qpdf writes them, with a fixed /ID.
std::string written_pdf(QPDF& pdf);

}  // namespace vx::test
