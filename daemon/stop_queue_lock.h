// The shared queue manager's DatabaseLock for the work of an upload or a
// hot-folder import during a stop: once the stop gave up a database wait
// (platform/db/database_waits.h), that work would only queue behind the
// others for the lock and fail there; it fails at once instead, without
// the lock. Used by the PUT commands and the hot-folder thread; safe on any
// thread.
#pragma once

#include <mutex>

class TvxQueueManager;

using TQueueLock = std::unique_lock<std::recursive_timed_mutex>;

// Why such work failed.
inline constexpr char16_t kStoppingFailure[] = u"the service is stopping (database waits given up)";

// True with Lock holding Manager's DatabaseLock; false without it when the
// stop gave up a database wait before the call or while it waited.
bool LockQueueUnlessStopping(TvxQueueManager& Manager, TQueueLock& Lock);
