// The check thread of a configuration store object: about once a second
// it counts a tick, and every AdoCheckInterval ticks it runs the store's
// connection check. It sleeps in steps of 100 ms (a tick is ten steps) and
// a stop request wakes the step it is in: the destructor asks and joins at
// once, whatever the length of the tick. Owned by TvxConfigManager; its
// counters are touched by the thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vx {

class ConfigCheckThread {
 public:
  // check: what a check runs (the store's CheckADOConnection).
  ConfigCheckThread(uint32_t check_interval, std::function<void()> check);
  ~ConfigCheckThread();
  ConfigCheckThread(const ConfigCheckThread&) = delete;
  ConfigCheckThread& operator=(const ConfigCheckThread&) = delete;

  // The length of a step for threads made from now on (tests lengthen it so
  // that a stop that had to sit out its step would show).
  static void set_step_for_tests(std::chrono::milliseconds step);

 private:
  static std::atomic<int64_t> step_msecs_;

  void run(std::stop_token stop, std::chrono::milliseconds step_length);

  uint32_t TimerTicks = 0;
  uint32_t AdoCheckInterval;
  std::function<void()> CheckCallBackProc;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace vx
