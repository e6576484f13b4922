// The lock order of the daemon context, asserted in debug builds: only
// ProcessQueueLock before InstanceTaskLock; no other pair, no lock twice.
#include "daemon/daemon_locks.h"

#include <mutex>

#include <gtest/gtest.h>

namespace {

TEST(DaemonLocks, ProcessQueueBeforeInstanceTaskIsAllowed) {
  TDaemonLock queue(TDaemonLockRank::ProcessQueue);
  TDaemonLock tasks(TDaemonLockRank::InstanceTask);
  TDaemonLock hot(TDaemonLockRank::HotFolder);
  {
    std::lock_guard<TDaemonLock> first(queue);
    // The queue lock has set held_ranks to 1 (bit 0), the one non-zero value with which order_kept
    // lets InstanceTask through; afterwards the mask is 5.
    std::lock_guard<TDaemonLock> second(tasks);
  }
  // Released locks are forgotten: each may be taken alone again.
  for (TDaemonLock* lock : {&tasks, &queue, &hot}) {
    // try_lock makes the same order check as lock, so in a debug build a rank left set by the
    // block above would end in the assert.
    std::unique_lock<TDaemonLock> guard(*lock, std::try_to_lock);
    EXPECT_TRUE(guard.owns_lock());
  }
}

#ifndef NDEBUG
TEST(DaemonLocksDeathTest, BrokenOrderAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    TDaemonLockRank held;
    TDaemonLockRank taken;
  } cases[] = {
      {"instance task before process queue", TDaemonLockRank::InstanceTask, TDaemonLockRank::ProcessQueue},
      {"process queue with hot folder", TDaemonLockRank::ProcessQueue, TDaemonLockRank::HotFolder},
      {"hot folder with direct processing", TDaemonLockRank::HotFolder, TDaemonLockRank::DirectProcessing},
  };
  for (const Case& c : cases) {
    // Each case runs in a child process, so the ranks it leaves held never reach the parent's
    // held_ranks or the next case.
    EXPECT_DEATH(
        {
          TDaemonLock held(c.held);
          TDaemonLock taken(c.taken);
          std::lock_guard<TDaemonLock> first(held);
          std::lock_guard<TDaemonLock> second(taken);
        },
        "daemon lock order")
        << c.name;
  }
  // With held_ranks at 1, taking ProcessQueue again fails order_kept. The assert comes before
  // mutex_.lock(), which a thread must not call on a std::mutex it already owns.
  EXPECT_DEATH(
      {
        TDaemonLock queue(TDaemonLockRank::ProcessQueue);
        std::lock_guard<TDaemonLock> first(queue);
        queue.lock();
      },
      "daemon lock order");
}
#endif

}  // namespace
