// The licence bits of a TrueType program (the OS/2 table's fsType), read
// before an installed font is embedded into a document.
#pragma once

#include <string>

namespace vx::pdf::detail {

// Whether the program may be embedded as a subset: not with
// restricted-licence embedding alone, with bitmap embedding only or with no
// subsetting; a program without an OS/2 table counts as installable.
bool installed_font_embedding_permitted(const std::string& program);

}  // namespace vx::pdf::detail
