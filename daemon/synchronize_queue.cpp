/*
 * Takes the waiting calls out as one batch under the lock and runs them outside it, so a call may
 * itself Queue another without deadlock; that one waits for the next CheckSynchronize.
 */
#include "daemon/synchronize_queue.h"

#include <utility>

void TSynchronizeQueue::Queue(std::function<void()> Call) {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.push_back(std::move(Call));
}

bool TSynchronizeQueue::CheckSynchronize() {
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls.swap(calls_);
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    try {
      calls[i]();
    } catch (...) {
      // Keep the calls not run yet, in front of any queued meanwhile.
      std::lock_guard<std::mutex> guard(lock_);
      // The raising call is dropped: if the second of three raises, i is 1 and only the third goes
      // back.
      calls_.insert(calls_.begin(), std::make_move_iterator(calls.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                    std::make_move_iterator(calls.end()));
      throw;
    }
  }
  return !calls.empty();
}

void TSynchronizeQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}
