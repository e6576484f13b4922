// Internal helpers shared by the source files of TvxFiles: paths to the OS,
// file times to local date-times and back. Writing and copying file contents
// is platform/files/file_io.h. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime/date_time.h"
#include "platform/files/file_search.h"
#include "platform/text/text_convert.h"

namespace vx {

inline std::string os_path(const std::u16string& path) { return utf16_to_utf8(path); }

// The attributes of the plain files the folder walks look for.
inline constexpr uint32_t kFileMask = faArchive;

// The name a copy or move takes when `path` is taken: "-2", "-3", ... before
// the extension (TvxFiles::GetFreeFileName).
std::u16string free_name(const std::u16string& path);

// Unix nanoseconds (UTC) -> local date-time, to the millisecond.
TDateTime file_time_to_local(int64_t unix_ns);
// The same in the 2-second precision of packed file dates; false outside
// the years 1980 to 2107.
bool file_time_to_local_packed(int64_t unix_ns, TDateTime& value);
// A local date-time -> Unix nanoseconds (UTC), to the millisecond.
int64_t local_to_file_time(TDateTime local);
// A local date-time cut to the packed 2-second precision; false outside
// the years 1980 to 2107.
bool pack_local_date_time(TDateTime local, TDateTime& packed);
// The clock's current local time cut to the packed 2-second precision, as
// Unix nanoseconds (UTC): the time TvxFiles::TouchFile sets. Reads the
// time-zone rules the C library holds, not the zone file each time; false
// outside the years 1980 to 2107, raises when the zone cannot be read.
bool packed_now_file_time(int64_t& unix_ns);


}  // namespace vx
