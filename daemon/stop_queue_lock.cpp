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
  while (!vx::database_wait_given_up_for_stop())
    if (Lock.try_lock_for(kStopLookStep)) return true;
  return false;
}
