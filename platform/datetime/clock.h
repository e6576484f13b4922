// The clock seam: every "now" of the system (Now, Date, Time, NowUTC and the
// vx:: instants) reads the process-wide clock, the system clock unless a test
// installs its own with vx::ScopedClock. Installing and reading are
// internally locked and safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/datetime/date_time.h"

namespace vx {

// A source of the current instant.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual int64_t unix_msecs() const = 0;
};

// A clock that stands still until the test moves it; safe on any thread.
class FixedClock : public Clock {
 public:
  explicit FixedClock(int64_t unix_msecs) : msecs_(unix_msecs) {}
  // The clock at a UTC date-time value.
  static std::shared_ptr<FixedClock> at_utc(TDateTime utc);
  int64_t unix_msecs() const override { return msecs_.load(); }
  void set_unix_msecs(int64_t msecs) { msecs_.store(msecs); }
  void advance_msecs(int64_t delta) { msecs_.fetch_add(delta); }

 private:
  std::atomic<int64_t> msecs_;
};

// Makes `clock` the process's clock for the lifetime of this object and puts
// the previous one back afterwards. Overrides nest; destroy them in reverse
// order of creation.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const Clock> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<const Clock> previous_;
};

// The clock installed by the innermost ScopedClock; null for the system
// clock. With install_clock, for the test saver, which puts it back.
std::shared_ptr<const Clock> installed_clock();
void install_clock(std::shared_ptr<const Clock> clock);

// The current instant of the process's clock.
int64_t now_unix_msecs();

// The system's tick: milliseconds since boot (suspend included), wrapping
// at 2^32 like the original tick counter; for measuring intervals. Not
// moved by installed clocks.
uint32_t tick_count();

}  // namespace vx

// The current local date-time, date (time 00:00) and time of day, and the
// current UTC date-time, all to the millisecond.
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();
