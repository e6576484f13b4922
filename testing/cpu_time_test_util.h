// The CPU time of the calling thread, for tests that bound the time of one
// call (with a margin that holds on a busy machine). Test-only; stateless.
#pragma once

#include <time.h>

namespace vx::test {

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace vx::test
