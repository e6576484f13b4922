/*
 * Rewrites a whole file through a temp file next to it and offers stateless text helpers: line
 * splitting for OS files, and character scans callers use to refuse text that would break a
 * one-line entry.
 */
#include "foundation/tools_files.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/files/file_io.h"

namespace vx {

bool replace_keeping_mode(const std::string& path, const std::string& bytes) {
  ReplaceOptions options;
  options.durability = Durability::file;
  options.mode = 0644;
  struct stat st {};
  // A failing stat, as for a new file, leaves 0644; 07777 keeps the set-id and sticky bits too.
  if (stat(path.c_str(), &st) == 0) options.mode = static_cast<int>(st.st_mode & 07777);
  options.temp = path + ".vxtmp-XXXXXX";
  return replace_file(path, bytes, options).SetErrno();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end;
    size_t len = stop - start;
    if (len > 0 && text[stop - 1] == '\r') --len;
    lines.emplace_back(text, start, len);
    if (end == std::string::npos) break;
    // After a final "\n" start equals the size, so "a\n" gives one line, not two.
    start = end + 1;
  }
  return lines;
}

bool has_line_break_or_nul(std::u16string_view text) {
  for (char16_t c : text)
    if (c == u'\r' || c == u'\n' || c == 0) return true;
  return false;
}

bool has_blank_or_control(std::u16string_view text) {
  for (char16_t c : text)
    if (c <= 0x20) return true;
  return false;
}

}  // namespace vx
