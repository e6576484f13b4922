// A font program cut down to some glyphs with HarfBuzz's subsetter: the
// writer's embedded fonts and the installed fonts the PDF/A conversion
// embeds.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vx::pdf::detail {

// The subset of face `index` of `program`: the glyphs given (and what
// composite glyphs use) and the characters given, with HarfBuzz's subset
// `flags`. Empty on failure.
std::string subset_font_program(const std::string& program, unsigned int index, const std::set<uint32_t>& glyphs,
                                const std::set<uint32_t>& characters, unsigned int flags);

}  // namespace vx::pdf::detail
