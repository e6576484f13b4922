// Small file helpers of the TvxTools sources: replacing an OS file (services,
// hosts) keeping its mode, splitting lines, checking texts. Whole files are
// read with platform/files/file_io.h. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Replaces `path` with `bytes` (file_io.h, Durability::file, temp file
// "<path>.vxtmp-XXXXXX") keeping the mode of the file it replaces (0644 for
// a new one). False (errno set) when any step fails.
bool replace_keeping_mode(const std::string& path, const std::string& bytes);

// Lines of a text without their CR/LF endings; a last line without a
// line end counts, an empty text has no lines.
std::vector<std::string> split_lines(const std::string& text);

// True when the text holds a CR, LF or NUL.
bool has_line_break_or_nul(std::u16string_view text);
// True when the text holds a character at or below U+0020.
bool has_blank_or_control(std::u16string_view text);

}  // namespace vx
