// The clock seam: every "now" of the system (Now, Date, Time, NowUTC and the
// vx:: instants), every tick count (milliseconds since the machine started)
// and every wait that tests must not sit through read the process-wide
// clock, the system clock unless a test installs its own with
// vx::ScopedClock. Installing and reading are internally locked and safe on
// any thread.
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
  // Milliseconds since the machine started (CLOCK_BOOTTIME).
  virtual uint64_t boot_msecs() const;
  // Waits msecs milliseconds.
  virtual void sleep_msecs(uint32_t msecs) const;
};

// A clock that stands still until the test moves it; a wait moves it on by
// the time waited, at once. Safe on any thread.
class FixedClock : public Clock {
 public:
  explicit FixedClock(int64_t unix_msecs, uint64_t boot_msecs = 1000000) : msecs_(unix_msecs), boot_(boot_msecs) {}
  // The clock at a UTC date-time value.
  static std::shared_ptr<FixedClock> at_utc(TDateTime utc);
  int64_t unix_msecs() const override { return msecs_.load(); }
  uint64_t boot_msecs() const override { return boot_.load(); }
  void sleep_msecs(uint32_t msecs) const override { advance_msecs(msecs); }
  void set_unix_msecs(int64_t msecs) { msecs_.store(msecs); }
  void set_boot_msecs(uint64_t msecs) { boot_.store(msecs); }
  // Moves the instant and the time since start.
  void advance_msecs(int64_t delta) const {
    msecs_.fetch_add(delta);
    boot_.fetch_add(static_cast<uint64_t>(delta));
  }

 private:
  mutable std::atomic<int64_t> msecs_;
  mutable std::atomic<uint64_t> boot_;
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
// The tick count of the process's clock: milliseconds since the machine
// started, wrapping at 2^32.
uint32_t tick_count();
// Waits through the process's clock (a FixedClock returns at once).
void sleep_msecs(uint32_t msecs);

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
