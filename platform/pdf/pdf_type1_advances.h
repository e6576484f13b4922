// The advances of a Type 1 font program rewritten, for the width repair of
// PDF/A output (pdf_font_width_repair.cpp): a Type 1 glyph's advance is the
// width operand of the hsbw (or sbw) that opens its charstring, so the
// private part is decrypted, those operands are replaced for the glyphs
// asked, and the part is encrypted again. Inside platform/pdf only;
// stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vx::pdf::detail {

// `program` is a /FontFile's bytes: `clear` bytes of clear text, then the
// binary eexec part, then the trailer (`binary` bytes when known, else the
// rest up to the trailer's zeros). Gives in `out` the program with the
// advances (in charstring units) of the named glyphs set and in
// `out_binary` the new length of its binary part. False, `out` untouched,
// when the program is not one this reads (a hexadecimal eexec part, no
// /CharStrings, a glyph asked for that is missing or does not open with
// hsbw or sbw).
bool type1_with_advances(const std::string& program, size_t clear, size_t binary,
                         const std::map<std::string, int32_t>& advances, std::string& out, size_t& out_binary);

}  // namespace vx::pdf::detail
