// Fonts that a document names without embedding them, embedded by the PDF/A
// conversion (pdf_pdfa_convert.cpp) from a free font with the same metrics:
// the 35 PostScript fonts (Helvetica, Times, Courier, Symbol, ZapfDingbats,
// and the others of the set) and their TrueType look-alikes (Arial, Times New
// Roman, Courier New) from the URW Type 1 fonts fontconfig finds. No glyph
// moves: a font's /Widths stay, and a font without them gets the standard
// metrics written out; the checker then compares them with the program like
// any other font's. Inside platform/pdf only; one call per document, on its
// thread.
#pragma once

#include <string>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

// One font the call embedded: its /BaseFont and the file of the program.
struct EmbeddedFont {
  std::string base_font;
  std::string file;
};

// Embeds a program in every simple font that the pages reach (their
// resources, the forms and patterns they draw, the appearances of their
// annotations) and that has none, where a substitute is known and installed;
// the fonts it embedded. A font it cannot embed is left as it was.
std::vector<EmbeddedFont> embed_missing_fonts(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages);

// The URW family and style that stand in for a font of that /BaseFont
// (subset tag and all), given whether its descriptor says bold or italic;
// false for a name outside the set.
bool standard_font_substitute(const std::string& base_font, bool bold, bool italic, std::string& family,
                              std::string& style);

}  // namespace vx::pdf::detail
