// The cycle of the primary's hot-folder thread: see daemon_threads.h. A
// scan is due when the instance is the primary, no stop is requested, the
// hot-folder table is not empty and the operating time allows it, and
// either HotFolderTrigger is set (by /VXTRIGGER) or the cycle counter is a
// multiple of HotFolderInterval (below 1 counted as 1), so the first cycle
// scans at once. The trigger is cleared after the scan, also when it raised.
#include <mutex>

#include "daemon/daemon_context.h"
#include "daemon/daemon_threads.h"
#include "daemon/hot_folder_import.h"
#include "daemon/process_queue.h"
#include "daemon/trigger_reset.h"

namespace {

bool has_hot_folders(TDaemonContext& context) {
  std::lock_guard<TDaemonLock> lock(context.HotFolderLock);
  return !context.HotFolders.empty();
}

}  // namespace

void THotFolderThread::Cycle() {
  if (Context.StopRequested || !Context.IsPrimary() || !has_hot_folders(Context)) return;
  if (!IsWithinOperatingTime(Context)) return;
  const uint32_t configured = Context.Settings.Get()->HotFolderInterval;
  const uint32_t interval = configured > 0 ? configured : 1;
  if (!Context.HotFolderTrigger && CycleCounter % interval != 0) return;
  TTriggerReset trigger_reset(Context.HotFolderTrigger);
  ScanHotFolders(Context);
}
