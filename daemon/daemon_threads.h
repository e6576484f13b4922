// The daemon's four worker threads: the tasks thread (refresh and the
// registration at the primary) and the processing thread on every instance
// outside proxy mode, the queue thread and the hot-folder thread on the
// primary only. Each runs the same frame: while neither its terminate
// request nor the context's StopRequested is set, one cycle (the test
// body when the context has one for it), then a pause of 1000 ms through
// the clock seam that ends early on a stop; an exception of a cycle is
// logged as the thread's error line and the loop goes on. The cycle
// counters start at 1 (processing thread) or 0 (queue and hot-folder
// threads); the tasks thread counts the up-time instead.
// Each object is used by its own thread; the context outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "daemon/worker_thread.h"

class TDaemonContext;

class TDaemonWorkerThread : public TWorkerThread {
 protected:
  TDaemonWorkerThread(TDaemonContext& Context, std::string ClassName, TThreadPriority Priority,
                      std::u16string ExceptionPrefix);

  // No terminate request and no StopRequested.
  bool KeepRunning() const;
  // One cycle: the test body when set, else Cycle(); an exception becomes
  // the error line ExceptionPrefix + message + ")".
  void RunCycle(const std::function<void()>& TestBody);
  // 1000 ms, ending early when a stop or terminate request comes.
  void Pause();
  // The thread's own work of one cycle.
  virtual void Cycle() {}

  TDaemonContext& Context;

 private:
  std::u16string exception_prefix_;
};

class TTasksThread : public TDaemonWorkerThread {
 public:
  TTasksThread(TDaemonContext& Context, TThreadPriority Priority);

 protected:
  void Execute() override;
};

class TProcessThread : public TDaemonWorkerThread {
 public:
  TProcessThread(TDaemonContext& Context, TThreadPriority Priority);
  uint32_t CycleCounter = 1;

 protected:
  // The loop, then the engines' libraries are finalized.
  void Execute() override;
};

class TQueueThread : public TDaemonWorkerThread {
 public:
  TQueueThread(TDaemonContext& Context, TThreadPriority Priority);
  uint32_t CycleCounter = 0;

 protected:
  void Execute() override;
};

class THotFolderThread : public TDaemonWorkerThread {
 public:
  THotFolderThread(TDaemonContext& Context, TThreadPriority Priority);
  uint32_t CycleCounter = 0;

 protected:
  void Execute() override;
};
