/*
 * Answers requests for the time, the tick count or a wait from one process-wide slot: an installed
 * clock is asked first, otherwise the system. Installing swaps the slot's pointer under a mutex
 * and sets an atomic flag, which lets readers skip the lock while no clock is installed. The
 * date-time functions at the end convert that instant, the local ones after adding the time zone's
 * offset.
 */
#include "platform/datetime/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/datetime/floor_div.h"
#include "platform/datetime/time_zone.h"

namespace vx {
namespace {

int64_t system_unix_msecs() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint64_t system_boot_msecs() {
  struct timespec ts {};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The process's clock override; empty means the system clock.
struct ClockSlot {
  std::mutex mutex;
  std::shared_ptr<const Clock> clock;
  std::atomic<bool> overridden{false};
};

ClockSlot& clock_slot() {
  static ClockSlot slot;
  return slot;
}

}  // namespace

uint64_t Clock::boot_msecs() const { return system_boot_msecs(); }

void Clock::sleep_msecs(uint32_t msecs) const { std::this_thread::sleep_for(std::chrono::milliseconds(msecs)); }

std::shared_ptr<FixedClock> FixedClock::at_utc(TDateTime utc) {
  return std::make_shared<FixedClock>(DateTimeToUnixMSecs(utc));
}

// The old clock is read before the body installs the new one; in the other order the destructor
// would put back the wrong clock.
ScopedClock::ScopedClock(std::shared_ptr<const Clock> clock) : previous_(installed_clock()) {
  install_clock(std::move(clock));
}

ScopedClock::~ScopedClock() { install_clock(std::move(previous_)); }

void install_clock(std::shared_ptr<const Clock> clock) {
  ClockSlot& slot = clock_slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.clock = std::move(clock);
  // Stored while the lock is held, so that concurrent installers cannot leave the flag and the
  // pointer disagreeing.
  slot.overridden.store(slot.clock != nullptr, std::memory_order_release);
}

// The installed clock, or null for the system clock.
std::shared_ptr<const Clock> installed_clock() {
  ClockSlot& slot = clock_slot();
  if (!slot.overridden.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.clock;
}

int64_t now_unix_msecs() {
  // The local shared_ptr keeps the clock alive through the call even if another thread replaces it
  // meanwhile.
  std::shared_ptr<const Clock> clock = installed_clock();
  return clock ? clock->unix_msecs() : system_unix_msecs();
}

uint32_t tick_count() {
  std::shared_ptr<const Clock> clock = installed_clock();
  return static_cast<uint32_t>(clock ? clock->boot_msecs() : system_boot_msecs());
}

void sleep_msecs(uint32_t msecs) {
  std::shared_ptr<const Clock> clock = installed_clock();
  if (clock)
    clock->sleep_msecs(msecs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

}  // namespace vx

TDateTime Now() {
  const int64_t utc = vx::now_unix_msecs();
  // The offset is looked up for the UTC second, rounded down: -1 ms lies in second -1, where plain
  // division would give 0.
  return UnixMSecsToDateTime(utc + vx::local_offset_seconds_at(vx::floor_div(utc, 1000)) * 1000);
}

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

TDateTime NowUTC() { return UnixMSecsToDateTime(vx::now_unix_msecs()); }
