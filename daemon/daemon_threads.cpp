#include "daemon/daemon_threads.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "daemon/daemon_context.h"
#include "daemon/exception_text.h"
#include "daemon/thread_steps.h"
#include "engines/vx_engine_manager.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

// The pause is slept in steps of this length so a stop ends it early.
constexpr uint32_t kPauseStepMsecs = 20;

}  // namespace

TDaemonWorkerThread::TDaemonWorkerThread(TDaemonContext& Context, std::string ClassName, TThreadPriority Priority,
                                         std::u16string ExceptionPrefix, uint32_t FirstCycle, TTestBody TestBody)
    : TWorkerThread(std::move(ClassName), Priority),
      Context(Context),
      exception_prefix_(std::move(ExceptionPrefix)),
      first_cycle_(FirstCycle),
      test_body_(TestBody) {}

void TDaemonWorkerThread::Execute() {
  TThreadStepScope steps(Context.ThreadSteps, vx::utf8_to_utf16(ClassName()));
  CycleCounter = first_cycle_;
  while (KeepRunning()) {
    SetThreadStep(u"cycle " + vx::utf8_to_utf16(std::to_string(CycleCounter)));
    RunCycle();
    SetThreadStep(u"pause");
    Pause();
    ++CycleCounter;
  }
  SetThreadStep(u"ending");
  AfterLoop();
}

bool TDaemonWorkerThread::KeepRunning() const { return !Terminated() && !Context.StopRequested.load(); }

void TDaemonWorkerThread::RunCycle() {
  std::u16string failure;
  try {
    if (const std::function<void()>& body = Context.TestCycleBodies.*test_body_)
      body();
    else
      Cycle();
  } catch (const std::exception& e) {
    failure = ExceptionMessage(e);
  } catch (...) {
    failure = u"unknown exception";
  }
  if (!failure.empty() && Context.ConsoleTools)
    Context.ConsoleTools->Log(vxLog_Error, exception_prefix_ + failure + u")", u"localhost", 0, vxLOT_System);
}

void TDaemonWorkerThread::Pause() {
  const uint32_t cycle = vx::worker_cycle_msecs();
  for (uint32_t slept = 0; slept < cycle && KeepRunning(); slept += kPauseStepMsecs)
    vx::sleep_msecs(std::min(kPauseStepMsecs, cycle - slept));
}

TTasksThread::TTasksThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TTasksThread", Priority, u"tasks thread exception (", 0,
                          &TDaemonTestCycleBodies::Tasks) {}

TProcessThread::TProcessThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TProcessThread", Priority, u"process thread exception (", 1,
                          &TDaemonTestCycleBodies::Process) {}

void TProcessThread::AfterLoop() {
  if (Context.EngineManager) Context.EngineManager->FinalizeEngines(false);
}

TQueueThread::TQueueThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "TQueueThread", Priority, u"queue thread exception (", 0,
                          &TDaemonTestCycleBodies::Queue) {}

THotFolderThread::THotFolderThread(TDaemonContext& Context, TThreadPriority Priority)
    : TDaemonWorkerThread(Context, "THotFolderThread", Priority, u"hot folder thread exception (", 0,
                          &TDaemonTestCycleBodies::HotFolder) {}
