// The check thread of a configuration store object: about once a second
// it counts a tick, and every AdoCheckInterval ticks it runs the store's
// connection check. It sleeps in 100 ms steps and ends within one step of
// its stop request (the destructor asks and joins). Owned by
// TvxConfigManager; its counters are touched by the thread only.
#pragma once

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

 private:
  void run(std::stop_token stop);

  uint32_t TimerTicks = 0;
  uint32_t AdoCheckInterval;
  std::function<void()> CheckCallBackProc;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace vx
