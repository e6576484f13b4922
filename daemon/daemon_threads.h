// The daemon's four worker threads: the tasks thread (refresh and the
// registration at the primary) and the processing thread on every instance
// outside proxy mode, the queue thread and the hot-folder thread on the
// primary only. Each runs the same frame: while neither its terminate
// request nor the context's StopRequested is set, one cycle (the test
// body when the context has one for it), then a pause of 1000 ms through
// the clock seam that ends early on a stop, then the cycle counter goes up;
// an exception of a cycle is logged as the thread's error line and the
// loop goes on. The counters start at 1 (processing thread) or 0 (queue and
// hot-folder threads); the tasks thread counts the up-time instead.
// Each object is used by its own thread; the context outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "daemon/worker_thread.h"

class TDaemonContext;
struct TDaemonTestCycleBodies;

class TDaemonWorkerThread : public TWorkerThread {
 public:
  // Counts the cycles run so far, from the thread's start value.
  uint32_t CycleCounter = 0;

 protected:
  using TTestBody = std::function<void()> TDaemonTestCycleBodies::*;

  TDaemonWorkerThread(TDaemonContext& Context, std::string ClassName, TThreadPriority Priority,
                      std::u16string ExceptionPrefix, uint32_t FirstCycle, TTestBody TestBody);

  // The frame above, then AfterLoop.
  void Execute() override;
  // The thread's own work of one cycle.
  virtual void Cycle() {}
  // What the thread does once its loop has ended.
  virtual void AfterLoop() {}

  TDaemonContext& Context;

 private:
  // No terminate request and no StopRequested.
  bool KeepRunning() const;
  void RunCycle();
  // 1000 ms, ending early when a stop or terminate request comes.
  void Pause();

  std::u16string exception_prefix_;
  uint32_t first_cycle_;
  TTestBody test_body_;
};

class TTasksThread : public TDaemonWorkerThread {
 public:
  TTasksThread(TDaemonContext& Context, TThreadPriority Priority);

  // One cycle of the tasks thread (tasks_thread.cpp): a pending refresh,
  // then on a secondary the registration at the primary; public so tests
  // drive it.
  void Cycle() override;
};

class TProcessThread : public TDaemonWorkerThread {
 public:
  TProcessThread(TDaemonContext& Context, TThreadPriority Priority);

  // One cycle of the processing thread (process_thread.cpp): the job loop
  // when there may be work; public so tests drive it with the counter set.
  void Cycle() override;

 protected:
  // The engines' libraries are finalized.
  void AfterLoop() override;
};

class TQueueThread : public TDaemonWorkerThread {
 public:
  TQueueThread(TDaemonContext& Context, TThreadPriority Priority);

  // One cycle of the primary's queue thread (queue_thread.cpp); public so
  // tests drive it with the counter set. Nothing on a secondary.
  void Cycle() override;

 private:
  // The hourly maintenance has run, last in the cycle counted here.
  bool maintenance_done_ = false;
  uint32_t last_maintenance_cycle_ = 0;
};

class THotFolderThread : public TDaemonWorkerThread {
 public:
  THotFolderThread(TDaemonContext& Context, TThreadPriority Priority);

  // One cycle of the primary's hot-folder thread (hot_folder_thread.cpp):
  // a scan when one is due; public so tests drive it with the counter set.
  // Nothing on a secondary.
  void Cycle() override;
};
