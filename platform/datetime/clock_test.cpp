/*
 * Checks that the current time, tick counts and waits follow an installed clock and return to the
 * system clock afterwards. Most cases install a FixedClock through a ScopedClock, move it by hand
 * and compare exact values; those that depend on local time also pin the time zone first. The last
 * case runs readers against a thread that keeps installing and removing a clock.
 */
#include "platform/datetime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/datetime/scoped_time_zone.h"
#include "platform/datetime/time_zone.h"

namespace {

TEST(Clock, FixedClockSetsEveryNow) {
  vx::ScopedTimeZone tz("UTC");
  auto clock = vx::FixedClock::at_utc(EncodeDateTime(2023, 12, 31, 12, 30, 15, 250));
  vx::ScopedClock use(clock);
  EXPECT_EQ(Now(), EncodeDateTime(2023, 12, 31, 12, 30, 15, 250));
  EXPECT_EQ(NowUTC(), EncodeDateTime(2023, 12, 31, 12, 30, 15, 250));
  EXPECT_EQ(Date(), EncodeDate(2023, 12, 31));
  EXPECT_EQ(Time(), EncodeTime(12, 30, 15, 250));
  EXPECT_EQ(vx::now_unix_msecs(), 1704025815250);
  // 11:29:44.750 added to 12:30:15.250 makes exactly 24:00, so the date must roll into the new
  // year and the time of day must be exactly 0.
  clock->advance_msecs(11 * 3600000 + 29 * 60000 + 44750);
  EXPECT_EQ(Now(), EncodeDate(2024, 1, 1));
  EXPECT_EQ(Time(), 0.0);
}

TEST(Clock, LocalNowFollowsTheTimeZone) {
  vx::ScopedTimeZone tz("Europe/Berlin");
  auto clock = vx::FixedClock::at_utc(EncodeDateTime(2023, 7, 1, 10, 0, 0, 5));
  vx::ScopedClock use(clock);
  EXPECT_EQ(Now(), EncodeDateTime(2023, 7, 1, 12, 0, 0, 5));
  EXPECT_EQ(NowUTC(), EncodeDateTime(2023, 7, 1, 10, 0, 0, 5));
  EXPECT_EQ(vx::current_utc_bias_minutes(), -120);
  // Berlin is one hour ahead of UTC in winter, so 23:30 UTC is already 00:30 of the next local day
  // and year.
  clock->set_unix_msecs(DateTimeToUnixMSecs(EncodeDateTime(2023, 12, 31, 23, 30, 0, 0)));
  EXPECT_EQ(Now(), EncodeDateTime(2024, 1, 1, 0, 30, 0, 0));
  EXPECT_EQ(Date(), EncodeDate(2024, 1, 1));
  EXPECT_EQ(vx::current_utc_bias_minutes(), -60);
}

// Tick counts and waits run on the installed clock: a wait moves a fixed
// clock on at once, and the 32-bit tick count wraps.
TEST(Clock, TicksAndWaitsFollowAFixedClock) {
  // The tick count starts 256 ms below 2^32, so the wait below carries it past the wrap.
  auto clock = std::make_shared<vx::FixedClock>(1000, 0xFFFFFF00ull);
  {
    vx::ScopedClock use(clock);
    EXPECT_EQ(vx::tick_count(), 0xFFFFFF00u);
    const auto start = std::chrono::steady_clock::now();
    vx::sleep_msecs(600000);
    // Measured on the real steady clock: ten minutes of fixed time must pass without a real wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(vx::now_unix_msecs(), 601000);
    EXPECT_EQ(vx::tick_count(), static_cast<uint32_t>(0xFFFFFF00ull + 600000));
    // Unsigned subtraction gives the true interval across the wrap: the count now reads 599744,
    // yet the difference is 600000.
    EXPECT_EQ(static_cast<uint32_t>(vx::tick_count() - 0xFFFFFF00u), 600000u);
  }
  // The override has ended here, so this wait is real; the bound of 15 leaves some slack below 20
  // ms.
  const uint32_t first = vx::tick_count();
  vx::sleep_msecs(20);
  EXPECT_GE(static_cast<uint32_t>(vx::tick_count() - first), 15u);
}

TEST(Clock, OverridesNestAndRestoreTheSystemClock) {
  {
    vx::ScopedClock outer(std::make_shared<vx::FixedClock>(1000));
    {
      vx::ScopedClock inner(std::make_shared<vx::FixedClock>(2000));
      EXPECT_EQ(vx::now_unix_msecs(), 2000);
    }
    EXPECT_EQ(vx::now_unix_msecs(), 1000);
  }
  const int64_t system_now = static_cast<int64_t>(std::time(nullptr)) * 1000;
  // std::time drops the fraction of the second, so the comparison needs a tolerance.
  EXPECT_NEAR(static_cast<double>(vx::now_unix_msecs()), static_cast<double>(system_now), 5000.0);
  EXPECT_NEAR(NowUTC(), UnixToDateTime(system_now / 1000), 5.0 / 86400);
}

TEST(Clock, InstallingWhileOtherThreadsReadIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const int64_t t = vx::now_unix_msecs();
        if (t != 1000 && t < 1000000000000) bad.fetch_add(1);  // neither the fixed nor the system clock
      }
    });
  }
  // Each pass installs the clock and removes it again at once, so readers keep meeting both
  // states.
  for (int i = 0; i < 2000; ++i) vx::ScopedClock use(std::make_shared<vx::FixedClock>(1000));
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
