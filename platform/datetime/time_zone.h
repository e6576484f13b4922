// Local time and UTC of the process's time zone (the C library's, TZ), with
// daylight saving time. The bias is the Windows-style count of minutes that
// UTC is ahead of local time (Berlin: -60 in winter, -120 in summer).
// Stateless; safe on any thread (TZ must not change while threads run).
#pragma once

#include <cstdint>

#include "platform/datetime/date_time.h"

// A local date-time to UTC and back, each with the offset in force at that
// moment. A local time that occurs twice (the hour the clocks go back) or not
// at all (the hour they go forward) takes the C library's choice.
TDateTime LocalToUTC(TDateTime AValue);
TDateTime UTCToLocal(TDateTime AValue);

namespace vx {

// Minutes that UTC is ahead of the given local date-time.
int32_t utc_bias_minutes(TDateTime local_time);
// Minutes that UTC is ahead of local time at the clock's current instant.
int32_t current_utc_bias_minutes();
// Seconds that local time is ahead of UTC at the instant `unix_secs`.
int64_t local_offset_seconds_at(int64_t unix_secs);

}  // namespace vx
