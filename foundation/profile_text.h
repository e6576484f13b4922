// Initialisation files (INI): the system's profile reader as the link files,
// the start-parameter defaults and the scripts' ReadIni use it, and the
// writer of the scripts' WriteIni. Section and key names compare without
// regard to case; blanks around a value and one pair of enclosing quotes are
// dropped when reading. Stateless; safe on any thread (two writers of one
// file at once may lose one of their values).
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

// `text` with `key` in `section` set to `value`: the first line of the key in
// the section becomes "key=value", a missing key goes after the section's
// last non-blank line, a missing section is appended at the end. Every other
// line keeps its text and its line end; new lines end as the text's first
// line does (LF in a text without one).
std::u16string set_profile_value(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                                 std::u16string_view value);

// Sets the value in the file at `path` (created when missing): its text, as
// read_profile_file decodes it, through set_profile_value, written as UTF-8
// through a temp file beside it and a rename, keeping its mode. False (errno
// set) when the file exists but cannot be read, or cannot be written; the
// file then stays as it was.
bool write_profile_value(const std::string& path, std::u16string_view section, std::u16string_view key,
                         std::u16string_view value);

}  // namespace vx
