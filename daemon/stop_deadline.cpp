// TStopDeadline: see stop_deadline.h.
#include "daemon/stop_deadline.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "daemon/console_control.h"
#include "daemon/daemon_context.h"
#include "daemon/thread_steps.h"
#include "platform/text/text_convert.h"
#include "runtime/log_thread.h"
#include "runtime/vx_console_tools.h"

namespace {

// How often the thread looks for a stop and at the time.
constexpr std::chrono::milliseconds kLookStep{50};

}  // namespace

// Members are initialized in the order of their declaration and thread_ is declared last, so the
// locks, the condition variable and ended_ exist before Watch first uses them.
TStopDeadline::TStopDeadline(TDaemonContext& Context) : context_(Context), thread_([this] { Watch(); }) {}

TStopDeadline::~TStopDeadline() {
  {
    // The inner block releases wake_lock_ before the join; Watch needs the lock to return from its
    // wait and see ended_, so joining with it held would deadlock.
    std::lock_guard<std::mutex> guard(wake_lock_);
    ended_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TStopDeadline::SetConsoleTools(TvxConsoleTools* Tools) {
  std::lock_guard<std::mutex> guard(tools_lock_);
  tools_ = Tools;
}

void TStopDeadline::Watch() {
  using SteadyClock = std::chrono::steady_clock;
  bool stopping = false;
  SteadyClock::time_point began;
  int32_t seconds = 0;
  std::unique_lock<std::mutex> guard(wake_lock_);
  while (!ended_) {
    const SteadyClock::time_point now = SteadyClock::now();
    if (!stopping && (ConsoleStopRequested() || context_.StopRequested.load())) {
      stopping = true;
      began = now;
      // Read once, when the stop is first seen, so settings published later do not move the
      // deadline. With 0 or less there is no deadline, and the loop just waits for the destructor.
      seconds = context_.Settings.Get()->StopDeadline;
    }
    if (stopping && seconds > 0 && now - began >= std::chrono::seconds(seconds)) {
      // Expire does not return, so the loop never goes on without the lock.
      guard.unlock();
      Expire(seconds);
    }
    // Nothing notifies wake_ when a stop is requested, so the stop is noticed by polling, up to
    // about 50 ms late; only the destructor cuts the wait short.
    wake_.wait_for(guard, kLookStep);
  }
}

void TStopDeadline::Expire(int32_t Seconds) {
  std::vector<std::u16string> lines;
  for (const TThreadSteps::TBusyThread& thread : context_.ThreadSteps.Busy())
    lines.push_back(u"stop deadline passed - thread " + thread.Name + u" still busy" +
                    (thread.Step.empty() ? u"" : u" (" + thread.Step + u")"));
  const std::u16string end = u"stop deadline of " + vx::utf8_to_utf16(std::to_string(Seconds)) +
                             u" s passed - process ended without waiting for its threads";
  // Held until the end: the main thread cannot free the tools meanwhile.
  tools_lock_.lock();
  if (TvxConsoleTools* tools = tools_) {
    // What was queued before comes first in the file.
    if (tools->LogThread) tools->LogThread->WriteLogCycle();
    for (const std::u16string& line : lines) tools->Log(vxLog_Warning, line, u"localhost", 0, vxLOT_System);
    tools->Log(vxLog_Error, end, u"localhost", 0, vxLOT_System);
    if (tools->LogThread) tools->LogThread->WriteLogCycle();
  } else {
    for (const std::u16string& line : lines) std::fprintf(stderr, "%s\n", vx::utf16_to_utf8(line).c_str());
    std::fprintf(stderr, "%s\n", vx::utf16_to_utf8(end).c_str());
  }
  // _exit runs no destructors or exit handlers and does not flush the standard streams, so
  // buffered output has to be written here.
  std::fflush(nullptr);
  _exit(0);
}
