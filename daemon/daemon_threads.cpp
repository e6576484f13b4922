#include "daemon/daemon_threads.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "daemon/daemon_context.h"
#include "daemon/exception_text.h"
#include "engines/vx_engine_manager.h"
#include "platform/datetime/clock.h"
#include "runtime/vx_console_tools.h"

namespace {

constexpr uint32_t kCyclePauseMsecs = 1000;
// The pause is slept in steps of this length so a stop ends it early.
constexpr uint32_t kPauseStepMsecs = 20;

}  // namespace

TDaemonWorkerThread::TDaemonWorkerThread(TDaemonContext& Context, std::string ClassName, TThreadPriority Priority,
                                         std::u16string ExceptionPrefix)
    : TWorkerThread(std::move(ClassName), Priority), Context(Context), exception_prefix_(std::move(ExceptionPrefix)) {}

bool TDaemonWorkerThread::KeepRunning() const { return !Terminated() && !Context.StopRequested.load(); }

void TDaemonWorkerThread::RunCycle(const std::function<void()>& TestBody) {
  try {
    if (TestBody)
      TestBody();
    else
      Cycle();
  } catch (const std::exception& e) {
    if (Context.ConsoleTools)
      Context.ConsoleTools->Log(vxLog_Error, exception_prefix_ + ExceptionMessage(e) + u")", u"localhost", 0,
                                vxLOT_System);
  } catch (...) {
    if (Context.ConsoleTools)
      Context.ConsoleTools->Log(vxLog_Error, exception_prefix_ + u"unknown exception)", u"localhost", 0, vxLOT_System);
  }
}

void TDaemonWorkerThread::Pause() {
  for (uint32_t slept = 0; slept < kCyclePauseMsecs && KeepRunning(); slept += kPauseStepMsecs)
    vx::sleep_msecs(std::min(kPauseStepMsecs, kCyclePauseMsecs - slept));
}

TTasksThread::TTasksThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TTasksThread", Priority, u"tasks thread exception (") {}

void TTasksThread::Execute() {
  while (KeepRunning()) {
    RunCycle(Context.TestCycleBodies.Tasks);
    Pause();
  }
}

TProcessThread::TProcessThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TProcessThread", Priority, u"process thread exception (") {}

void TProcessThread::Execute() {
  CycleCounter = 1;
  while (KeepRunning()) {
    RunCycle(Context.TestCycleBodies.Process);
    Pause();
    ++CycleCounter;
  }
  if (Context.EngineManager) Context.EngineManager->FinalizeEngines(false);
}

TQueueThread::TQueueThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TQueueThread", Priority, u"queue thread exception (") {}

void TQueueThread::Execute() {
  CycleCounter = 0;
  while (KeepRunning()) {
    RunCycle(Context.TestCycleBodies.Queue);
    Pause();
    ++CycleCounter;
  }
}

THotFolderThread::THotFolderThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "THotFolderThread", Priority, u"hot folder thread exception (") {}

void THotFolderThread::Execute() {
  CycleCounter = 0;
  while (KeepRunning()) {
    RunCycle(Context.TestCycleBodies.HotFolder);
    Pause();
    ++CycleCounter;
  }
}
