#include "platform/files/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/files/shared_open.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string default_temp(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".vxtmp-XXXXXX";
}

bool is_unique_pattern(const std::string& temp) {
  return temp.size() >= 6 && temp.compare(temp.size() - 6, 6, "XXXXXX") == 0;
}

// Creates the temp file of replace_file_with: a name ending in "XXXXXX"
// made unique, any other name created or truncated.
UniqueFd create_temp(std::string& temp, bool new_file_mode) {
  const mode_t mode = new_file_mode ? 0666 : 0600;
  if (!is_unique_pattern(temp))
    return UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!new_file_mode) return UniqueFd(::mkostemp(temp.data(), O_CLOEXEC));
  // mkostemp always gives 0600; the same unique name with the umask's mode.
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device random;
  const size_t start = temp.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = start; i < temp.size(); ++i) temp[i] = kLetters[random() % (sizeof kLetters - 1)];
    UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

}  // namespace

// A regular file is read straight into a string of its size (one block of
// memory, no copies); whatever it holds beyond that size by the time it is
// read (it grew meanwhile), and any other kind of file, is read in blocks.
Status read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Status::FromErrno("open", path);
  struct stat st;
  size_t filled = 0;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.resize(static_cast<size_t>(st.st_size));
    while (filled < bytes.size()) {
      ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const Status failed = Status::FromErrno("read", path);
        bytes.resize(filled);
        return failed;
      }
      if (n == 0) break;  // it shrank meanwhile
      filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    if (filled < static_cast<size_t>(st.st_size)) return Status::Ok();
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno("read", path);
    if (n == 0) return Status::Ok();
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// Sized to a regular file, with a byte to spare, so that its end is seen
// without another buffer; doubled when the file grew meanwhile, and grown
// from a block for any other kind of file. A read of a regular file that
// gives less than asked and ends at the size it had when opened is at its
// end: no further read to see it.
Status read_whole_file(const std::string& path, FileBytes& bytes) {
  bool larger = false;
  return read_whole_file(path, bytes, -1, larger);
}

Status read_whole_file(const std::string& path, FileBytes& bytes, int64_t max_size, bool& larger) {
  bytes = FileBytes();
  larger = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Status::FromErrno("open", path);
  struct stat st;
  size_t capacity = 65536;
  size_t regular_size = 0;  // 0: not a regular file, or an empty one
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (max_size >= 0 && st.st_size > max_size) {
      larger = true;
      return Status::Ok();
    }
    regular_size = static_cast<size_t>(st.st_size);
    capacity = regular_size + 1;
  }
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  size_t filled = 0;
  for (;;) {
    if (filled == capacity) {
      std::unique_ptr<char[]> larger_data = std::make_unique_for_overwrite<char[]>(2 * capacity);
      std::memcpy(larger_data.get(), data.get(), filled);
      data = std::move(larger_data);
      capacity *= 2;
    }
    const size_t asked = capacity - filled;
    const ssize_t n = ::read(fd.get(), data.get() + filled, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno("read", path);
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (regular_size > 0 && filled == regular_size && static_cast<size_t>(n) < asked) break;
  }
  bytes.data = std::move(data);
  bytes.size = filled;
  return Status::Ok();
}

Status write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t count = bytes.size();
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Status::Error("write", "", n < 0 ? errno : EIO);
    data += n;
    count -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status copy_bytes(int in, int out) {
  for (;;) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n == 0) return Status::Ok();
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return Status::FromErrno("copy", "");
  }
  std::vector<char> block(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno("read", "");
    if (n == 0) return Status::Ok();
    Status s = write_all(out, std::string_view(block.data(), static_cast<size_t>(n)));
    if (!s) return s;
  }
}

Status replace_file(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  return replace_file_with(path, options, [&](int fd) { return write_all(fd, bytes); });
}

UniqueFd open_for_append(const std::string& path, bool create, int mode) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

UniqueFd open_for_rewrite(const std::string& path, int mode) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

UniqueFd create_new_file_at(int dir_fd, const std::string& leaf, int mode) {
  return UniqueFd(
      ::openat(dir_fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode)));
}

Status create_exclusive_file(const std::string& path, int mode, UniqueFd& fd) {
  fd = UniqueFd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode)));
  if (!fd.valid()) return Status::FromErrno("create", path);
  return Status::Ok();
}

Status write_exclusive_file(const std::string& path, std::string_view bytes, int mode) {
  UniqueFd fd;
  Status s = create_exclusive_file(path, mode, fd);
  if (!s) return s;
  s = write_all(fd.get(), bytes);
  if (!s) s = Status::Error(s.operation(), path, s.code());
  if (s && !fd.close()) s = Status::FromErrno("close", path);
  if (!s) {
    fd.close();
    ::unlink(path.c_str());
  }
  return s;
}

UniqueFd create_temp_beside(const std::string& path, std::string& temp) {
  temp = default_temp(path);
  return create_temp(temp, true);
}

Status replace_file_with(const std::string& path, const ReplaceOptions& options, const ContentWriter& write) {
  std::string temp = options.temp.empty() ? default_temp(path) : options.temp;
  UniqueFd fd = create_temp(temp, options.new_file_mode);
  if (!fd.valid()) return Status::FromErrno("create", temp);
  Status s;
  if (options.mode >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(options.mode)) != 0)
    s = Status::FromErrno("chmod", temp);
  if (s) {
    s = write(fd.get());
    if (!s && s.path().empty()) s = Status::Error(s.operation(), temp, s.code());
  }
  if (s && options.durability != Durability::none && ::fsync(fd.get()) != 0) s = Status::FromErrno("fsync", temp);
  if (s && !fd.close()) s = Status::FromErrno("close", temp);
  if (s) {
    if (options.no_replace)
      s = rename_no_replace(temp, path);
    else if (::rename(temp.c_str(), path.c_str()) != 0)
      s = Status::FromErrno("rename", path);
  }
  if (!s) {
    fd.close();
    ::unlink(temp.c_str());
    return s;
  }
  if (options.durability == Durability::file_and_folder) {
    // The rename is done; a folder that cannot be flushed does not undo it.
    UniqueFd dir(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
  }
  return Status::Ok();
}

Status rename_replacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Status::FromErrno("rename", to);
  return Status::Ok();
}

Status rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Status::Ok();
  if (errno != EINVAL && errno != ENOSYS) return Status::FromErrno("rename", to);
  if (::link(from.c_str(), to.c_str()) != 0) return Status::FromErrno("link", to);
  ::unlink(from.c_str());
  return Status::Ok();
}

Status copy_file(const std::string& source, const std::string& destination, bool fail_if_exists) {
  UniqueFd in = open_shared(source, fmOpenRead | fmShareDenyWrite, O_NOCTTY);
  if (!in.valid()) return Status::FromErrno("open", source);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return Status::FromErrno("stat", source);
  if (!S_ISREG(st.st_mode)) return Status::Error("copy", source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  struct stat dst {};
  if (fail_if_exists && ::lstat(destination.c_str(), &dst) == 0) return Status::Error("copy", destination, EEXIST);
  ReplaceOptions options;
  options.durability = Durability::none;
  options.temp = folder_of(destination) + ".~vxcopy-XXXXXX";
  if (destination.rfind('/') == std::string::npos) options.temp = ".~vxcopy-XXXXXX";
  options.no_replace = fail_if_exists;
  return replace_file_with(destination, options, [&](int out) {
    Status s = copy_bytes(in.get(), out);
    if (!s) return s;
    if (::fchmod(out, st.st_mode & 07777) != 0) return Status::FromErrno("chmod", "");
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = st.st_mtim;
    if (::futimens(out, times) != 0) return Status::FromErrno("set times", "");
    return Status::Ok();
  });
}

bool is_write_temp_name(std::string_view leaf) {
  if (leaf.rfind(".~vxcopy-", 0) == 0) return true;
  const size_t mark = leaf.rfind(".vxtmp-");
  return leaf.size() > 1 && leaf[0] == '.' && mark != std::string_view::npos && mark > 1;
}

}  // namespace vx
