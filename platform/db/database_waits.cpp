#include "platform/db/database_waits.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <set>

namespace vx {
namespace {

// Monotonic nanoseconds of the stop request; 0 while none. Read with
// clock_gettime, which a signal handler may call.
std::atomic<int64_t> stop_at_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "a signal handler stores the stop time");

int64_t monotonic_ns() noexcept {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct WaitConditions {
  std::mutex lock;
  std::chrono::milliseconds threshold = std::chrono::milliseconds::max();
  DatabaseWaitReport report;
  std::set<std::string> locked_files;
};

WaitConditions& conditions() {
  static WaitConditions state;
  return state;
}

std::atomic<bool> any_locked{false};
std::atomic<int64_t> threshold_ms{std::chrono::milliseconds::max().count()};

}  // namespace

void abandon_database_waits() noexcept {
  int64_t expected = 0;
  const int64_t now = monotonic_ns();
  stop_at_ns.compare_exchange_strong(expected, now > 0 ? now : 1);
}

void resume_database_waits() noexcept { stop_at_ns.store(0); }

bool database_waits_abandoned(std::chrono::nanoseconds waited) noexcept {
  const int64_t at = stop_at_ns.load(std::memory_order_relaxed);
  if (at == 0) return false;
  const std::chrono::nanoseconds grace = kStopGrace;
  return waited >= grace && monotonic_ns() - at >= grace.count();
}

void report_long_database_waits(std::chrono::milliseconds threshold, DatabaseWaitReport report) {
  WaitConditions& state = conditions();
  std::lock_guard<std::mutex> guard(state.lock);
  state.report = std::move(report);
  state.threshold = state.report ? threshold : std::chrono::milliseconds::max();
  threshold_ms.store(state.threshold.count());
  state.locked_files.clear();
  any_locked.store(false);
}

namespace db_waits_internal {

std::chrono::milliseconds long_wait_threshold() noexcept { return std::chrono::milliseconds(threshold_ms.load()); }

void note_long_wait(const std::string& file) {
  WaitConditions& state = conditions();
  DatabaseWaitReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.report || !state.locked_files.insert(file).second) return;
    any_locked.store(true);
    report = state.report;
  }
  report(true, file);
}

void note_wait_over(const std::string& file) {
  if (!any_locked.load(std::memory_order_relaxed)) return;
  WaitConditions& state = conditions();
  DatabaseWaitReport report;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.locked_files.erase(file) == 0) return;
    any_locked.store(!state.locked_files.empty());
    report = state.report;
  }
  if (report) report(false, file);
}

}  // namespace db_waits_internal

}  // namespace vx
