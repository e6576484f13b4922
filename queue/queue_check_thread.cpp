// The check thread of a queue manager: see queue_check_thread.h.
#include "queue/queue_check_thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace vx {

bool TimedCheckTicks::next_tick(std::stop_token stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, stop, std::chrono::milliseconds(period_msecs_), [] { return false; });
  return !stop.stop_requested();
}

bool DrivenCheckTicks::next_tick(std::stop_token stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  wake_.notify_all();
  const bool ticked = wake_.wait(lock, stop, [this] { return pending_ > 0; });
  waiting_ = false;
  if (!ticked) return false;
  --pending_;
  return true;
}

void DrivenCheckTicks::drive(uint32_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without ticks a thread that waits already stays as it is: drive(0)
  // returns once the thread waits for its next tick.
  if (count > 0) {
    pending_ += count;
    waiting_ = false;
    wake_.notify_all();
  }
  wake_.wait(lock, [this] { return pending_ == 0 && waiting_; });
}

QueueCheckThread::QueueCheckThread(std::shared_ptr<CheckTickSource> ticks, std::function<void()> check)
    : CheckCallBackProc(std::move(check)), ticks_(std::move(ticks)) {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

QueueCheckThread::~QueueCheckThread() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void QueueCheckThread::run(std::stop_token stop) {
  // Lower than normal priority: a scheduling hint, the thread runs as a batch job.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  while (ticks_->next_tick(stop)) {
    if (++TimerTicks < kCheckTicks) continue;
    TimerTicks = 0;
    try {
      if (CheckCallBackProc) CheckCallBackProc();
    } catch (...) {
      return;  // an exception in the check ends the thread
    }
  }
}

}  // namespace vx
