// The advances of a bare CFF font program (/FontFile3 of /Type1C or
// /CIDFontType0C) rewritten, for the width repair of PDF/A output
// (pdf_font_width_repair.cpp): a Type 2 glyph's advance is the optional
// first operand of its charstring (nominalWidthX plus that operand, or
// defaultWidthX without it), so those operands are set, dropped or added
// for the glyphs asked (a width a subroutine pushes first brought into the
// charstring in place of the call) and the program is written again with
// its offsets recomputed. Inside platform/pdf only; stateless.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vx::pdf::detail {

// True when `program` opens like a bare CFF program (no sfnt wrapper).
bool looks_like_bare_cff(const std::string& program);

// `program` is a bare CFF program holding one font with Type 2 charstrings
// whose font matrix is 1/1000 of the em; `advances` maps glyphs to their
// advances in charstring units: a name-keyed font's glyph indexes, a
// CID-keyed font's CIDs (the glyph indexes FreeType gives the program).
// Gives in `out` the program whose glyphs asked for have those advances,
// every other byte of each charstring as it was. False, `out` untouched,
// when the program does not read (its structure or a charstring asked for
// breaks off or points outside it), is of another kind (CFF2, several
// fonts, synthetic, another font matrix or charstring type), when a glyph
// asked for is missing, or when its charstring draws or computes before
// its width is known (an operator other than a hint, a moveto, endchar or
// a subroutine call first), or when finding the widths asked runs more
// charstring bytes (subroutines counted each time they run) than about a
// million plus 16 per byte of the program.
bool cff_with_advances(const std::string& program, const std::map<uint32_t, int32_t>& advances, std::string& out);

}  // namespace vx::pdf::detail
