// The cycle of the primary's queue thread: see daemon_threads.h. A cycle is
// due on schedule (every ProcessInterval cycles within the operating time)
// or at once when QueueTrigger is set. In a due cycle the hourly
// maintenance runs when it has not run yet or 3600 or more cycles have
// passed since it last ran, whether the queue is low or not, so timed-out
// slots and stuck records are repaired whatever the interval and however
// full the queue stays; then, while the queue is low, the filling and the
// trigger of the registered secondaries.
#include "daemon/daemon_context.h"
#include "daemon/daemon_threads.h"
#include "daemon/instance_cluster.h"
#include "daemon/process_queue.h"
#include "daemon/trigger_reset.h"

namespace {

constexpr uint32_t kMaintenanceCycles = 3600;

}  // namespace

void TQueueThread::Cycle() {
  if (!Context.IsPrimary()) return;
  const auto settings = Context.Settings.Get();
  const uint32_t interval = settings->ProcessInterval > 0 ? settings->ProcessInterval : 1;
  const bool on_schedule = !Context.StopRequested && IsWithinOperatingTime(Context) && CycleCounter % interval == 0;
  if (!on_schedule && !Context.QueueTrigger) return;

  TTriggerReset trigger_reset(Context.QueueTrigger);
  if (!maintenance_done_ || CycleCounter - last_maintenance_cycle_ >= kMaintenanceCycles) {
    maintenance_done_ = true;
    last_maintenance_cycle_ = CycleCounter;
    ResetTimedOutQueueEntries(Context);
    CheckDatabaseProcessQueue(Context);
  }
  if (ActiveQueueEntryCount(Context) > settings->LowWaterMark) return;
  FillProcessQueue(Context);
  TriggerRegisteredInstances(Context);
}
