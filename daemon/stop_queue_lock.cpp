// LockQueueUnlessStopping: see stop_queue_lock.h.
#include "daemon/stop_queue_lock.h"

#include <chrono>

#include "platform/db/database_waits.h"
#include "queue/vx_queue_manager.h"

namespace {

// How often a waiter looks at the stop.
constexpr std::chrono::milliseconds kStopLookStep{20};

}  // namespace

bool LockQueueUnlessStopping(TvxQueueManager& Manager, TQueueLock& Lock) {
  Lock = TQueueLock(Manager.DatabaseLock, std::defer_lock);
  // Each step a timed wait for the lock. On the system clock, which ends a
  // step early or late when the time is set (harmless here): the steady
  // clock's wait is pthread_mutex_clocklock, which ThreadSanitizer does not
  // see, so it would report the unlock of a mutex it never saw locked.
  while (!vx::database_wait_given_up_for_stop())
    if (Lock.try_lock_until(std::chrono::system_clock::now() + kStopLookStep)) return true;
  return false;
}
