// The one way this system reads and writes whole files: read a file, write a
// whole buffer to a descriptor, replace a file through a temp file and a
// rename, rename without replacing, copy a file. Every later subsystem
// (configuration export and import, queue exchange files, logs, hot folders,
// blob store) writes files through these functions. Each returns a
// vx::Status naming the step, the path and the errno of a failure.
// Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/status.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

// The whole file in `bytes` (cleared first).
Status read_whole_file(const std::string& path, std::string& bytes);

// A whole file in a buffer of its own that is not zero-filled before the
// read (files parsed at once run to megabytes).
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};
// The whole file in `bytes` (emptied first), as the overload above reads it.
Status read_whole_file(const std::string& path, FileBytes& bytes);
// The same, except that a regular file larger than max_size (as it is when
// opened; no limit when negative) is not read: larger is then set and the
// bytes stay empty.
Status read_whole_file(const std::string& path, FileBytes& bytes, int64_t max_size, bool& larger);

// Writes all bytes to `fd`, going on after interruptions and short writes.
Status write_all(int fd, std::string_view bytes);
inline Status write_all(int fd, const char* data, size_t count) { return write_all(fd, std::string_view(data, count)); }

// Copies the rest of `in` to `out`: in the kernel (copy_file_range) where
// it can, else through a 1 MiB buffer.
Status copy_bytes(int in, int out);

// What replace_file waits for before it reports success. Whatever the
// choice, readers and a writer killed midway see the old file or the new
// one, never a mix: the new bytes go to a temp file that is renamed over the
// target only when complete.
enum class Durability {
  // Nothing is flushed: after a power loss the file may be the old one, the
  // new one or empty. For copies, whose source still exists.
  none,
  // The temp file is fsynced before the rename: after a power loss the file
  // is the old one or the complete new one, but the rename itself may be lost.
  file,
  // As `file`, and the folder is fsynced after the rename, so the new file
  // is on disk when the call returns. For stores (registry hives, version
  // blocks of program files).
  file_and_folder,
};

struct ReplaceOptions {
  Durability durability = Durability::file_and_folder;
  // The permission bits of the new file; -1 leaves those of the temp file
  // (0600 when this call creates it, or what the writer set).
  int mode = -1;
  // The temp file: a pattern ending in "XXXXXX" is made unique (mkostemp);
  // any other name is created or truncated (callers that hold a lock). Empty
  // gives ".<name>.vxtmp-XXXXXX" beside the target.
  std::string temp;
  // Fails with EEXIST instead of replacing a target that exists by the time
  // of the rename (renameat2 RENAME_NOREPLACE).
  bool no_replace = false;
  // The temp file gets the permission bits of any new file (0666 less the
  // umask) instead of 0600; `mode` still applies over them.
  bool new_file_mode = false;
};

// Opens a file for appending (log files): every write goes to its end. A
// missing file is created with `mode` when `create` is set; a symbolic link
// is refused. Invalid on failure, with errno set.
UniqueFd open_for_append(const std::string& path, bool create, int mode);

// Opens a file for writing from its start, as a file stream's create mode
// does: an existing regular file is emptied and keeps its permission bits,
// a missing one is created with `mode` (less the umask); a symbolic link in
// the last component is refused (ELOOP). Invalid on failure, with errno set.
UniqueFd open_for_rewrite(const std::string& path, int mode);

// Creates a new file `leaf` (one name, no "/") in the folder open as
// `dir_fd`, for writing: never an existing file, never through a symbolic
// link. Invalid on failure, with errno set (EEXIST: the name is taken).
UniqueFd create_new_file_at(int dir_fd, const std::string& leaf, int mode);

// Creates `path` for writing only when no file of that name exists
// (O_CREAT|O_EXCL, never through a symbolic link), with the permission bits
// `mode` (less the umask). On success `fd` holds the new file; EEXIST when
// the name is taken.
Status create_exclusive_file(const std::string& path, int mode, UniqueFd& fd);
// Creates `path` as above and writes `bytes` to it. A failed write removes
// the half-written file again, so the name is either a complete new file or
// free.
Status write_exclusive_file(const std::string& path, std::string_view bytes, int mode);

// Creates the temp file replace_file would use for `path` (a unique
// ".<name>.vxtmp-XXXXXX" beside it, the permission bits of any new file),
// open for reading and writing, for a writer that fills it over several
// calls and then renames it over `path` (rename_replacing) or removes it.
// `temp` gets its name; invalid on failure, with errno set.
UniqueFd create_temp_beside(const std::string& path, std::string& temp);

// Writes the new content to the descriptor of the temp file.
using ContentWriter = std::function<Status(int fd)>;

// Replaces `path` with `bytes` (see Durability). On failure the temp file is
// removed and the target is untouched.
Status replace_file(const std::string& path, std::string_view bytes, const ReplaceOptions& options);
// The same with the content written by `write`.
Status replace_file_with(const std::string& path, const ReplaceOptions& options, const ContentWriter& write);

// Renames `from` over `to` in one step (rename(2)): a reader of `to` sees the
// old or the new file. Both must be on one file system.
Status rename_replacing(const std::string& from, const std::string& to);

// Renames `from` to `to` only when `to` does not exist (EEXIST otherwise);
// where the file system has no RENAME_NOREPLACE, by link and unlink.
Status rename_no_replace(const std::string& from, const std::string& to);

// Copies a regular file: its bytes, permission bits and last-write time go
// to a hidden temp file ".~vxcopy-XXXXXX" beside the destination, which is
// renamed into place (no flush: the source still exists), so a destination
// never shows half a file. With fail_if_exists an existing destination (or
// one that appears meanwhile) is kept and the result is EEXIST. The source is
// opened with the Windows share mode "deny write" (shared_open.h); a folder
// gives EISDIR, other non-regular files EINVAL.
Status copy_file(const std::string& source, const std::string& destination, bool fail_if_exists);

// Whether `leaf` (a file name without folder) is one of the hidden temp
// files above (".~vxcopy-XXXXXX", ".<name>.vxtmp-XXXXXX"): a writer killed
// before its rename leaves such a file beside the target, and no other
// file of the system is named so.
bool is_write_temp_name(std::string_view leaf);

}  // namespace vx
