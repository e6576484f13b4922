// The connection-check thread of a queue manager and the tick sources it
// counts: about once a second a tick, and at every 1800th tick (about every
// 30 minutes) the manager's connection check. The ticks come from a source:
// TimedCheckTicks waits 1000 ms (or the period it is given) on a condition
// variable (a stop request wakes it at once); DrivenCheckTicks gives exactly
// the ticks a test drives.
// The destructor asks the thread to stop and joins it. Owned by
// TvxQueueManager; the tick counter is touched by the thread only, the
// sources are safe on any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vx {

class CheckTickSource {
 public:
  virtual ~CheckTickSource() = default;
  // Waits for the next tick; false when the stop was requested.
  virtual bool next_tick(std::stop_token stop) = 0;
};

class TimedCheckTicks : public CheckTickSource {
 public:
  explicit TimedCheckTicks(uint32_t period_msecs = 1000) : period_msecs_(period_msecs) {}
  bool next_tick(std::stop_token stop) override;

 private:
  const uint32_t period_msecs_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

class DrivenCheckTicks : public CheckTickSource {
 public:
  bool next_tick(std::stop_token stop) override;
  // Hands the thread `count` ticks and returns once it has handled them
  // all (the checks they caused included) and waits for the next one;
  // drive(0) only waits for the thread to wait.
  void drive(uint32_t count);

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  uint32_t pending_ = 0;
  bool waiting_ = false;
};

class QueueCheckThread {
 public:
  static constexpr uint32_t kCheckTicks = 1800;

  QueueCheckThread(std::shared_ptr<CheckTickSource> ticks, std::function<void()> check);
  ~QueueCheckThread();
  QueueCheckThread(const QueueCheckThread&) = delete;
  QueueCheckThread& operator=(const QueueCheckThread&) = delete;

 private:
  void run(std::stop_token stop);

  uint32_t TimerTicks = 0;
  std::function<void()> CheckCallBackProc;
  std::shared_ptr<CheckTickSource> ticks_;
  std::jthread thread_;
};

}  // namespace vx
