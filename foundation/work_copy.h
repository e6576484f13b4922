// The file steps of a document in process, each in the fewest system calls
// that give the answers of the general TvxFiles functions they stand for:
// the copy of a blob file into the temp folder under a free name with its
// date set to now, and the removal of a blob file that may be gone. Used by
// the daemon's document pipeline and the queue's record deletion.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx {

struct WorkCopy {
  std::u16string file;  // the name the copy took
  int64_t size = 0;     // its size in bytes
  uint32_t mode = 0;    // its permission bits (the source's)
  bool dated = false;   // its last-write time was set to now
};

enum class WorkCopyResult { copied, source_missing, failed };

// Copies `source` as TvxFiles::CopyFile32 does (share mode "deny write",
// through a hidden temp file renamed into place, the source's permission
// bits), to the first free one of `destination`, "-2", "-3" ... before its
// extension (TvxFiles::GetFreeFileName's numbering; a name taken by the
// time of the rename moves the number on). The copy's last-write time is
// now in the packed 2-second precision of TvxFiles::TouchFile, set on its
// descriptor before it is closed (`dated` false when that failed; the copy
// stands). `before_taking` hears each name before the copy may take it.
// source_missing where TvxFiles::FileExists(source) would be false (no such
// name, a folder); failed for any other failure, with no file left.
// The source's name must be a plain one: no wildcard, no leading dot.
WorkCopyResult copy_to_free_name(const std::u16string& source, const std::u16string& destination,
                                 const std::function<void(const std::u16string&)>& before_taking, WorkCopy& copy);

// A name of a plain file without wildcards, not hidden: one that the calls
// above and below accept.
bool is_plain_work_name(const std::u16string& file);

// `if (FileExists(file)) return ForceDeleteFile(file); return true;` with
// a single unlink where that answers: true when no plain file of that name
// is left. A name that is no plain one takes the general way.
bool remove_work_file(const std::u16string& file);

}  // namespace vx
