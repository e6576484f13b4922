#include "foundation/files_internal.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/datetime/clock.h"
#include "platform/datetime/time_zone.h"

namespace vx {

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TDateTime file_time_to_local(int64_t unix_ns) {
  return UTCToLocal(UnixMSecsToDateTime(floor_div(unix_ns, 1000000)));
}

bool pack_local_date_time(TDateTime local, TDateTime& packed) {
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(local, y, mo, d, h, mi, s, ms);
  if (y < 1980 || y > 2107) return false;
  packed = EncodeDateTime(y, mo, d, h, mi, s & ~1, 0);
  return true;
}

bool file_time_to_local_packed(int64_t unix_ns, TDateTime& value) {
  return pack_local_date_time(file_time_to_local(unix_ns), value);
}

int64_t local_to_file_time(TDateTime local) { return DateTimeToUnixMSecs(LocalToUTC(local)) * 1000000; }

bool packed_now_file_time(int64_t& unix_ns) {
  // Local seconds of 1980-01-01 and 2108-01-01, counted as if they were UTC.
  constexpr int64_t kFirstPacked = 315532800;
  constexpr int64_t kPastLastPacked = 4354819200;
  const int64_t utc_secs = floor_div(now_unix_msecs(), 1000);
  const int64_t offset = local_offset_seconds_at(utc_secs);
  const int64_t packed = floor_div(utc_secs + offset, 2) * 2;
  if (packed < kFirstPacked || packed >= kPastLastPacked) return false;
  // The packed instant is at most two seconds back: a change of the offset
  // in between (clocks going back or forward) takes the general way.
  if (local_offset_seconds_at(packed - offset) == offset) {
    unix_ns = (packed - offset) * 1000000000;
    return true;
  }
  unix_ns = local_to_file_time(UnixMSecsToDateTime(packed * 1000));
  return true;
}

}  // namespace vx
