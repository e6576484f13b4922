/*
 * Closes, replaces or hands over one descriptor, with -1 standing for none.
 */
#include "platform/rtl/unique_fd.h"

#include <unistd.h>

namespace vx {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

UniqueFd::~UniqueFd() { close(); }

void UniqueFd::reset(int fd) {
  close();
  fd_ = fd;
}

bool UniqueFd::close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // Cleared even when close fails, because a retry could hit a reused number.
  fd_ = -1;
  return rc == 0;
}

}  // namespace vx
