// TvxFiles: existence tests, path texts, folders, system folders, sizes,
// file times, owner and locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/files_internal.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/os_error.h"
#include "platform/rtl/user_account.h"
#include "platform/rtl/last_error.h"

namespace {

using vx::os_path;

using vx::kFileMask;
constexpr uint32_t kFolderMask = vx::faDirectory;

// The first match stands for the whole name or pattern, and entry keeps its old value when nothing
// matches, so callers must test the result before they read it.
bool first_entry(const std::u16string& pattern, uint32_t mask, vx::FileSearchEntry& entry) {
  auto found = vx::find_files(pattern, mask, true);
  if (found.empty()) return false;
  entry = std::move(found.front());
  return true;
}

// stat follows symbolic links, so a link to a folder counts as a folder here. An empty path is
// turned down before stat is asked.
bool is_folder(const std::u16string& path) {
  struct stat st {};
  return !path.empty() && stat(os_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// futimens takes two times, access at index 0 and last write at index 1. Both start as UTIME_OMIT,
// so the one that is not chosen keeps its value on disk.
bool set_one_time(int fd, int64_t unix_ns, bool last_write) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  struct timespec& t = times[last_write ? 1 : 0];
  t.tv_sec = unix_ns / 1000000000;
  t.tv_nsec = unix_ns % 1000000000;
  // C++ division rounds toward zero, so times before 1970 can leave a negative remainder, which
  // futimens rejects. For -1500000000 ns the division gives -1 s and -500000000 ns, and the step
  // turns that into -2 s and 500000000 ns, the same moment.
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    --t.tv_sec;
  }
  return futimens(fd, times) == 0;
}

// An environment value counts only when it is an absolute path; an unset, empty or relative one
// gives way to the fallback. Trailing slashes go from either, but a lone "/" stays.
std::u16string env_folder(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  std::string s = (v && *v == '/') ? std::string(v) : fallback;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return vx::utf8_to_utf16(s);
}

// HOME wins over the account entry of the real user id. The result is empty when neither is there,
// and callers have to test for that before they append to it.
std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (std::optional<vx::UserAccount> account = vx::user_account(getuid())) return account->home;
  return {};
}

// XDG user folder `key` (DESKTOP, DOCUMENTS ...) from user-dirs.dirs, else
// $HOME/<fallback>.
std::u16string xdg_user_dir(const std::string& key, const std::string& fallback) {
  const std::string home = home_folder();
  if (home.empty()) return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // If this file cannot be opened, the first getline fails, the loop body never runs and the
  // fallback below is the answer.
  std::string file = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line, prefix = "XDG_" + key + "_DIR=";
  while (std::getline(in, line)) {
    // The match must start in the first column, so comment lines and indented lines are passed
    // over.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home /home/u, the line XDG_MUSIC_DIR="$HOME/Audio" loses its quotes first and then
    // becomes /home/u/Audio. The quotes have to go first, or "$HOME" would not stand at position
    // 0.
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // Only an absolute path ends the search; a relative or empty value is skipped and the next
    // lines are still read.
    if (!value.empty() && value[0] == '/') {
      while (value.size() > 1 && value.back() == '/') value.pop_back();
      return vx::utf8_to_utf16(value);
    }
  }
  return vx::utf8_to_utf16(home + "/" + fallback);
}

}  // namespace

// --- Existence tests ---------------------------------------------------------

bool TvxFiles::FileExists(const std::u16string& Path) {
  // The path goes to the file search, so it may hold a mask such as "*.pdf". The file mask is what
  // keeps folders from counting.
  vx::FileSearchEntry entry;
  return first_entry(Path, kFileMask, entry);
}

// The checks run from cheap to exact: a missing file is free, one without the owner write bit or
// one that cannot be opened for writing is in use, and only then is the open descriptor tested.
// The descriptor closes itself on return.
bool TvxFiles::FileIsInUse(const std::u16string& FileName) {
  if (!FileExists(FileName)) return false;
  // Read-only (no owner write bit) counts as in use, also for root, whose
  // open for writing would succeed.
  struct stat st {};
  // A stat that fails after FileExists succeeded also answers true, so a file that cannot be
  // examined is reported as busy.
  if (stat(os_path(FileName).c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)) return true;
  vx::UniqueFd fd(::open(os_path(FileName).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return true;
  return vx::file_in_use(fd.get());
}

// Only the part up to the last slash is tested: "/a/b" asks for "/a/", while "/a/b/" asks for
// "/a/b/". A bare name has no folder part and gives false.
bool TvxFiles::PathExists(const std::u16string& Path) {
  return is_folder(CheckPathExt(vx::extract_file_path(Path)));
}

// --- Path texts --------------------------------------------------------------

std::u16string TvxFiles::CheckPathExt(const std::u16string& Path) {
  // Blank input stays empty and gets no slash; otherwise it would turn into "/", the root.
  std::u16string s(vx::trim_view(Path));
  if (!s.empty() && s.back() != u'/') s += u'/';
  return s;
}

std::u16string TvxFiles::ErasePathExt(const std::u16string& Path) {
  std::u16string s(vx::trim_view(Path));
  // One slash at most is removed, so "/data//" becomes "/data/", and a lone "/" becomes empty.
  if (!s.empty() && s.back() == u'/') s.pop_back();
  return s;
}

// --- Folders -----------------------------------------------------------------

bool TvxFiles::CreatePath(const std::u16string& Path, bool CheckExistence) {
  // Text after the last slash is taken as a file name, and no folder is made for it. A folder path
  // must therefore end in a slash to be created in full.
  const std::u16string folder = vx::extract_file_path(Path);
  if (CheckExistence && PathExists(folder)) return true;
  // Each prefix that ends in a slash is tried in turn: for "/x/y/" these are "/", "/x/" and
  // "/x/y/". Upper levels that exist already fail harmlessly, because only the outcome of the last
  // mkdir is returned. So an existing last level gives false unless CheckExistence caught it
  // earlier, and a path without a slash gives false too.
  bool last = false;
  for (size_t p = folder.find(u'/'); p != std::u16string::npos; p = folder.find(u'/', p + 1))
    last = mkdir(os_path(folder.substr(0, p + 1)).c_str(), 0777) == 0;
  return last;
}

bool TvxFiles::DeletePath(const std::u16string& Path, bool Recursive) {
  const std::u16string folder = vx::extract_file_path(Path);
  // rmdir removes empty folders only, so a folder that still holds files stays and the answer is
  // false.
  if (!Recursive) return !folder.empty() && rmdir(os_path(folder).c_str()) == 0;
  TStringList list;
  // The folder itself goes in first and GetPathList then adds each parent before its children, an
  // order the loop below depends on.
  list.Add(folder);
  GetPathList(folder, list, false, true);
  int failed = 0;
  // Going backward removes children before their parents. A failure is counted but does not stop
  // the loop, so all the folders that can go do go. Files are never deleted, and a folder that
  // holds one stays with its parents.
  for (int32_t i = list.Count() - 1; i >= 0; --i)
    if (list[i].empty() || rmdir(os_path(list[i]).c_str()) != 0) ++failed;
  return failed == 0;
}

// The slash is added before the root test, so "" is treated like "/" and gives false.
bool TvxFiles::DirectoryIsEmpty(const std::u16string& Path) {
  std::u16string folder = Path;
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  // A file-system root has no "." and ".." of its own on the original
  // platform and never counts as empty.
  if (folder == u"/") return false;
  // The folder test comes first because a missing folder would also yield no entries and pass for
  // an empty one.
  return is_folder(folder) && vx::find_files(folder + u"*", vx::faAnyFile, true).empty();
}

bool TvxFiles::DeleteDirectoryIsEmpty(const std::u16string& Path) {
  try {
    // rmdir refuses a folder that is not empty, so an entry created between the check and the
    // removal is not lost.
    return is_folder(Path) && DirectoryIsEmpty(Path) && rmdir(os_path(Path).c_str()) == 0;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("DeleteDirectoryIsEmpty");
  }
}

// Lists full paths with a trailing slash, depth first, each parent ahead of its subfolders. Root
// is cut after its last slash, so "/d/r" lists the content of "/d/"; pass "/d/r/" to list r
// itself.
bool TvxFiles::GetPathList(const std::u16string& Root, TStrings& PathList, bool AddRoot, bool Recursive) {
  const std::u16string folder = vx::extract_file_path(Root);
  if (AddRoot) PathList.Add(folder);
  for (const vx::FileSearchEntry& e : vx::find_files(folder + u"*.*", kFolderMask)) {
    // The mask is not relied on to keep other kinds of entries out.
    if (!e.is_folder()) continue;
    std::u16string sub = folder + e.name + u'/';
    // A path that the caller's list already holds is skipped together with everything below it, so
    // the list gains no duplicates.
    if (PathList.IndexOf(sub) >= 0) continue;
    PathList.Add(sub);
    // Symbolic links are listed but never walked into.
    if (Recursive && !e.is_link) GetPathList(sub, PathList, false, true);
  }
  return true;
}

// Adds bare folder names of one level, without path or slash. Unlike GetPathList it accepts Root
// without a trailing slash, since CheckPathExt adds it.
bool TvxFiles::GetFlatPathList(const std::u16string& Root, TStrings& PathList) {
  for (const vx::FileSearchEntry& e : vx::find_files(CheckPathExt(Root) + u"*.*", kFolderMask))
    if (e.is_folder()) PathList.Add(e.name);
  return true;
}

namespace {

// An entry matches anywhere in the path and without regard to case: "/tmp/" hits "/data/TMP/x/". A
// null list ignores nothing.
bool ignored(const std::u16string& path, TStrings* ignore) {
  if (!ignore) return false;
  const std::u16string upper = UpperCaseCopy(path);
  for (int32_t i = 0; i < ignore->Count(); ++i) {
    std::u16string entry = ignore->Get(i);
    // Empty entries are passed over because an empty text is found in every path and would shut
    // out all folders.
    if (!entry.empty() && upper.find(UpperCaseCopy(entry)) != std::u16string::npos) return true;
  }
  return false;
}

}  // namespace

// Lists one level completely before going deeper, where GetPathList goes depth first. SSearchPath
// is joined with the names as it is, so it must end in a slash.
bool TvxFiles::GetSubDirs(const std::u16string& SSearchPath, TStrings& ResultList, TStrings* IgnorePathes,
                          bool Recusive, bool AddRoot) {
  ResultList.BeginUpdate();
  // The destructor pairs EndUpdate with BeginUpdate on every way out, including the early return
  // for an ignored path and an exception from the search. Recursive calls nest their own pair
  // inside this one.
  struct EndUpdate {
    TStrings& list;
    ~EndUpdate() { list.EndUpdate(); }
  } end_update{ResultList};
  // This comes before AddRoot, so an ignored start folder adds nothing, not even itself.
  if (ignored(SSearchPath, IgnorePathes)) return false;
  if (AddRoot) ResultList.Add(SSearchPath);
  // Subfolders are kept aside so that the recursion starts only after this level is listed.
  // Ignored ones never get in, so nothing below them is visited.
  std::vector<std::u16string> found;
  for (const vx::FileSearchEntry& e : vx::find_files(SSearchPath + u"*", kFolderMask)) {
    if (!e.is_folder()) continue;
    std::u16string sub = SSearchPath + e.name + u'/';
    if (ignored(sub, IgnorePathes)) continue;
    ResultList.Add(sub);
    if (!e.is_link) found.push_back(std::move(sub));  // links are never walked into
  }
  if (Recusive)
    for (const std::u16string& sub : found) GetSubDirs(sub, ResultList, IgnorePathes, true, false);
  // The whole list is counted, so the start folder and entries the caller put in beforehand make
  // the result true as well.
  return ResultList.Count() > 0;
}

// --- System folders ----------------------------------------------------------

std::u16string TvxFiles::GetTempPath() {
  // TMPDIR is used only when absolute. CheckPathExt then makes sure of the trailing slash, so a
  // file name can be appended directly.
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && *tmp == '/') ? std::string(tmp) : std::string("/tmp/");
  return CheckPathExt(vx::utf8_to_utf16(folder));
}

// 28 is 0x1C, local application data in the switch of GetSpecialFolder. "Temp/" is appended as it
// stands, so the slash before it has to come from the called function.
std::u16string TvxFiles::GetUserTempPath() { return TvxTools::GetSpecialFolderPath(28) + u"Temp/"; }

std::u16string TvxFiles::GetWinPath(bool UserSpecific) {
  (void)UserSpecific;  // no per-user Windows folder on Linux
  return TvxWin32::GetWindowsDirectory();
}

std::u16string TvxWin32::GetWindowsDirectory() { return u"/etc/"; }

std::u16string TvxFiles::GetSpecialFolder(int32_t Folder) {
  const std::string home = home_folder();
  // Only the low byte picks the folder, so 0x8005 gives the same answer as 0x05. Numbers without a
  // case give an empty text, not an exception.
  switch (Folder & 0xFF) {  // the flag bits (CSIDL_FLAG_CREATE ...) do not name a folder
    case 0x00:  // desktop
    case 0x10:  // desktop folder
      return xdg_user_dir("DESKTOP", "Desktop");
    case 0x05:  // documents
      return xdg_user_dir("DOCUMENTS", "Documents");
    case 0x0D:
      return xdg_user_dir("MUSIC", "Music");
    case 0x0E:
      return xdg_user_dir("VIDEOS", "Videos");
    case 0x27:
      return xdg_user_dir("PICTURES", "Pictures");
    case 0x15:
      return xdg_user_dir("TEMPLATES", "Templates");
    case 0x1A:  // roaming application data
      // With no home folder there is no fallback to build, so this and the two cases like it
      // answer with an empty text before looking at the environment.
      return home.empty() ? u"" : env_folder("XDG_CONFIG_HOME", home + "/.config");
    case 0x1C:  // local application data
      return home.empty() ? u"" : env_folder("XDG_DATA_HOME", home + "/.local/share");
    case 0x20:  // internet cache
      return home.empty() ? u"" : env_folder("XDG_CACHE_HOME", home + "/.cache");
    case 0x28:  // profile
      return vx::utf8_to_utf16(home);
    case 0x23:  // application data of all users
      return u"/var/lib";
    case 0x2E:  // documents of all users
      return u"/srv";
    case 0x24:  // Windows
      return u"/etc";
    case 0x25:  // system
    case 0x29:
      return u"/usr/bin";
    case 0x26:  // program files
    case 0x2A:
      return u"/opt";
    case 0x2B:  // common program files
    case 0x2C:
      return u"/usr/lib";
    default:
      return {};
  }
}

// The path comes back unchanged; the call only proves that it exists and throws when it is empty
// or cannot be found.
std::u16string TvxFiles::GetShortDOSPath(const std::u16string& SLongName) {
  struct stat st {};
  if (SLongName.empty() || stat(os_path(SLongName).c_str(), &st) != 0)
    throw Exception(u"unable to determine short path name from " + SLongName);
  return SLongName;
}

// --- Sizes -------------------------------------------------------------------

int64_t TvxFiles::GetSizeOfFile(const std::u16string& Name) {
  vx::FileSearchEntry entry;
  // Zero stands for both a missing file and an empty one. Callers who must tell them apart use
  // GetFileSizeEx, which gives -1 for a missing file.
  if (Name.empty() || !first_entry(Name, vx::faAnyFile, entry)) return 0;
  return entry.size;
}

int64_t TvxFiles::GetFileSize(const std::u16string& SzFile) {
  vx::FileSearchEntry entry;
  // One name: the look-up that tells it is a file gives its size too. A
  // pattern's first entry of any kind may be another one (a hidden file).
  if (vx::extract_file_name(SzFile).find_first_of(u"*?") == std::u16string::npos)
    return first_entry(SzFile, kFileMask, entry) ? entry.size : 0;
  // For a pattern at least one plain file must match, otherwise the size is 0.
  if (!FileExists(SzFile) || !first_entry(SzFile, vx::faAnyFile, entry)) return 0;
  return entry.size;
}

int64_t TvxFiles::GetFileSizeEx(const std::u16string& SzFile) {
  vx::FileSearchEntry entry;
  if (!first_entry(SzFile, vx::faAnyFile, entry)) return -1;
  return entry.size;
}

int64_t TvxFiles::GetFreeDiskSpace(const std::u16string& Path, bool InMB) {
  std::u16string path(vx::trim_view(Path));
  // Only an absolute Linux path names a file system; drive letters and UNC
  // names ("//server/share") name none here.
  if (path.empty() || path[0] != u'/' || (path.size() > 1 && path[1] == u'/')) return -1;
  // The nearest existing folder on the way up.
  std::string os = os_path(path);
  struct statvfs vfs {};
  // statvfs fails for a path that does not exist yet, so the last part is cut off until a level
  // answers: "/data/new/x" is tried, then "/data/new", then "/data". The path is absolute, so a
  // slash is always found and the loop ends at "/" at the latest.
  while (statvfs(os.c_str(), &vfs) != 0) {
    if (os == "/") return -1;
    while (os.size() > 1 && os.back() == '/') os.pop_back();
    size_t p = os.rfind('/');
    // A slash at position 0 means the parent is the root; substr would give an empty text there.
    os = p == 0 ? "/" : os.substr(0, p);
  }
  // f_bavail counts the blocks open to ordinary users, without the reserve for root, in units of
  // f_frsize. Both are widened before the multiplication.
  int64_t bytes = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
  return InMB ? bytes / 1048576 : bytes;
}

namespace {

std::string fixed_two(double value) {
  // 64 characters are ample: the largest int64_t divided by 1024 has 16 digits before the point.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string TvxFiles::ByteToKb(int64_t B) { return fixed_two(double(B) / 1024.0); }
std::string TvxFiles::ByteToMb(int64_t B) { return fixed_two(double(B) / 1048576.0); }
std::string TvxFiles::ByteToGb(int64_t B) { return fixed_two(double(B) / 1073741824.0); }

std::u16string TvxFiles::ByteToStr(int64_t B) {
  // Each unit takes what the next larger one leaves over. 1050627 gives g = 0, m = 1, k = 2051 /
  // 1024 = 2 and r = 3, which reads "1MB 2KB 3Byte".
  const int64_t g = B / 1073741824, m = (B % 1073741824) / 1048576, k = (B % 1048576) / 1024, r = B % 1024;
  auto num = [](int64_t v) { return vx::utf8_to_utf16(std::to_string(v)); };
  // The text starts at the largest unit that is not zero and keeps zeros in the smaller ones. Only
  // the GB form ends in "Bytes"; callers that compare texts see that difference.
  std::u16string s;
  if (g > 0) s = num(g) + u"GB " + num(m) + u"MB " + num(k) + u"KB " + num(r) + u"Bytes";
  else if (m > 0) s = num(m) + u"MB " + num(k) + u"KB " + num(r) + u"Byte";
  else if (k > 0) s = num(k) + u"KB " + num(r) + u"Byte";
  else s = num(r) + u"Byte";
  return s;
}

// --- File times --------------------------------------------------------------

TDateTime TvxFiles::GetFileCreationDate(const std::u16string& Fname) {
  vx::FileSearchEntry entry;
  // A missing file throws here, while GetCreationTimeOfFile answers 0 for the same case.
  if (!first_entry(Fname, vx::faAnyFile, entry)) throw Exception("FileTime Convert Error");
  return vx::file_time_to_local(entry.creation_time_ns);
}

TDateTime TvxFiles::GetFileChangeDate(const std::u16string& Fname) {
  vx::FileSearchEntry entry;
  if (!first_entry(Fname, vx::faAnyFile, entry)) throw Exception("FileTime Convert Error");
  // Gives the write time in finer steps than GetFileDateTime, which goes through the packed
  // 2-second form: 10:20:31.456 stays as it is here and reads 10:20:30 there.
  return vx::file_time_to_local(entry.write_time_ns);
}

TDateTime TvxFiles::GetCreationTimeOfFile(const std::u16string& AFileName) {
  vx::FileSearchEntry entry;
  if (!first_entry(AFileName, vx::faAnyFile, entry)) return 0;
  try {
    return vx::file_time_to_local(entry.creation_time_ns);
  } catch (...) {
    // The interface answers 0 on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("GetCreationTimeOfFile");
    return 0;
  }
}

TDateTime TvxFiles::GetFileDateTime(const std::u16string& FileName) {
  vx::FileSearchEntry entry;
  TDateTime value = 0;
  if (!first_entry(FileName, vx::faAnyFile, entry) || !vx::file_time_to_local_packed(entry.write_time_ns, value))
    return 0;
  return value;
}

int64_t TvxFiles::GetFileAgeInMinutes(const std::u16string& FileName) {
  vx::FileSearchEntry entry;
  TDateTime written = 0;
  if (!first_entry(FileName, vx::faAnyFile, entry) || !vx::file_time_to_local_packed(entry.write_time_ns, written))
    return 0;
  // TDateTime counts days, so 1440 turns the difference into minutes: 0.0625 days are 90. A write
  // time ahead of the clock gives a negative age, and 0 can also mean that the file was not found.
  return int64_t(std::nearbyint((Now() - written) * 1440.0));
}

bool TvxFiles::SetFileTimesHelper(const std::u16string& FileName, TDateTime DateTime, TFileTimes Times) {
  // Read-only access is enough because futimens checks the rights on the file, not the mode of the
  // descriptor. This also lets folders be opened.
  vx::UniqueFd fd(::open(os_path(FileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return false;
  // Linux keeps the birth time for itself: it cannot be set.
  if (Times == ftCreation) return false;
  int64_t ns;
  try {
    ns = vx::local_to_file_time(DateTime);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("SetFileTimesHelper");
  }
  // Creation was turned away above, so whatever is not the last write is the access time.
  return set_one_time(fd.get(), ns, Times == ftLastWrite);
}

bool TvxFiles::SetFileLastWriteDate(const std::u16string& FileName, TDateTime DateTime) {
  return SetFileTimesHelper(FileName, DateTime, ftLastWrite);
}

bool TvxFiles::SetFileLastAccessDate(const std::u16string& FileName, TDateTime DateTime) {
  return SetFileTimesHelper(FileName, DateTime, ftLastAccess);
}

bool TvxFiles::SetFileCreationDate(const std::u16string& FileName, TDateTime DateTime) {
  return SetFileTimesHelper(FileName, DateTime, ftCreation);
}

namespace {

// Sets the last-write time of an open file in the packed 2-second precision.
bool set_packed_write_time(int fd, TDateTime local) {
  TDateTime packed;
  try {
    // Packing comes before the conversion to file time, because the 2-second steps apply to local
    // time. A date that cannot be packed leaves the file untouched.
    if (!vx::pack_local_date_time(local, packed)) return false;
    return set_one_time(fd, vx::local_to_file_time(packed), true);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("set_packed_write_time");
  }
}

}  // namespace

bool TvxFiles::SetFileDate(const std::u16string& FileName, TDateTime NewDate) {
  // Opening for writing makes this fail on folders and on files the user may not write, unlike
  // TouchFile, which opens read-only.
  vx::UniqueFd fd(::open(os_path(FileName).c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return false;
  return set_packed_write_time(fd.get(), NewDate);
}

bool TvxFiles::TouchFile(const std::u16string& FileName) {
  vx::UniqueFd fd(::open(os_path(FileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return false;
  try {
    int64_t now;
    // now has no value until packed_now_file_time succeeds, so the order of the two operands
    // matters.
    return vx::packed_now_file_time(now) && set_one_time(fd.get(), now, true);
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("TouchFile");
  }
}

bool TvxFiles::CopyFileDateAttribute(const std::u16string& SourceFilePath, const std::u16string& DestinationFilePath) {
  try {
    // The source's birth time becomes the target's last-write time, cut to the packed precision by
    // SetFileDate.
    SetFileDate(DestinationFilePath, GetCreationTimeOfFile(SourceFilePath));
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("CopyFileDateAttribute");
  }
}

bool TvxFiles::CopyFileAllDateAttribute(const std::u16string& SourceFilePath,
                                        const std::u16string& DestinationFilePath) {
  try {
    SetFileCreationDate(DestinationFilePath, GetCreationTimeOfFile(SourceFilePath));
    // GetFileChangeDate throws for a missing source, and the handler below turns that into false.
    // The access time is not copied.
    SetFileLastWriteDate(DestinationFilePath, GetFileChangeDate(SourceFilePath));
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("CopyFileAllDateAttribute");
  }
}

// --- Owner and locks ---------------------------------------------------------

bool TvxFiles::GetFileOwner(const std::u16string& FileName, std::u16string& Domain, std::u16string& Username) {
  // Both output texts are assigned only after every look-up has succeeded, so on false the
  // caller's values are unchanged.
  struct stat st {};
  if (FileName.empty() || stat(os_path(FileName).c_str(), &st) != 0) return false;
  std::optional<vx::UserAccount> account = vx::user_account(st.st_uid);
  if (!account) return false;
  char host[256] = {};
  // The last byte is held back and stays zero, so the name is terminated even when it fills the
  // buffer.
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::string short_host = host;
  // The host name up to its first dot serves as the domain: "pc7.example.org" gives "pc7", and a
  // name without a dot is kept whole.
  short_host = short_host.substr(0, short_host.find('.'));
  Domain = vx::utf8_to_utf16(short_host);
  Username = vx::utf8_to_utf16(account->name);
  return true;
}

// The open descriptor is the lock. release() takes it away from UniqueFd, which would otherwise
// close it on return, and the caller must hand it to ReleaseFileLock.
THandle TvxFiles::CreateFileLock(const std::u16string& FileName) {
  if (FileName.empty()) return INVALID_HANDLE_VALUE;
  vx::UniqueFd fd =
      vx::open_shared(os_path(FileName), vx::fmOpenWrite | vx::fmShareExclusive, O_NOCTTY);
  if (!fd.valid()) return INVALID_HANDLE_VALUE;
  return THandle(fd.release());
}

bool TvxFiles::ReleaseFileLock(THandle Handle) {
  // The upper limit keeps the cast to int from cutting a large handle down to the number of some
  // other open descriptor.
  if (Handle == INVALID_HANDLE_VALUE || Handle > THandle(INT32_MAX)) return false;
  // Closing ends the lock. A handle must not be released twice, since the system may have given
  // its number to another file by then.
  return ::close(int(Handle)) == 0;
}
