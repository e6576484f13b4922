// TDaemonLock: one of the four locks of the daemon context. A plain
// std::mutex (the daemon never takes one of them twice in one thread, and a
// recursive mutex would hide a broken order) with its rank; a debug build
// asserts the lock order on every lock: ProcessQueueLock may be held while
// InstanceTaskLock is taken, and no other pair of these locks is ever held
// together by one thread. Safe on any thread (meets Lockable, so it works
// with std::lock_guard and std::unique_lock).
#pragma once

#include <cstdint>
#include <mutex>

enum class TDaemonLockRank : uint8_t { ProcessQueue = 0, HotFolder = 1, InstanceTask = 2, DirectProcessing = 3 };

class TDaemonLock {
 public:
  explicit TDaemonLock(TDaemonLockRank Rank) : rank_(Rank) {}
  TDaemonLock(const TDaemonLock&) = delete;
  TDaemonLock& operator=(const TDaemonLock&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  TDaemonLockRank Rank() const { return rank_; }

 private:
  std::mutex mutex_;
  TDaemonLockRank rank_;
};
