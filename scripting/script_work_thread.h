// vxScriptThread::TvxWorkThread: the work thread of one entry of a
// script-thread set. It is made without an OS thread ("suspended"); Start
// makes one std::thread, which runs the subroutine "vxThread" of the
// entry's script (source text or a stored-script reference loaded through
// the shared script manager) in a runner and engine of its own, with each
// parameter bound as a global variable of the engine. Errors never leave
// the thread: they become ErrorMessage ("<class> - <message>").
// Used by TvxScriptThreads (not the heartbeat thread of the daemon's
// scheme runs, which has a class of the same name in its own namespace).
//
// Thread-safety: the owner touches the public fields only before Start
// and after WaitFor; the thread touches nothing else of the set.
#pragma once

#include <string>
#include <thread>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

namespace vxScriptThread {

class TvxWorkThread {
 public:
  TvxWorkThread(TThreadPriority Priority, const std::u16string& Script);
  // Waits for a running thread; a thread never started ends without
  // running its script.
  ~TvxWorkThread();
  TvxWorkThread(const TvxWorkThread&) = delete;
  TvxWorkThread& operator=(const TvxWorkThread&) = delete;

  // Starts the thread; EThread "Cannot call Start on a running or suspended
  // thread" when it was started before, the platform's error when no
  // thread can be made.
  void Start();
  // Waits until a started thread has ended; returns at once otherwise.
  void WaitFor();
  bool Started() const { return started_; }
  TThreadPriority Priority() const { return priority_; }

  // The script's source text or a stored-script reference.
  std::u16string Script;
  // The named parameters in the order they were added.
  TvxVariantFields Parameters;
  // "<class> - <message>" of a failed run; empty otherwise.
  std::u16string ErrorMessage;
  // True once "vxThread" has returned (nothing reads it).
  bool Result = false;
  // What "vxThread" returned; Empty until then.
  Variant SubResult;

 private:
  void Execute();
  void run_script();

  TThreadPriority priority_;
  std::thread thread_;
  bool started_ = false;
};

}  // namespace vxScriptThread
