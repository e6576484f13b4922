// TWorkingFileNote and DeleteEarlierWorkingFiles: see working_file_notes.h.
#include "daemon/working_file_notes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "daemon/document_upload.h"
#include "foundation/vx_strings.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"

namespace {

constexpr std::string_view kNotePrefix = ".vxwork-";
constexpr std::string_view kRunFolderPrefix = ".vxconv-";
// A start that took a new note between its creation and its lock makes
// the run try a new one; a note lost this often is given up.
constexpr int kNoteTries = 3;

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

int flock_retrying(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

bool is_run_folder_name(std::string_view leaf) {
  return starts_with(leaf, kRunFolderPrefix) && leaf.size() > kRunFolderPrefix.size() &&
         leaf.find('/') == std::string_view::npos;
}

// Deletes a file (or link) that is no folder; true when it went.
bool delete_left_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

// Removes a run folder whole (links inside are removed, not followed); the
// number of files (not folders) it held.
int32_t delete_run_folder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  int32_t files = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
    if (!it->is_directory(error) || it->is_symlink(error)) ++files;
  std::filesystem::remove_all(path, error);
  return files;
}

bool read_all(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Deletes what a note names directly in `folder` (files, and run folders
// whole), when the note's run is gone: its lock is free and the note is
// still the file of that name. Then deletes the note, still under its lock.
// The number of files deleted.
int32_t delete_gone_runs_files(const std::string& folder, const std::string& note) {
  vx::UniqueFd fd(::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return 0;
  if (flock_retrying(fd.get(), LOCK_EX | LOCK_NB) != 0) return 0;  // its run lives
  struct stat held {}, named {};
  if (::fstat(fd.get(), &held) != 0 || held.st_nlink == 0 || ::lstat(note.c_str(), &named) != 0 ||
      named.st_ino != held.st_ino || named.st_dev != held.st_dev)
    return 0;  // removed by its run meanwhile
  std::string text;
  if (!read_all(fd.get(), text)) return 0;
  int32_t deleted = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() <= folder.size() || !starts_with(line, folder)) continue;
    const std::string leaf = line.substr(folder.size());
    if (leaf.back() == '/') {
      if (is_run_folder_name(std::string_view(leaf).substr(0, leaf.size() - 1))) deleted += delete_run_folder(line);
      continue;
    }
    if (leaf.find('/') != std::string::npos || leaf == "." || leaf == "..") continue;
    if (delete_left_file(line)) ++deleted;
  }
  ::unlink(note.c_str());
  return deleted;
}

}  // namespace

TWorkingFileNote::TWorkingFileNote(std::u16string TempPath) : temp_path_(std::move(TempPath)) {}

TWorkingFileNote::~TWorkingFileNote() { Remove(); }

// Adds one line to the note, making the note first; false when it cannot.
bool TWorkingFileNote::note(const std::u16string& Path) {
  const std::string line = vx::utf16_to_utf8(Path) + "\n";
  if (std::count(line.begin(), line.end(), '\n') != 1) return false;  // a name with a line break stays unnoted
  if (!fd_.valid()) {
    if (!note_.empty()) return false;  // the note could not be made
    for (int tries = 0; tries < kNoteTries && !fd_.valid(); ++tries) {
      note_ = vx::utf16_to_utf8(temp_path_) + std::string(kNotePrefix) + TvxStrings::CreateId().str();
      if (!vx::create_exclusive_file(note_, 0600, fd_).ok()) return false;
      // Locked before its first line: a start takes only notes whose lock
      // is free. One that came between the creation and the lock has
      // deleted the (empty) note; the run then begins a new one.
      struct stat st {};
      if (flock_retrying(fd_.get(), LOCK_EX) != 0 || ::fstat(fd_.get(), &st) != 0 || st.st_nlink == 0) {
        fd_ = vx::UniqueFd();
        ::unlink(note_.c_str());
      }
    }
    if (!fd_.valid()) return false;
  }
  return vx::write_all(fd_.get(), line).ok();
}

void TWorkingFileNote::Add(const std::u16string& File) {
  if (temp_path_.empty() || vx::extract_file_path(File) != temp_path_ || File.size() == temp_path_.size()) return;
  if (noted_.count(File) > 0) return;
  if (note(File)) noted_.insert(File);
}

std::u16string TWorkingFileNote::MakeFolder() {
  if (temp_path_.empty()) return u"";
  const std::u16string folder =
      temp_path_ + vx::utf8_to_utf16(kRunFolderPrefix) + vx::utf8_to_utf16(TvxStrings::CreateId().str()) + u"/";
  if (!note(folder)) return u"";
  folders_.push_back(folder);
  const std::string path = vx::utf16_to_utf8(folder.substr(0, folder.size() - 1));
  if (::mkdir(path.c_str(), 0700) != 0) return u"";
  return folder;
}

void TWorkingFileNote::Remove() {
  for (const std::u16string& folder : folders_) delete_run_folder(vx::utf16_to_utf8(folder.substr(0, folder.size() - 1)));
  folders_.clear();
  if (note_.empty()) return;
  if (fd_.valid()) {
    ::unlink(note_.c_str());  // under the lock: a start never takes a live run's note
    fd_ = vx::UniqueFd();
  }
  note_.clear();
  noted_.clear();
}

int32_t DeleteEarlierWorkingFiles(const std::u16string& TempPath, vx::UniqueFd* FolderUse) {
  if (TempPath.empty()) return 0;
  const std::string folder = vx::utf16_to_utf8(TempPath);
  // Every process that works in the folder holds a shared lock on the
  // folder itself while it runs; a start that gets the exclusive lock is
  // alone there.
  vx::UniqueFd use(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool alone = use.valid() && flock_retrying(use.get(), LOCK_EX | LOCK_NB) == 0;
  std::vector<std::string> notes, others;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view leaf = entry->d_name;
      if (starts_with(leaf, kNotePrefix))
        notes.emplace_back(leaf);
      else if (vx::is_write_temp_name(leaf) || IsZipUploadTempName(leaf) || is_run_folder_name(leaf))
        others.emplace_back(leaf);
    }
    ::closedir(dir);
  }
  int32_t deleted = 0;
  for (const std::string& note : notes) deleted += delete_gone_runs_files(folder, folder + note);
  // A file found by its name alone may be a live run's of another process
  // that shares the folder: such files go only while no other uses it.
  if (alone) {
    for (const std::string& leaf : others) {
      if (is_run_folder_name(leaf))
        deleted += delete_run_folder(folder + leaf);
      else if (delete_left_file(folder + leaf))
        ++deleted;
    }
  }
  if (use.valid()) flock_retrying(use.get(), LOCK_SH);
  if (FolderUse) *FolderUse = std::move(use);
  return deleted;
}
