// Windows share modes between our own processes, on Linux: every open made
// through open_shared holds open-file-description locks (F_OFD_SETLK) on
// four bytes far beyond any file's end, one each for "reads", "writes",
// "denies reading", "denies writing", and fails when another open of the
// file holds a conflicting one. A deny-write read-only open also fails while
// any process holds the file open for writing (read-lease probe, where the
// caller owns the file). file_in_use tells whether another process holds the
// file open, locked or shared-denied. Stateless; safe on any thread.
#pragma once

#include "platform/rtl/unique_fd.h"

#include <fcntl.h>

#include <cstdint>
#include <string>

namespace vx {

// The file access mode word: access part 0 read, 1 write, 2 read and write;
// sharing part 0x00 / 0x10 none, 0x20 others may read, 0x30 others may
// write, 0x40 others may read and write.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// Opens `os_path` with the access part of `access_mode` and the extra
// `open_flags` (O_CREAT, O_EXCL, O_NOFOLLOW ...; O_TRUNC is applied only
// after the share check passed), then takes the share locks. Returns an
// invalid descriptor with errno set (EBUSY for a sharing violation) on
// failure. A write-only open is made read-write where permitted, so that it
// can hold its locks.
UniqueFd open_shared(const std::string& os_path, uint16_t access_mode, int open_flags, mode_t create_mode = 0666);

// True when another open file description holds the file open in a way our
// exclusive open would conflict with: a lock of any kind (OFD, POSIX, flock,
// our share locks) or, where a lease may be taken, any other open at all.
// `fd` is our own read-write descriptor of the file.
bool file_in_use(int fd);

}  // namespace vx
