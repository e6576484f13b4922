#include "daemon/daemon_locks.h"

#include <cassert>

namespace {

#ifndef NDEBUG
// The ranks of the daemon locks this thread holds, one bit each.
thread_local uint8_t held_ranks = 0;

uint8_t bit_of(TDaemonLockRank rank) { return static_cast<uint8_t>(1u << static_cast<unsigned>(rank)); }

// Taking `rank` while holding `held` keeps the order: nothing held, or only
// ProcessQueueLock when InstanceTaskLock is taken.
bool order_kept(uint8_t held, TDaemonLockRank rank) {
  if (held == 0) return true;
  return rank == TDaemonLockRank::InstanceTask && held == bit_of(TDaemonLockRank::ProcessQueue);
}
#endif

}  // namespace

void TDaemonLock::lock() {
#ifndef NDEBUG
  assert(order_kept(held_ranks, rank_) && "daemon lock order: only ProcessQueueLock before InstanceTaskLock");
#endif
  mutex_.lock();
#ifndef NDEBUG
  held_ranks |= bit_of(rank_);
#endif
}

bool TDaemonLock::try_lock() {
#ifndef NDEBUG
  assert(order_kept(held_ranks, rank_) && "daemon lock order: only ProcessQueueLock before InstanceTaskLock");
#endif
  if (!mutex_.try_lock()) return false;
#ifndef NDEBUG
  held_ranks |= bit_of(rank_);
#endif
  return true;
}

void TDaemonLock::unlock() {
#ifndef NDEBUG
  held_ranks &= static_cast<uint8_t>(~bit_of(rank_));
#endif
  mutex_.unlock();
}
