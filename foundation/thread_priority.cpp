#include "foundation/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace vx {

int nice_value_of(TThreadPriority Priority) {
  switch (Priority) {
    case tpIdle:
      return 19;
    case tpLowest:
      return 10;
    case tpLower:
      return 5;
    default:
      return 0;
  }
}

bool apply_thread_priority(TThreadPriority Priority) {
  const int nice = nice_value_of(Priority);
  if (nice == 0) return true;
  // On Linux a thread id names the one thread for PRIO_PROCESS.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

}  // namespace vx
