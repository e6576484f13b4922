#include "platform/process/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {
namespace {

// Reaps the child behind `pidfd` if it has ended. True when the descriptor
// is done with (reaped, or not a waitable child any more).
bool try_reap(int pidfd) {
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                WEXITED | WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return true;  // ECHILD and the like: nothing left to reap
  return info.si_pid != 0;
}

class Reaper {
 public:
  Reaper() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
  }

  ~Reaper() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    for (int fd : pidfds_) close(fd);
    if (wake_ >= 0) close(wake_);
  }

  void add(int pidfd) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pidfds_.push_back(pidfd);
    }
    wake();
  }

 private:
  void wake() {
    uint64_t one = 1;
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
  }

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        // Children that ended before they were handed over are reaped here.
        std::erase_if(pidfds_, [](int fd) {
          if (!try_reap(fd)) return false;
          close(fd);
          return true;
        });
        fds.push_back({wake_, POLLIN, 0});
        for (int fd : pidfds_) fds.push_back({fd, POLLIN, 0});
      }
      // Without a wake-up descriptor poll again now and then.
      int rc = poll(fds.data(), fds.size(), wake_ >= 0 ? -1 : 200);
      if (rc < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (wake_ >= 0 && (fds[0].revents & POLLIN)) {
        uint64_t count;
        (void)!read(wake_, &count, sizeof count);
      }
    }
  }

  int wake_;
  std::mutex lock_;
  std::vector<int> pidfds_;
  bool stopping_ = false;
  std::thread thread_;
};

Reaper& reaper() {
  static Reaper instance;
  return instance;
}

}  // namespace

void hand_to_reaper(int pidfd) {
  if (pidfd < 0) return;
  if (try_reap(pidfd)) {
    close(pidfd);
    return;
  }
  reaper().add(pidfd);
}

}  // namespace vx
