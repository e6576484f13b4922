// Reading values of initialisation files (INI): the system's profile reader
// as the link files and the start-parameter defaults use it. Section and key
// names compare without regard to case; blanks around a value and one pair of
// enclosing quotes are dropped. Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The value of `key` in `section` of an initialisation file's text; empty
// when absent. Values are cut to the 2047 characters the profile reader gives.
std::optional<std::u16string> find_profile_value(std::u16string_view text, std::u16string_view section,
                                                 std::u16string_view key);
inline std::u16string profile_value(std::u16string_view text, std::u16string_view section, std::u16string_view key) {
  return find_profile_value(text, section, key).value_or(u"");
}

// The decoded text of a file (UTF-8 or UTF-16 with byte-order mark, UTF-8,
// else ANSI); empty when it cannot be opened, what could be read when
// reading fails on the way.
std::u16string read_profile_file(const std::string& path);

}  // namespace vx
