// The font files fontconfig lists for a pattern, for the fonts the PDF/A
// conversion embeds.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace vx::pdf::detail {

// The first by path (whatever order fontconfig lists them in) of the files
// of the fonts that match `pattern`; with `whole_files`, fonts that are a
// member of a collection (an index other than 0) do not count. Empty when
// none.
std::string first_listed_font_file(FcPattern* pattern, bool whole_files);

}  // namespace vx::pdf::detail
