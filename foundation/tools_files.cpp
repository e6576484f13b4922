#include "foundation/tools_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "foundation/files_internal.h"
#include "platform/files/shared_open.h"

namespace vx {

namespace {

// Closes `fd` and removes `temp` (when given), keeping the errno of the
// failure; always false.
bool fail_keeping_errno(UniqueFd& fd, const std::string* temp = nullptr) {
  int err = errno;
  fd.close();
  if (temp) unlink(temp->c_str());
  errno = err;
  return false;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_keeping_errno(fd);
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

bool replace_file(const std::string& path, const std::string& bytes) {
  mode_t mode = 0644;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string temp = path + ".vxtmp-XXXXXX";
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  if (fchmod(fd.get(), mode) != 0 || !write_all(fd.get(), bytes) || fsync(fd.get()) != 0 || !fd.close() ||
      rename(temp.c_str(), path.c_str()) != 0)
    return fail_keeping_errno(fd, &temp);
  return true;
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
