#include "platform/files/shared_open.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace vx {

namespace {

// The four share bytes lie just below the largest offset a lock may reach.
constexpr off_t kShareBase = INT64_MAX - 8;
enum ShareByte { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool take_shared_byte(int fd, ShareByte which) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds a lock on the range.
bool range_locked_by_other(int fd, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// True when another open file description holds one of the share bytes
// marked in `tested` (indexed by ShareByte). The marked bytes are tested in
// one look over the span from the first to the last of them; only a lock
// found there in a span with unmarked bytes between is looked at byte by
// byte, so the usual answer (no conflict) costs one call.
bool share_conflict(int fd, const bool (&tested)[4]) {
  int first = -1, last = -1;
  for (int i = 0; i < 4; ++i) {
    if (!tested[i]) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return false;
  if (!range_locked_by_other(fd, kShareBase + first, last - first + 1)) return false;
  bool gaps = false;
  for (int i = first; i <= last; ++i) gaps = gaps || !tested[i];
  if (!gaps) return true;
  for (int i = first; i <= last; ++i)
    if (tested[i] && range_locked_by_other(fd, kShareBase + i, 1)) return true;
  return false;
}

// Tries a lease of `type` and gives it back at once. 1: granted, 0: refused
// because of other opens, -1: leases not possible here (not the owner, file
// system without leases). A lease break in the short window is signalled
// with SIGURG, which is ignored by default, rather than SIGIO, which ends
// the process.
int probe_lease(int fd, int type) {
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
  if (fcntl(fd, F_SETLEASE, type) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return 1;
  }
  return errno == EAGAIN ? 0 : -1;
}

}  // namespace

UniqueFd open_shared(const std::string& os_path, uint16_t access_mode, int open_flags, mode_t create_mode) {
  const int access = access_mode & 0x3;
  const int share = access_mode & 0xF0;
  const bool reads = access != 1;
  const bool writes = access != 0;
  const bool deny_read = share <= 0x10 || share == 0x30;
  const bool deny_write = share <= 0x20;
  const bool truncate = (open_flags & O_TRUNC) != 0;
  const int flags = (open_flags & ~(O_TRUNC | O_ACCMODE)) | O_CLOEXEC;

  bool can_lock = true;
  UniqueFd fd(::open(os_path.c_str(), (access == 0 ? O_RDONLY : O_RDWR) | flags, create_mode));
  if (!fd.valid() && access == 1 && errno == EACCES) {
    fd = UniqueFd(::open(os_path.c_str(), O_WRONLY | flags, create_mode));
    can_lock = false;  // read locks need a readable descriptor
  }
  if (!fd.valid()) return fd;

  if (can_lock) {
    bool ok = (!reads || take_shared_byte(fd.get(), kReads)) && (!writes || take_shared_byte(fd.get(), kWrites)) &&
              (!deny_read || take_shared_byte(fd.get(), kDeniesRead)) &&
              (!deny_write || take_shared_byte(fd.get(), kDeniesWrite));
    // A whole-file write lock of another program blocks our bytes: a
    // conflict. Locks the file system does not support (some network file
    // systems) leave sharing unchecked rather than making every open fail.
    if (!ok && (errno == EAGAIN || errno == EACCES)) {
      fd.close();
      errno = EBUSY;
      return fd;
    }
    if (ok) {
      // The bytes whose holders conflict with this open.
      const bool tested[4] = {deny_read, deny_write, reads, writes};
      bool conflict = share_conflict(fd.get(), tested);
      // Writers that do not take part in the share locks (other programs).
      if (!conflict && deny_write && access == 0) conflict = probe_lease(fd.get(), F_RDLCK) == 0;
      if (conflict) {
        fd.close();
        errno = EBUSY;
        return fd;
      }
    }
  }
  if (truncate && ftruncate(fd.get(), 0) != 0) {
    int saved = errno;
    fd.close();
    errno = saved;
  }
  return fd;
}

bool file_in_use(int fd) {
  if (range_locked_by_other(fd, 0, 0)) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return true;
  } else {
    flock(fd, LOCK_UN);
  }
  return probe_lease(fd, F_WRLCK) == 0;
}

}  // namespace vx
