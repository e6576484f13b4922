/*
 * Maps lock names to files under lock_folder() and holds them with flock. acquire_named_lock and
 * wait_named_lock go through take, which opens the file, tries the lock without blocking and
 * stores the descriptor in the table of held locks; release_named_lock erases that entry.
 * named_lock_held probes with a descriptor of its own and leaves the table alone.
 */
#include "platform/process/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rtl/unique_fd.h"
#include "platform/rtl/user_account.h"

namespace vx {
namespace {

std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

// The locks this process holds, by name.
struct HeldLocks {
  std::mutex mutex;
  std::map<std::string, UniqueFd> fds;
};

HeldLocks& held_locks() {
  static HeldLocks locks;
  return locks;
}

// "/" and "\" of a Windows mutex name ("Global\...") stay inside the folder.
std::string lock_path(const std::string& name) {
  std::string file = name;
  // Both separators become '_', so "Global\a" and "Global/a" share the file Global_a.lock and
  // exclude each other.
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  return lock_folder() + file + ".lock";
}

void make_folders(const std::string& folder) {
  // Makes one folder per slash after the first character, so the path must end in "/" for its last
  // folder to be made: "/run/vxkesp/" tries "/run", then "/run/vxkesp". Results are ignored
  // because existing folders fail too; a real failure shows when the file is opened.
  for (size_t pos = 1; pos < folder.size(); ++pos) {
    if (folder[pos] != '/') continue;
    ::mkdir(folder.substr(0, pos).c_str(), 0700);
  }
}

// Opens (creating) the lock file of `name`; invalid on failure.
UniqueFd open_lock_file(const std::string& name, bool create) {
  const std::string path = lock_path(name);
  if (create) make_folders(lock_folder());
  // O_CLOEXEC matters for releasing: a started program that inherited the descriptor would share
  // the open file description and keep the lock after we close ours.
  return UniqueFd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
}

bool try_flock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool take(const std::string& name) {
  UniqueFd fd = open_lock_file(name, true);
  if (!fd.valid() || !try_flock(fd.get())) return false;
  HeldLocks& locks = held_locks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  locks.fds[name] = std::move(fd);
  return true;
}

}  // namespace

ProcessSetting<LockSettings>& lock_settings_setting() {
  static ProcessSetting<LockSettings> setting;
  return setting;
}

std::string lock_folder() {
  if (const char* env = std::getenv("VX_LOCK_DIR"); env != nullptr && env[0] != '\0') return with_slash(env);
  std::string folder = lock_settings_setting().get().folder;
  if (!folder.empty()) return with_slash(std::move(folder));
  if (geteuid() == 0) return "/run/vxkesp/";
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/')
    return with_slash(run) + "vxkesp/";
  std::string home = "/tmp";
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
    home = env;
  else if (std::optional<UserAccount> account = user_account(geteuid()))
    home = account->home;
  return with_slash(home) + ".local/state/vxkesp/run/";
}

bool acquire_named_lock(const std::string& name) { return take(name); }

bool wait_named_lock(const std::string& name, int32_t timeout_ms) {
  // A zero or negative timeout still gives one attempt, because the deadline is checked after the
  // try. With 25 ms the attempts come at about 0, 10, 20 and 30 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (take(name)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool named_lock_held(const std::string& name) {
  // Opened without O_CREAT, so a probe leaves no new file behind; a file that cannot be opened
  // counts as not held.
  UniqueFd fd = open_lock_file(name, false);
  if (!fd.valid()) return false;
  if (!try_flock(fd.get())) return errno == EWOULDBLOCK;
  ::flock(fd.get(), LOCK_UN);
  return false;
}

bool release_named_lock(const std::string& name) {
  HeldLocks& locks = held_locks();
  std::lock_guard<std::mutex> guard(locks.mutex);
  auto it = locks.fds.find(name);
  if (it == locks.fds.end()) return false;
  locks.fds.erase(it);  // closing the descriptor releases the lock
  return true;
}

}  // namespace vx
