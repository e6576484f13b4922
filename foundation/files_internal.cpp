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

}  // namespace vx
