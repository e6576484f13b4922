// The check thread: see config_check_thread.h.
#include "config/config_check_thread.h"

#include <sched.h>

#include <chrono>

namespace vx {

std::atomic<int64_t> ConfigCheckThread::step_msecs_{100};

ConfigCheckThread::ConfigCheckThread(uint32_t check_interval, std::function<void()> check)
    : AdoCheckInterval(check_interval), CheckCallBackProc(std::move(check)) {
  const std::chrono::milliseconds step(step_msecs_.load());
  thread_ = std::jthread([this, step](std::stop_token stop) { run(stop, step); });
}

void ConfigCheckThread::set_step_for_tests(std::chrono::milliseconds step) { step_msecs_.store(step.count()); }

ConfigCheckThread::~ConfigCheckThread() {
  thread_.request_stop();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConfigCheckThread::run(std::stop_token stop, std::chrono::milliseconds step_length) {
  // A lower priority is a scheduling hint: the thread runs as a batch job.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  while (!stop.stop_requested()) {
    for (int step = 0; step < 10 && !stop.stop_requested(); ++step) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, stop, step_length, [] { return false; });
    }
    ++TimerTicks;
    if (TimerTicks >= AdoCheckInterval && !stop.stop_requested()) {
      TimerTicks = 0;
      if (CheckCallBackProc) CheckCallBackProc();
    }
  }
}

}  // namespace vx
