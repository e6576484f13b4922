// The priority of the calling thread from the class library's thread
// priority: idle, lowest and lower lower the thread to the nice values 19,
// 10 and 5; raising needs rights a service does not have, so every other
// priority runs at normal (nice 0). Used by the script threads and the
// daemon's worker threads. Stateless; safe on any thread.
#pragma once

#include "foundation/enumerations.h"

namespace vx {

// The nice value that stands for Priority (19, 10, 5 or 0).
int nice_value_of(TThreadPriority Priority);

// Gives the calling thread the nice value of Priority (nothing for 0);
// false when the system refused it.
bool apply_thread_priority(TThreadPriority Priority);

}  // namespace vx
