// The Unicode of the glyph names of the Zapf Dingbats font ("a1" to "a191"
// and the others of its set), which the common glyph list does not hold: a
// reader knows them at best by the font's name. The PDF/A conversion writes
// them into the /ToUnicode map of the Dingbats program it embeds
// (pdf_pdfa_font_embed.cpp). Stateless; safe on any thread.
#pragma once

#include <string_view>

namespace vx::pdf::detail {

// The character of a Dingbats glyph name (the space included); 0 for a name
// outside the set.
char32_t dingbats_glyph_unicode(std::string_view name);

}  // namespace vx::pdf::detail
