// The Levenshtein distance of two UTF-16 texts over code units (insertion,
// deletion and substitution of one code unit each cost 1), computed with
// bit-parallel columns: one 64-bit word per 64 code units of the shorter
// text. Behind TvxMath's edit distance. Stateless apart from per-thread
// scratch tables; safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace vx {

size_t levenshtein_distance(std::u16string_view a, std::u16string_view b);

}  // namespace vx
