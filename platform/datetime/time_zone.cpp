/*
 * Converts by shifting a count of Unix milliseconds by the zone's offset, so the milliseconds pass
 * through untouched. From local time, resolve_local() lets mktime find the offset; from UTC,
 * localtime_r supplies it for the instant. Seconds are rounded down, which keeps times before 1970
 * in the right second.
 */
#include "platform/datetime/time_zone.h"

#include <cerrno>
#include <ctime>

#include "platform/datetime/clock.h"
#include "platform/datetime/floor_div.h"
#include "platform/rtl/exception.h"

namespace {

[[noreturn]] void raise_no_zone_info() { throw Exception("the time zone information could not be read"); }

struct LocalResolution {
  int64_t local_secs;  // the local date-time's seconds, counted as if it were UTC
  int64_t utc_secs;
};

// Splits the local time into fields as if it were UTC, then has mktime read them as local. For
// 12:00 in a Berlin winter utc_secs comes out 3600 lower, a bias of -60.
LocalResolution resolve_local(int64_t local_unix_msecs) {
  LocalResolution r;
  r.local_secs = vx::floor_div(local_unix_msecs, 1000);
  const time_t as_utc = static_cast<time_t>(r.local_secs);
  struct tm fields {};
  if (gmtime_r(&as_utc, &fields) == nullptr) raise_no_zone_info();
  // gmtime_r leaves 0 here, which would claim standard time; -1 makes mktime decide.
  fields.tm_isdst = -1;
  errno = 0;
  const time_t utc = mktime(&fields);
  // -1 is also the valid result for one second before 1970, so errno has to tell the two apart.
  if (utc == static_cast<time_t>(-1) && errno != 0) raise_no_zone_info();
  r.utc_secs = static_cast<int64_t>(utc);
  return r;
}

}  // namespace

TDateTime LocalToUTC(TDateTime AValue) {
  const int64_t local = DateTimeToUnixMSecs(AValue);
  const LocalResolution r = resolve_local(local);
  return UnixMSecsToDateTime(local + (r.utc_secs - r.local_secs) * 1000);
}

TDateTime UTCToLocal(TDateTime AValue) {
  const int64_t utc = DateTimeToUnixMSecs(AValue);
  return UnixMSecsToDateTime(utc + vx::local_offset_seconds_at(vx::floor_div(utc, 1000)) * 1000);
}

namespace vx {

int64_t local_offset_seconds_at(int64_t unix_secs) {
  const time_t t = static_cast<time_t>(unix_secs);
  struct tm fields {};
  if (localtime_r(&t, &fields) == nullptr) raise_no_zone_info();
  return fields.tm_gmtoff;
}

int32_t utc_bias_minutes(TDateTime local_time) {
  const LocalResolution r = resolve_local(DateTimeToUnixMSecs(local_time));
  return static_cast<int32_t>((r.utc_secs - r.local_secs) / 60);
}

int32_t current_utc_bias_minutes() {
  return static_cast<int32_t>(-local_offset_seconds_at(vx::floor_div(now_unix_msecs(), 1000)) / 60);
}

}  // namespace vx
