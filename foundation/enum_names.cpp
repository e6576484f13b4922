/*
 * Finds the ordinal of an enumeration member from its text, ignoring ASCII case, through one
 * linear search that the UTF-16 and 8-bit overloads share.
 */
#include "foundation/enum_names.h"

namespace vx {
namespace {

constexpr char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

template <class Text>
int find_ordinal(std::span<const std::string_view> names, Text name) {
  for (size_t ordinal = 0; ordinal < names.size(); ++ordinal) {
    std::string_view member = names[ordinal];
    if (member.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < member.size() && same; ++i) {
      // Member names are ASCII; any other character matches none of them.
      char32_t c = static_cast<std::make_unsigned_t<typename Text::value_type>>(name[i]);
      // Both sides are folded, so "VXAL_RIGHT" finds vxAL_Right at ordinal 1. Only a to z change.
      same = ascii_upper(c) == ascii_upper(static_cast<unsigned char>(member[i]));
    }
    if (same) return static_cast<int>(ordinal);
  }
  // An empty name also ends here, as no member has length zero.
  return -1;
}

}  // namespace

int enum_ordinal_of(std::span<const std::string_view> names, std::u16string_view name) {
  return find_ordinal(names, name);
}

int enum_ordinal_of(std::span<const std::string_view> names, std::string_view name) {
  return find_ordinal(names, name);
}

}  // namespace vx
