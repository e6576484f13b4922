// TTasksThread::Cycle: the refresh that /VXREFRESH asks for (caches of the
// store, the scripts, the work queues and the engines dropped, the settings
// reloaded, the ready state published again) and, on a secondary, the
// registration at the primary: in the first cycle, in every cycle while it
// is not registered, and at every up-time that is a multiple of 1800 s.
// A failure raises out of the cycle; the thread frame logs it as "tasks
// thread exception (...)" and, since RefreshRequested is cleared only at
// the end, the next cycle runs the whole refresh again.
#include "daemon/daemon_threads.h"

#include <memory>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_settings_loader.h"
#include "daemon/instance_cluster.h"
#include "daemon/tulm_interface.h"
#include "engines/vx_engine_manager.h"
#include "runtime/vx_console_tools.h"
#include "scripting/vx_script_manager.h"
#include "scripting/vx_script_threads.h"

namespace {

// A registered secondary renews its registration at up-times that are a
// multiple of this many seconds.
constexpr uint32_t kRegistrationRenewalSecs = 1800;

void refresh(TDaemonContext& c) {
  c.ConfigManager->ResetCache();
  c.ScriptManager->ForceUpdate();
  c.TULMManager->RefreshWorkQueueList();
  c.EngineManager->ForceUpdate();
  TvxScriptThreads::ResetScriptCache();
  LoadBaseConfiguration(c);
  LoadHotFolders(c);
  LoadInstanceTasks(c);
  c.ConfigManager->PublishReadyState(c.InstanceId);
  c.RefreshRequested = false;
}

}  // namespace

void TTasksThread::Cycle() {
  TDaemonContext& c = Context;
  if (!c.StopRequested && c.RefreshRequested) refresh(c);
  // Only a secondary (an id above 0) registers.
  if (c.StopRequested || c.InstanceId <= 0) return;
  const std::shared_ptr<const TDaemonSettings> settings = c.Settings.Get();
  if (settings->OwnUrl == settings->PrimaryUrl) return;
  if (!c.Registered || c.ConsoleTools->GetServiceUpTime() % kRegistrationRenewalSecs == 0) RegisterToPrimaryInstance(c);
}
