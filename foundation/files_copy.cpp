// TvxFiles: copy, move and delete of single files and folder trees, the
// one-way synchronisation and the recycle bin (the freedesktop trash).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/files_internal.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/files/file_io.h"
#include "platform/rtl/last_error.h"

namespace {

using vx::os_path;

using vx::free_name;
using vx::kFileMask;
constexpr uint32_t kFailIfExists = 1;  // the platform copy's flag

// Renames without ever replacing an existing `to`; errno tells the reason of
// a failure.
bool rename_no_replace(const std::string& from, const std::string& to) {
  return vx::rename_no_replace(from, to).SetErrno();
}

// The platform copy (file_io.h); errno tells the reason of a failure.
bool platform_copy(const std::string& source, const std::string& destination, bool fail_if_exists) {
  return vx::copy_file(source, destination, fail_if_exists).SetErrno();
}

// The platform move: a rename, or across file systems a copy and delete.
bool platform_move(const std::string& source, const std::string& destination, bool replace) {
  bool ok = replace ? ::rename(source.c_str(), destination.c_str()) == 0 : rename_no_replace(source, destination);
  if (ok || errno != EXDEV) return ok;
  struct stat st {};
  if (lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EXDEV;
    return false;
  }
  if (!platform_copy(source, destination, !replace)) return false;
  if (::unlink(source.c_str()) != 0) {
    int saved = errno;
    ::unlink(destination.c_str());
    errno = saved;
    return false;
  }
  return true;
}

// Gives a file or folder its owner's write permission back: on Linux the
// "read-only" attribute is the missing owner write bit, and hidden and
// system are no attributes of their own.
void clear_read_only(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// The folder walk: `root` first, then (with `sub_folders`) every folder
// below it, each directly followed by its own sub-folders. Symbolic links
// are never walked into nor listed.
void walk_folders(const std::u16string& root, bool sub_folders, std::vector<std::u16string>& folders) {
  folders.push_back(root);
  if (!sub_folders) return;
  for (const vx::FileSearchEntry& e : vx::find_files(root + u"*.*", vx::faDirectory)) {
    if (!e.is_folder() || e.is_link) continue;
    walk_folders(root + e.name + u'/', true, folders);
  }
}

std::vector<std::u16string> walk_folders(const std::u16string& root, bool sub_folders) {
  std::vector<std::u16string> folders;
  walk_folders(root, sub_folders, folders);
  return folders;
}

// Plain files of `folder` matching `mask`; links to files are left out
// where `with_links` is false.
std::vector<vx::FileSearchEntry> files_of(const std::u16string& folder, const std::u16string& mask,
                                          uint32_t attributes, bool with_links) {
  std::vector<vx::FileSearchEntry> files = vx::find_files(folder + mask, attributes);
  std::erase_if(files, [&](const vx::FileSearchEntry& e) { return e.is_folder() || (e.is_link && !with_links); });
  return files;
}

std::u16string relative(const std::u16string& folder, const std::u16string& root) {
  return folder.substr(std::min(root.size(), folder.size()));
}

// The destination exists with the source's content; false when either
// cannot be read.
bool same_content(const std::u16string& source, const std::u16string& destination) {
  try {
    return TvxFiles::FileExists(destination) && TvxFiles::CompareFile(source, destination);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("same_content");
  }
}

}  // namespace

// --- Single files ------------------------------------------------------------

bool TvxFiles::MoveFile32(const std::u16string& Source, const std::u16string& Destination) {
  if (Source.empty() || Destination.empty()) return false;
  return platform_move(os_path(Source), os_path(Destination), false);
}

bool TvxFiles::CopyFile32(const std::u16string& Source, const std::u16string& Destination) {
  return CopyFile32(Source, Destination, kFailIfExists);
}

bool TvxFiles::CopyFile32(const std::u16string& Source, const std::u16string& Destination, uint32_t CopyFlags) {
  if (Source.empty() || Destination.empty()) return false;
  return platform_copy(os_path(Source), os_path(Destination), (CopyFlags & kFailIfExists) != 0);
}

bool TvxFiles::CopyFile32(const std::u16string& Source, const std::u16string& Destination, TvxEXISTS_MODE ExistMode) {
  switch (ExistMode) {
    case IF_SAME_DO_NOTHING:
      return same_content(Source, Destination);
    case OVERWRITE:
      return CopyFile32(Source, Destination, uint32_t(0));
    case UNIQE_FILENAME:
      return CopyFileWithUniqueFileName(Source, Destination);
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
      if (same_content(Source, Destination)) return true;
      return CopyFileWithUniqueFileName(Source, Destination);
  }
  return false;
}

bool TvxFiles::ForceMoveFile32(const std::u16string& Source, const std::u16string& Destination) {
  const std::u16string target = free_name(Destination);
  clear_read_only(os_path(Source));
  return MoveFile32(Source, target);
}

std::u16string TvxFiles::ForceMoveFile32(const std::u16string& Source, const std::u16string& Destination,
                                         TvxEXISTS_MODE ExistMode) {
  const bool exists = FileExists(Destination);
  const TDateTime created = GetCreationTimeOfFile(Source);
  const TDateTime changed = GetFileChangeDate(Source);
  // A failed move sets no times and names no file.
  auto move_with_times = [&](const std::u16string& target, bool replace) -> std::u16string {
    if (target.empty() || !platform_move(os_path(Source), os_path(target), replace)) return {};
    SetFileCreationDate(target, created);
    SetFileLastWriteDate(target, changed);
    return target;
  };
  switch (ExistMode) {
    case IF_SAME_DO_NOTHING:
      if (exists && CompareFile(Source, Destination)) return {};
      return move_with_times(free_name(Destination), false);
    case OVERWRITE:
      return move_with_times(Destination, true);
    case UNIQE_FILENAME:
      return move_with_times(free_name(Destination), false);
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
      if (exists && CompareFile(Source, Destination)) {
        ForceDeleteFile(Source);
        return Destination;
      }
      return move_with_times(free_name(Destination), false);
  }
  return {};
}

bool TvxFiles::StreamCopyFile(const std::u16string& Source, const std::u16string& Destination,
                              TvxEXISTS_MODE ExistMode) {
  bool same = false;
  try {
    if (!FileExists(Source)) return false;
    if (FileExists(Destination)) same = CompareFile(Source, Destination, true, false, true);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("StreamCopyFile");
  }
  std::u16string target = Destination;
  switch (ExistMode) {
    case IF_SAME_DO_NOTHING:
      if (same) return true;
      break;
    case OVERWRITE:
      if (same) ::unlink(os_path(Destination).c_str());
      break;
    case UNIQE_FILENAME:
      if (same) target = free_name(Destination);
      break;
    case IF_NOT_SAME_USE_UNIQUE_FILE_NAME:
      if (UpperCaseCopy(vx::extract_file_name(Source)) == UpperCaseCopy(vx::extract_file_name(Destination)))
        target = free_name(Destination);
      break;
  }
  vx::UniqueFd in = vx::open_shared(os_path(Source), vx::fmOpenRead | vx::fmShareExclusive, O_NOCTTY);
  if (!in.valid()) {
    const std::u16string reason = TvxTools::GetLastErrorMessage();
    throw Exception(u"Cannot open file \"" + Source + u"\". " + reason);
  }
  // Written beside the target and renamed into place, so the target never
  // shows half a file; a free name is never taken from a racing writer. The
  // new file has the mode of any new file (0666 less the umask).
  const std::string os_target = os_path(target);
  const size_t slash = os_target.rfind('/');
  vx::ReplaceOptions options;
  options.durability = vx::Durability::none;
  options.temp = (slash == std::string::npos ? std::string() : os_target.substr(0, slash + 1)) + ".~vxcopy-XXXXXX";
  options.no_replace = target != Destination;
  options.new_file_mode = true;
  const vx::Status s =
      vx::replace_file_with(os_target, options, [&](int out) { return vx::copy_bytes(in.get(), out); });
  if (!s && s.operation() == "create") {
    s.SetErrno();
    const std::u16string reason = TvxTools::GetLastErrorMessage();
    throw Exception(u"Cannot create file \"" + target + u"\". " + reason);
  }
  if (!s) {
    s.SetErrno();
    throw Exception(u"Stream write error");
  }
  return true;
}

namespace {

// The keeping-path copies: the target is the start path followed by the
// source from its first "/" on, runs of "/" collapsed; its folders are
// created and `copy(target, too_long)` runs. A target over 254 characters
// raises with `error_when_too_long`, else every exception becomes false.
template <class Copy>
bool copy_keeping_path(const std::u16string& source, const std::u16string& start, bool error_when_too_long,
                       Copy copy) {
  size_t slash = source.find(u'/');
  const std::u16string target = TvxStrings::RemoveMoreThenOn(
      start + (slash == std::u16string::npos ? source : source.substr(slash)), u"/", 2);
  if (target.size() <= 254) {
    TvxFiles::CreatePath(target, true);
    return copy(target, false);
  }
  if (error_when_too_long) throw Exception("destination path to long");
  try {
    TvxFiles::CreatePath(target, true);
    return copy(target, true);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("copy_keeping_path");
  }
}

}  // namespace

bool TvxFiles::StreamCopyFileKeepingPath(const std::u16string& Source, const std::u16string& DestinationStartPath,
                                         bool ErrorWhenPathToLong, TvxEXISTS_MODE ExistMode) {
  return copy_keeping_path(Source, DestinationStartPath, ErrorWhenPathToLong, [&](const std::u16string& target, bool) {
    return StreamCopyFile(Source, target, ExistMode);
  });
}

bool TvxFiles::CopyFileKeepingPath32(const std::u16string& Source, const std::u16string& DestinationStartPath,
                                     bool ErrorWhenPathToLong, TvxEXISTS_MODE ExistMode) {
  // A too long target is copied only where nothing exists yet, whatever
  // ExistMode says.
  return copy_keeping_path(Source, DestinationStartPath, ErrorWhenPathToLong,
                           [&](const std::u16string& target, bool too_long) {
                             return too_long ? CopyFile32(Source, target) : CopyFile32(Source, target, ExistMode);
                           });
}

bool TvxFiles::CopyFileWithUniqueFileName(const std::u16string& SourceFilepath, const std::u16string& DestinationPath) {
  const std::u16string target = FileExists(DestinationPath) ? free_name(DestinationPath) : DestinationPath;
  return CopyFile32(SourceFilepath, target);
}

bool TvxFiles::MoveFileWithUniqueFileName(const std::u16string& SourceFilepath, const std::u16string& DestinationPath) {
  return !MoveAndGetFileWithUniqueFileName(SourceFilepath, DestinationPath).empty();
}

std::u16string TvxFiles::MoveAndGetFileWithUniqueFileName(const std::u16string& SourceFilepath,
                                                          const std::u16string& DestinationPath) {
  const std::u16string target = FileExists(DestinationPath) ? free_name(DestinationPath) : DestinationPath;
  return MoveFile32(SourceFilepath, target) ? target : std::u16string();
}

// --- Deleting ----------------------------------------------------------------

bool TvxFiles::ForceDeleteFile(const std::u16string& Filename) {
  const std::string path = os_path(Filename);
  // The closing look matches names with "*" or "?" as a mask; a plain name
  // that unlink removed, or did not find, is gone without it.
  const bool mask = Filename.find_first_of(u"*?") != std::u16string::npos;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // Removing a name needs no write permission on the file: the read-only
    // mark is cleared only when the plain unlink fails. A name that is
    // gone needs no pause and no second look before the last one.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
      if (!mask) return true;
      break;
    }
    clear_read_only(path);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!FileExists(Filename)) break;
  }
  return !FileExists(Filename);
}

uint32_t TvxFiles::DeleteFile32(const std::u16string& Source, uint32_t AgeInMin, bool Subfolder,
                                bool RetainExecutables) {
  const std::u16string root = vx::extract_file_path(Source);
  const std::u16string mask = vx::extract_file_name(Source);
  uint32_t count = 0;
  for (const std::u16string& folder : walk_folders(root, Subfolder)) {
    // A link is deleted itself; its target stays.
    for (const vx::FileSearchEntry& e : files_of(folder, mask, kFileMask, true)) {
      const std::u16string path = folder + e.name;
      if (AgeInMin != 0 && GetFileAgeInMinutes(path) < int64_t(AgeInMin)) continue;
      if (RetainExecutables) {
        const std::u16string ext = LowerCaseCopy(vx::extract_file_ext(e.name));
        if (ext == u".dll" || ext == u".exe" || ext == u".com" || ext == u".sys") continue;
      }
      if (ForceDeleteFile(path)) ++count;
    }
  }
  return count;
}

// --- Trees -------------------------------------------------------------------

uint32_t TvxFiles::CopyFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders) {
  const std::u16string root = vx::extract_file_path(Source);
  const std::u16string mask = vx::extract_file_name(Source);
  const std::u16string target_root = vx::extract_file_path(Destination);
  uint32_t count = 0;
  for (const std::u16string& folder : walk_folders(root, SubFolders)) {
    const std::u16string target = target_root + relative(folder, root);
    CreatePath(target, true);
    for (const vx::FileSearchEntry& e : files_of(folder, mask, kFileMask, false))
      if (CopyFile32(folder + e.name, target + e.name, uint32_t(0))) ++count;
  }
  return count;
}

uint32_t TvxFiles::MoveFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders,
                              bool IgnoreFileAttributes, bool DeleteSourcePaths) {
  const std::u16string root = vx::extract_file_path(Source);
  const std::u16string mask = vx::extract_file_name(Source);
  const std::u16string target_root = vx::extract_file_path(Destination);
  const uint32_t attributes = IgnoreFileAttributes ? vx::faArchive | vx::faReadOnly | vx::faHidden : kFileMask;
  const std::vector<std::u16string> folders = walk_folders(root, SubFolders);
  uint32_t count = 0;
  for (const std::u16string& folder : folders) {
    const std::u16string target = target_root + relative(folder, root);
    CreatePath(target, true);
    for (const vx::FileSearchEntry& e : files_of(folder, mask, attributes, true)) {
      const std::string from = os_path(folder + e.name);
      const std::string to = os_path(target + e.name);
      struct stat st {};
      const bool remembered = IgnoreFileAttributes && lstat(from.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
      if (remembered) clear_read_only(from);
      if (!platform_move(from, to, false)) {
        if (remembered) ::chmod(from.c_str(), st.st_mode & 07777);
        continue;
      }
      ++count;
      if (remembered) ::chmod(to.c_str(), st.st_mode & 07777);
    }
  }
  if (DeleteSourcePaths)
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      clear_read_only(os_path(*it));
      DeletePath(*it, false);
    }
  return count;
}

uint32_t TvxFiles::SyncCopyFile32(const std::u16string& Source, const std::u16string& Destination, bool SubFolders,
                                  bool OverWrite, bool RaiseExceptions, TStrings* ExclusionPaths) {
  const std::u16string root = vx::extract_file_path(Source);
  const std::u16string mask = vx::extract_file_name(Source);
  const std::u16string target_root = CheckPathExt(Destination);
  std::vector<std::u16string> folders = walk_folders(root, SubFolders);
  if (ExclusionPaths) {
    for (int32_t i = 0; i < ExclusionPaths->Count(); ++i) ExclusionPaths->Put(i, UpperCaseCopy(ExclusionPaths->Get(i)));
    std::erase_if(folders,
                  [&](const std::u16string& folder) { return ExclusionPaths->IndexOf(UpperCaseCopy(folder)) >= 0; });
  }

  uint32_t count = 0;
  for (const std::u16string& folder : folders) {
    const std::u16string target = target_root + relative(folder, root);
    CreatePath(target, true);
    for (const vx::FileSearchEntry& e : files_of(folder, mask, kFileMask, false)) {
      const std::u16string from = folder + e.name;
      const std::u16string to = target + e.name;
      if (!OverWrite && FileExists(to) && GetFileDateTime(from) == GetFileDateTime(to)) continue;
      if (CopyFile32(from, to, uint32_t(0))) {
        ++count;
      } else if (RaiseExceptions) {
        const std::u16string reason = TvxTools::GetLastErrorMessage();
        throw Exception(u"copy file " + from + u" to " + to + u" failed (" + reason + u")");
      }
    }
  }

  // What the source no longer has goes at the destination too.
  const std::vector<std::u16string> targets = walk_folders(target_root, SubFolders);
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    const std::u16string counterpart = root + relative(*it, target_root);
    for (const vx::FileSearchEntry& e : files_of(*it, mask, kFileMask, true))
      if (!FileExists(counterpart + e.name)) ::unlink(os_path(*it + e.name).c_str());
    if (!PathExists(counterpart)) ::rmdir(os_path(*it).c_str());
  }
  return count;
}

// --- Recycle bin -------------------------------------------------------------

namespace {

// Percent-encoding of a path for the Path key of a .trashinfo file.
std::string trash_url_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string trash_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::string(data) + "/Trash/";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return std::string(home) + "/.local/share/Trash/";
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  if (!getcwd(cwd.data(), cwd.size())) return {};
  return std::string(cwd.data()) + "/" + path;
}

}  // namespace

bool TvxFiles::MoveFileToRecycleBin(const std::u16string& SFileName) {
  try {
    const std::string path = absolute(os_path(SFileName));
    struct stat st {};
    if (SFileName.empty() || path.empty() || lstat(path.c_str(), &st) != 0) return false;
    const std::string trash = trash_folder();
    if (trash.empty()) return false;
    const std::string files = trash + "files/", info = trash + "info/";
    // Every missing level is created private to the user.
    for (size_t slash = trash.find('/', 1); slash != std::string::npos; slash = trash.find('/', slash + 1))
      if (::mkdir(trash.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    for (const std::string& folder : {files, info})
      if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;

    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return false;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);

    // The info file reserves the name in the trash (created exclusively).
    const TDateTime now = Now();
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(now, y, mo, d, h, mi, s, ms);
    char date[48];
    std::snprintf(date, sizeof date, "%04u-%02u-%02uT%02u:%02u:%02u", y, mo, d, h, mi, s);
    const std::string content = "[Trash Info]\nPath=" + trash_url_path(path) + "\nDeletionDate=" + date + "\n";
    for (int n = 1; n < 100000; ++n) {
      std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + ext;
      const std::string info_file = info + candidate + ".trashinfo";
      vx::UniqueFd fd(::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!fd.valid()) {
        if (errno == EEXIST) continue;
        return false;
      }
      if (!vx::write_all(fd.get(), content.data(), content.size()) || !fd.close()) {
        ::unlink(info_file.c_str());
        return false;
      }
      if (platform_move(path, files + candidate, false)) return true;
      const bool taken = errno == EEXIST;
      ::unlink(info_file.c_str());
      if (!taken) return false;
    }
    return false;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("MoveFileToRecycleBin");
  }
}
