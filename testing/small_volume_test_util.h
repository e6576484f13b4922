// A small tmpfs mounted over a test's folder, for tests that need a full
// volume (ENOSPC from the system itself). Mounting needs CAP_SYS_ADMIN (a
// root test run); where it is refused, `mounted()` is false and the test
// skips. The mount is detached when the object goes. Test-only; one
// object per folder.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vx::test {

class SmallVolume {
 public:
  // Mounts a tmpfs of `bytes` (rounded up to pages) over the existing
  // folder `path`.
  SmallVolume(const std::string& path, size_t bytes) : path_(path) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount was refused.
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace vx::test
