/*
 * Runs the bias and both conversions against real zones, switching the process's TZ for each case.
 * Expected values are compared exactly, milliseconds included, and one test checks that the switch
 * is undone.
 */
#include "platform/datetime/time_zone.h"

#include <gtest/gtest.h>

#include "platform/datetime/scoped_time_zone.h"

namespace {

struct ZoneCase {
  const char* tz;
  TDateTime local;
  int32_t bias;  // minutes UTC is ahead of local time
  TDateTime utc;
};

TEST(TimeZone, BiasAndConversionsFollowDaylightSaving) {
  // Berlin's clocks jump from 02:00 to 03:00 on 26.3.2023. The cases at 01:59:59.999 and 03:00 are
  // adjacent instants, 1 ms apart in UTC, with biases of -60 and -120.
  const ZoneCase cases[] = {
      {"Europe/Berlin", EncodeDateTime(2023, 1, 15, 12, 0, 0, 250), -60, EncodeDateTime(2023, 1, 15, 11, 0, 0, 250)},
      {"Europe/Berlin", EncodeDateTime(2023, 7, 15, 12, 0, 0, 250), -120, EncodeDateTime(2023, 7, 15, 10, 0, 0, 250)},
      {"Europe/Berlin", EncodeDateTime(2024, 1, 1, 0, 30, 0, 0), -60, EncodeDateTime(2023, 12, 31, 23, 30, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2023, 3, 26, 3, 0, 0, 0), -120, EncodeDateTime(2023, 3, 26, 1, 0, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2023, 3, 26, 1, 59, 59, 999), -60,
       EncodeDateTime(2023, 3, 26, 0, 59, 59, 999)},
      {"UTC", EncodeDateTime(2023, 7, 15, 12, 0, 0, 250), 0, EncodeDateTime(2023, 7, 15, 12, 0, 0, 250)},
      {"UTC", EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 0, -1.25},
      {"America/New_York", EncodeDateTime(2023, 7, 15, 12, 0, 0, 0), 240, EncodeDateTime(2023, 7, 15, 16, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the old zone is back before the next case sets its own.
    vx::ScopedTimeZone tz(c.tz);
    EXPECT_EQ(vx::utc_bias_minutes(c.local), c.bias) << c.tz << " " << c.local;
    EXPECT_EQ(LocalToUTC(c.local), c.utc) << c.tz << " " << c.local;
    EXPECT_EQ(UTCToLocal(c.utc), c.local) << c.tz << " " << c.local;
  }
}

TEST(TimeZone, ScopedTimeZoneRestoresTheSetting) {
  const char* before = std::getenv("TZ");
  // Copied because changing the environment can invalidate the pointer from getenv.
  const std::string saved = before ? before : "";
  {
    vx::ScopedTimeZone tz("Europe/Berlin");
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin");
  }
  // An unset TZ has to end up unset again, not set to an empty string.
  if (before) {
    EXPECT_EQ(std::getenv("TZ"), saved);
  } else {
    EXPECT_EQ(std::getenv("TZ"), nullptr);
  }
}

}  // namespace
