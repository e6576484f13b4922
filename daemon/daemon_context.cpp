/*
 * Sets up the shared state of one daemon run and takes it apart again. The worker threads are
 * stopped and joined first, then the service objects are freed one by one. Stopping leaves the
 * thread references empty, so the destructor can repeat it after a failed start-up.
 */
#include "daemon/daemon_context.h"

#include <utility>

#include "config/vx_class_factory.h"
#include "config/vx_config_manager.h"
#include "config/vx_net.h"
#include "daemon/client_manager.h"
#include "daemon/tulm_interface.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"
#include "scripting/vx_script_manager.h"

TDaemonContext::TDaemonContext(TDaemonOptions Options)
    : Options(std::move(Options)),
      LocalAddressLookup([](TStrings& addresses) { return TvxNet::GetLocalIP(addresses); }),
      ProcessorCount([] { return TvxTools::GetNumberOfProcessors(); }) {}

TDaemonContext::~TDaemonContext() {
  // Must come first: the threads could still be using the objects freed below.
  StopWorkerThreadsNow();
  // The shutdown order; the console tools go last, since the others log.
  auto guarded = [](auto&& free) {
    // Guarded one by one, so a failure neither skips the remaining objects nor leaves the
    // destructor, which would end the process.
    try {
      free();
    } catch (...) {
      vx::record_current_exception("freeing a daemon service object");
    }
  };
  guarded([&] { EngineManager.reset(); });
  guarded([&] { ScriptManager.reset(); });
  guarded([&] { ClientManager.reset(); });
  guarded([&] { QueueManager.reset(); });
  guarded([&] { TULMManager.reset(); });
  guarded([&] { ConfigManager.reset(); });
  guarded([&] { Connections.Close(); });
  guarded([&] { ClassFactory.reset(); });
  guarded([&] { ConsoleTools.reset(); });
}

std::u16string TDaemonContext::InstanceRegistryKey() const {
  return u"SOFTWARE\\velmo\\KESP\\Instances\\" + vx::utf8_to_utf16(std::to_string(InstanceId));
}

void TDaemonContext::StopWorkerThreadsNow() {
  TWorkerThreadRef* refs[] = {&ProcessThread, &QueueThread, &HotFolderThread, &TasksThread};
  // All are asked before the first wait, so they wind down side by side.
  for (TWorkerThreadRef* ref : refs)
    if (ref->Thread) ref->Thread->Terminate();
  for (TWorkerThreadRef* ref : refs) {
    if (!ref->Thread) continue;
    ref->Thread->WaitFor();
    ref->Exists.store(false);
    ref->Thread.reset();
  }
  // Their end notices name threads that are gone now.
  MainThreadQueue.Clear();
  RunningThreads = 0;
}
