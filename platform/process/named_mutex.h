// Named mutexes between processes: `flock` lock files "<folder>/<name>.lock"
// (opened with O_NOFOLLOW, mode 0600), the folder a setting with the
// environment override VX_LOCK_DIR. A lock belongs to its open file
// description, so a second lock of one name in the same process fails as in
// another process. The locks this process holds are kept in one table behind
// a lock; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/process_setting.h"

namespace vx {

struct LockSettings {
  // The folder of the lock files; empty means the default (see lock_folder()).
  std::string folder;
};

ProcessSetting<LockSettings>& lock_settings_setting();

// The folder in use, ending with "/": VX_LOCK_DIR when set, else the
// setting, else /run/vxkesp/ for root and $XDG_RUNTIME_DIR/vxkesp/
// (~/.local/state/vxkesp/run/ without it) for other users.
std::string lock_folder();

// Takes the lock of `name` and keeps it until release_named_lock; false
// when another open (this process or another) holds it or the file cannot be
// made (errno set).
bool acquire_named_lock(const std::string& name);
// Tries to take the lock for up to timeout_ms; true when it was taken.
bool wait_named_lock(const std::string& name, int32_t timeout_ms);
// Whether some open holds the lock of `name`.
bool named_lock_held(const std::string& name);
// Releases the lock this process holds; false when it holds none.
bool release_named_lock(const std::string& name);

}  // namespace vx
