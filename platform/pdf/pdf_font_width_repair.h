// The width repair of PDF/A output: where a font's declared widths and its
// embedded TrueType, OpenType, Type 1 or bare CFF program disagree, the
// program's horizontal metrics (the charstring widths of a Type 1 or CFF
// program) are rewritten to the widths. Readers place each glyph by the
// declared widths, so no glyph moves and the text stays as it is laid out;
// only the program's advances change. Used by the PDF/A conversion and by
// the saves of created PDF/A documents. Inside platform/pdf only;
// stateless, one document per call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

// Rewrites the font programs of `qpdf` whose advances disagree (by more
// than a thousandth of the em) with the widths of the codes `pages` show
// (their content, what it draws, their annotations' appearances); only the
// glyphs shown change. Returns how many programs were rewritten. A glyph
// two codes want at different widths, a width the program's units cannot
// hold, a Type 1 or CFF program whose em is not 1000 units, a Type 1
// program whose private part does not read (pdf_type1_advances.h) and a
// CFF program this cannot rewrite (pdf_type2_advances.h) are left as they
// are.
int32_t repair_font_widths(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages);

// An sfnt (TrueType or OpenType) program with the advances of these glyphs
// set (font units); its other metrics stay. False, with `out` untouched,
// when the program is no sfnt this can rewrite.
bool sfnt_with_advances(const std::string& program, const std::map<uint32_t, uint16_t>& advances,
                        std::string& out);

}  // namespace vx::pdf::detail
