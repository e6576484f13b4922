/*
 * Both public functions go through one helper that opens the lock file, calls flock on it and
 * hands the descriptor over only once the lock is held.
 */
#include "platform/files/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

namespace vx {

namespace {

Status lock_file(const std::string& path, UniqueFd& fd, int operation) {
  UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.valid()) return Status::FromErrno("open", path);
  int rc;
  do {
    rc = ::flock(lock.get(), operation);
  } while (rc != 0 && errno == EINTR);
  // Held elsewhere counts as Ok and leaves fd untouched, so the caller passes in an invalid fd and
  // tests valid() afterwards.
  if (rc != 0 && (operation & LOCK_NB) && errno == EWOULDBLOCK) return Status::Ok();
  if (rc != 0) return Status::FromErrno("flock", path);
  fd = std::move(lock);
  return Status::Ok();
}

}  // namespace

Status lock_file_exclusive(const std::string& path, UniqueFd& fd) { return lock_file(path, fd, LOCK_EX); }

Status try_lock_file_exclusive(const std::string& path, UniqueFd& fd) {
  return lock_file(path, fd, LOCK_EX | LOCK_NB);
}

}  // namespace vx
