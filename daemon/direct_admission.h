// TDirectAdmission: the admission gate of direct processing. At most
// MaxParallelTasks direct-processing requests run at a time; a further one
// waits in the constructor: the one first in holds DirectProcessingLock
// and sleeps in 100 ms steps through the clock seam until a running one
// has left, the rest wait on the lock. The count is the context's
// RunningDirectRequests, incremented under the lock and decremented
// atomically without it when the object goes, so no change is lost.
// One object per request, on the request's own thread.
#pragma once

#include <cstdint>

class TDaemonContext;

class TDirectAdmission {
 public:
  // The wait between two looks at the count.
  static constexpr uint32_t kWaitMsecs = 100;

  // Returns once this request is counted in. The limit is read from the
  // current settings at every look, so a refresh that raises it frees
  // waiting requests; a limit below 1 counts as 1 (none would never end).
  explicit TDirectAdmission(TDaemonContext& Context);
  // Counts the request out.
  ~TDirectAdmission();
  TDirectAdmission(const TDirectAdmission&) = delete;
  TDirectAdmission& operator=(const TDirectAdmission&) = delete;

 private:
  TDaemonContext& context_;
};
