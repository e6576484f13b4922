// Small file helpers of the TvxTools sources: reading a whole file of the OS
// and replacing one through a temp file and a rename, so a reader never sees
// half a file. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The whole file; false (errno set) when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::string& bytes);

// Writes `bytes` to a temp file beside `path` with the mode of the file it
// replaces (0644 for a new one), flushes it and renames it over `path`.
// False (errno set) when any step fails; the temp file is removed then.
bool replace_file(const std::string& path, const std::string& bytes);

// Lines of a text without their CR/LF endings; a last line without a
// line end counts, an empty text has no lines.
std::vector<std::string> split_lines(const std::string& text);

// True when the text holds a CR, LF or NUL.
bool has_line_break_or_nul(std::u16string_view text);
// True when the text holds a character at or below U+0020.
bool has_blank_or_control(std::u16string_view text);

}  // namespace vx
