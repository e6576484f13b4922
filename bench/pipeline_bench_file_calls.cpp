#include "bench/pipeline_bench_file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/files/file_io.h"

namespace vx::bench {
namespace {

constexpr size_t kBareBlobBytes = 64 * 1024;
// The share bytes of the project's share-mode emulation.
constexpr off_t kBareShareBase = INT64_MAX - 8;

bool set_bare_lock(int fd, short type, off_t start, off_t len, int command) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, command, &fl) == 0;
}

}  // namespace

BareBlobFiles::BareBlobFiles(const std::string& folder, int documents, int blobs)
    : folder_(folder), documents_(documents), blobs_(blobs) {
  if (::mkdir((folder_ + "temp").c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make " + folder_ + "temp");
  std::string bytes(kBareBlobBytes, '\0');
  // The files are made untimed, through the project's one way of writing.
  vx::ReplaceOptions options;
  options.durability = vx::Durability::none;
  options.mode = 0644;
  for (int d = 0; d < documents_; ++d)
    for (int b = 0; b < blobs_; ++b) {
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((d * 31 + b * 7 + i) & 0xFF);
      const std::string path = source(d, b);
      if (!vx::replace_file(path, bytes, options).ok()) throw std::runtime_error("cannot write " + path);
    }
}

BareBlobFiles::~BareBlobFiles() {
  for (int d = 0; d < documents_; ++d)
    for (int b = 0; b < blobs_; ++b) {
      ::unlink(source(d, b).c_str());
      ::unlink(target(d, b).c_str());
    }
  ::rmdir((folder_ + "temp").c_str());
}

std::string BareBlobFiles::source(int index, int blob) const {
  return folder_ + "d" + std::to_string(index) + "b" + std::to_string(blob) + ".pdf";
}

std::string BareBlobFiles::target(int index, int blob) const {
  return folder_ + "temp/d" + std::to_string(index) + "b" + std::to_string(blob) + ".pdf";
}

bool BareBlobFiles::fail(const std::string& call, const std::string& path) {
  if (failure_.empty()) failure_ = call + " " + path + ": " + std::strerror(errno);
  return false;
}

bool BareBlobFiles::run(int index) {
  if (index >= documents_) return fail("no files made for document " + std::to_string(index), "");
  for (int b = 0; b < blobs_; ++b) {
    const std::string from = source(index, b);
    const std::string to = target(index, b);
    const std::string temp = folder_ + "temp/.~vxcopy-" + std::to_string(index) + "-" + std::to_string(b);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return fail("open", from);
    bool ok = set_bare_lock(in, F_RDLCK, kBareShareBase + 0, 1, F_OFD_SETLK) &&
              set_bare_lock(in, F_RDLCK, kBareShareBase + 3, 1, F_OFD_SETLK);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kBareShareBase + 1;
    probe.l_len = 2;
    ok = ok && fcntl(in, F_OFD_GETLK, &probe) == 0 && fcntl(in, F_SETSIG, SIGURG) == 0 &&
         fcntl(in, F_SETLEASE, F_RDLCK) == 0 && fcntl(in, F_SETLEASE, F_UNLCK) == 0;
    if (!ok) {
      ::close(in);
      return fail("share-mode calls on", from);
    }
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (out < 0) {
      ::close(in);
      return fail("create", temp);
    }
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ok = copied == static_cast<ssize_t>(kBareBlobBytes) && ::futimens(out, times) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) return fail("copy to", temp);
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return fail("rename", to);
    struct stat st {};
    if (::stat(to.c_str(), &st) != 0) return fail("stat", to);
    if (::chmod(to.c_str(), 0444) != 0 || ::chmod(to.c_str(), 0644) != 0) return fail("chmod", to);
    if (::unlink(to.c_str()) != 0) return fail("unlink", to);
    if (::unlink(from.c_str()) != 0) return fail("unlink", from);
  }
  return true;
}

}  // namespace vx::bench
