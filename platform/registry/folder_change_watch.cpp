#include "platform/registry/folder_change_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vx {
namespace {

constexpr uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                             IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

std::atomic<uint64_t> forks_seen {0};

void count_fork() { forks_seen.fetch_add(1, std::memory_order_relaxed); }

// A child of fork() shares the parent's inotify queue: whatever one of the
// two reads, the other never sees. The child therefore starts a watch of
// its own.
uint64_t fork_count() {
  static const int registered = pthread_atfork(nullptr, nullptr, count_fork);
  (void)registered;
  return forks_seen.load(std::memory_order_relaxed);
}

bool identity_of(const std::string& folder, uint64_t& device, uint64_t& inode) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

}  // namespace

FolderChangeWatch::~FolderChangeWatch() { stop(); }

// Whatever ends a watch moves the state on: no later answer equals one
// given while it ran.
void FolderChangeWatch::stop() {
  ++state_;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  watch_ = -1;
  folder_.clear();
}

bool FolderChangeWatch::start(const std::string& folder) {
  stop();
  fork_count_ = fork_count();
  uint64_t device = 0, inode = 0, device_after = 0, inode_after = 0;
  if (!identity_of(folder, device, inode)) return false;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  watch_ = ::inotify_add_watch(fd_, folder.c_str(), kEvents);
  // The folder named by the path before and after the watch began must be
  // the same one, or the watch may sit on a folder that was just replaced.
  if (watch_ < 0 || !identity_of(folder, device_after, inode_after) || device != device_after ||
      inode != inode_after) {
    stop();
    return false;
  }
  folder_ = folder;
  device_ = device;
  inode_ = inode;
  return true;
}

bool FolderChangeWatch::drain() {
  alignas(inotify_event) char buffer[4096];
  bool ended = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return !ended && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    if (n == 0) return false;
    // Every batch counts as a change, lost events (IN_Q_OVERFLOW) included.
    ++state_;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & kWatchEnded) ended = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

uint64_t FolderChangeWatch::state(const std::string& folder) {
  if (fd_ >= 0 && (folder != folder_ || fork_count_ != fork_count())) stop();
  if (fd_ < 0 && !start(folder)) return 0;
  if (!drain()) {
    stop();
    return 0;
  }
  // Events tell nothing about the path: the folder may have been moved
  // away by one of its parents and another put in its place.
  uint64_t device = 0, inode = 0;
  if (!identity_of(folder_, device, inode) || device != device_ || inode != inode_) {
    stop();
    return 0;
  }
  return state_;
}

}  // namespace vx
