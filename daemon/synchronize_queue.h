// TSynchronizeQueue: calls that other threads hand to the daemon's main
// thread (the end notices of the worker threads). Queue appends a call;
// CheckSynchronize, run by the main loop every 10 ms, runs the calls queued
// so far in their order on the calling (main) thread.
// Internally locked; Queue is safe on any thread, CheckSynchronize belongs
// to the main thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

class TSynchronizeQueue {
 public:
  void Queue(std::function<void()> Call);
  // Runs the queued calls; true when there was at least one. A call that
  // raises passes its exception on; the calls after it stay queued.
  bool CheckSynchronize();
  // Drops the queued calls without running them.
  void Clear();

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> calls_;
};
