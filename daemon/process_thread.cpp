// The cycle of the processing thread. The job loop runs when no stop is
// requested, the instance is not a primary in distributor mode and the
// operating time allows it, and there may be work: on the primary an active
// slot of its process queue; on a secondary (whose process queue stays
// empty) every 60 cycles, and in the next cycle once ProcessTrigger is set
// (by /VXTRIGGER or a successful registration). A cycle that runs the loop
// sets the counter to 0 and clears ProcessTrigger before the loop, so a
// trigger that comes while the loop runs is served in the next cycle.
#include "daemon/daemon_context.h"
#include "daemon/daemon_threads.h"
#include "daemon/job_loop.h"
#include "daemon/process_queue.h"

namespace {

// A secondary without trigger asks the primary for work once in this many
// cycles (about a minute).
constexpr uint32_t kSecondaryPollCycles = 60;

}  // namespace

void TProcessThread::Cycle() {
  TDaemonContext& c = Context;
  if (c.StopRequested || c.Settings.Get()->DistributorMode || !IsWithinOperatingTime(c)) return;
  const bool secondary_due = c.InstanceId >= 1 && (CycleCounter % kSecondaryPollCycles == 0 || c.ProcessTrigger);
  if (!HasActiveQueueEntry(c) && !secondary_due) return;
  CycleCounter = 0;
  c.ProcessTrigger = false;
  ProcessJobs(c);
}
