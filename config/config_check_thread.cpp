// The check thread: see config_check_thread.h.
#include "config/config_check_thread.h"

#include <sched.h>

#include <chrono>

namespace vx {

ConfigCheckThread::ConfigCheckThread(uint32_t check_interval, std::function<void()> check)
    : AdoCheckInterval(check_interval), CheckCallBackProc(std::move(check)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ConfigCheckThread::~ConfigCheckThread() {
  thread_.request_stop();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConfigCheckThread::run(std::stop_token stop) {
  // A lower priority is a scheduling hint: the thread runs as a batch job.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  while (!stop.stop_requested()) {
    for (int step = 0; step < 10 && !stop.stop_requested(); ++step) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
    ++TimerTicks;
    if (TimerTicks >= AdoCheckInterval && !stop.stop_requested()) {
      TimerTicks = 0;
      if (CheckCallBackProc) CheckCallBackProc();
    }
  }
}

}  // namespace vx
