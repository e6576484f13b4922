// An exclusive lock on a lock file between processes (flock): whoever holds
// it may do a one-time job that must not run twice at once, such as making a
// new installation. The lock goes with the descriptor, so a process that
// ends or is killed releases it. Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/rtl/status.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

// Opens `path` (created with mode 0600 when missing; a symbolic link is
// refused) and waits until this open holds the exclusive lock on it. `fd`
// keeps the lock until it is closed.
Status lock_file_exclusive(const std::string& path, UniqueFd& fd);
// As lock_file_exclusive without waiting: when another open holds the lock
// the result is Ok and `fd` stays invalid.
Status try_lock_file_exclusive(const std::string& path, UniqueFd& fd);

}  // namespace vx
