// The file steps of a document in process (see work_copy.h).
#include "foundation/work_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/files_internal.h"
#include "foundation/free_name_attempts.h"
#include "foundation/vx_files.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/last_error.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

namespace {

// The errors of a name that leads to no file.
bool names_nothing(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// Copies the rest of `in` to `out`; `size` is what `in` held when opened.
// A copy that stops short of what was asked exactly at that size is at the
// end: no further call to see it.
bool copy_contents(int in, int out, int64_t size, int64_t& copied) {
  constexpr size_t kAsked = size_t(1) << 30;
  copied = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kAsked, 0);
    if (n > 0) {
      copied += n;
      if (copied == size && static_cast<size_t>(n) < kAsked) return true;
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    // A file system the kernel cannot copy within: through a buffer.
    if (!copy_bytes(in, out)) return false;
    const off_t end = ::lseek(out, 0, SEEK_CUR);
    if (end < 0) return false;
    copied = end;
    return true;
  }
}

// The copy's own steps on its open temp file: contents, permission bits,
// the date. False for a failure that undoes the copy.
bool fill_temp(int in, int out, const struct stat& st, WorkCopy& copy) {
  if (!copy_contents(in, out, st.st_size, copy.size)) return false;
  copy.mode = st.st_mode & 07777;
  if (::fchmod(out, copy.mode) != 0) return false;
  try {
    int64_t now = 0;
    if (packed_now_file_time(now)) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = now / 1000000000;
      times[1].tv_nsec = now % 1000000000;
      copy.dated = ::futimens(out, times) == 0;
    }
  } catch (...) {
    // No zone information: the copy stands undated; the reason stays as
    // this thread's last error.
    record_current_exception("copy_to_free_name");
  }
  return true;
}

}  // namespace

bool is_plain_work_name(const std::u16string& file) {
  const std::u16string leaf = extract_file_name(file);
  return !leaf.empty() && leaf[0] != u'.' && leaf.find_first_of(u"*?") == std::u16string::npos;
}

WorkCopyResult copy_to_free_name(const std::u16string& source, const std::u16string& destination,
                                 const std::function<void(const std::u16string&)>& before_taking, WorkCopy& copy) {
  copy = WorkCopy();
  const std::string from = os_path(source);
  UniqueFd in = open_shared(from, fmOpenRead | fmShareDenyWrite, O_NOCTTY);
  struct stat st {};
  if (!in.valid()) {
    // Only a dangling link is there without opening.
    const int error = errno;
    if (names_nothing(error) && ::lstat(from.c_str(), &st) != 0) return WorkCopyResult::source_missing;
    errno = error;
    return WorkCopyResult::failed;
  }
  if (::fstat(in.get(), &st) != 0) return WorkCopyResult::failed;
  if (S_ISDIR(st.st_mode)) return WorkCopyResult::source_missing;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return WorkCopyResult::failed;
  }

  const std::string target = os_path(destination);
  const size_t slash = target.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".~vxcopy-XXXXXX";
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.valid()) return WorkCopyResult::failed;
  bool ok = fill_temp(in.get(), out.get(), st, copy) && out.close();
  if (ok) {
    const uint32_t number = create_at_free_name(destination, 1, [&](const std::u16string& candidate) {
      if (before_taking) before_taking(candidate);
      const Status renamed = rename_no_replace(temp, os_path(candidate));
      if (renamed) {
        copy.file = candidate;
        return FreeNameAttempt::created;
      }
      errno = renamed.code();
      return errno == EEXIST ? FreeNameAttempt::taken : FreeNameAttempt::failed;
    });
    ok = number != 0;
  }
  if (!ok) {
    const int error = errno;
    out.close();
    ::unlink(temp.c_str());
    copy = WorkCopy();
    errno = error;
    return WorkCopyResult::failed;
  }
  return WorkCopyResult::copied;
}

bool remove_work_file(const std::u16string& file) {
  if (is_plain_work_name(file)) {
    if (::unlink(os_path(file).c_str()) == 0) return true;
    // No such name, or a folder: no plain file to delete.
    if (names_nothing(errno) || errno == EISDIR) return true;
  }
  return !TvxFiles::FileExists(file) || TvxFiles::ForceDeleteFile(file);
}

}  // namespace vx
