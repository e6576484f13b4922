#include "foundation/tools_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "foundation/files_internal.h"

namespace vx {

bool read_whole_file(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool replace_file(const std::string& path, const std::string& bytes) {
  mode_t mode = 0644;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string temp = path + ".vxtmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&] {
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    errno = err;
    return false;
  };
  if (fchmod(fd, mode) != 0) return fail();
  if (!write_all(fd, bytes)) return fail();
  if (fsync(fd) != 0) return fail();
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    errno = err;
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    errno = err;
    return false;
  }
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
