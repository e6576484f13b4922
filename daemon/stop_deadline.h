// TStopDeadline: the bound of a stop as a whole. From the stop request on
// (a stop signal, also during the start, or the context's StopRequested)
// a thread of its own waits the settings' StopDeadline (as read when the
// stop began). When it passes before the run has ended, the process ends
// at once with exit code 0, leaving what a kill leaves: the log lines
// queued so far are written first, then one line per thread still busy
// with its step (TThreadSteps of the context) and the line of the end.
// Used by DaemonMain: one per run, made and destroyed by its thread, which
// names the context's console tools through SetConsoleTools whenever they
// change (the deadline writes through them while it holds them).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TDaemonContext;
class TvxConsoleTools;

class TStopDeadline {
 public:
  explicit TStopDeadline(TDaemonContext& Context);
  // The run has ended: the thread ends without acting.
  ~TStopDeadline();
  TStopDeadline(const TStopDeadline&) = delete;
  TStopDeadline& operator=(const TStopDeadline&) = delete;

  // The console tools the lines go to (nullptr: standard error); waits
  // while the deadline writes through the ones named before.
  void SetConsoleTools(TvxConsoleTools* Tools);

 private:
  void Watch();
  [[noreturn]] void Expire(int32_t Seconds);

  TDaemonContext& context_;
  std::mutex tools_lock_;
  TvxConsoleTools* tools_ = nullptr;  // behind tools_lock_
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool ended_ = false;  // behind wake_lock_
  std::thread thread_;
};
