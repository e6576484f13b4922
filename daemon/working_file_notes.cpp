// TWorkingFileNote and DeleteEarlierWorkingFiles: see working_file_notes.h.
#include "daemon/working_file_notes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <utility>

#include "foundation/vx_strings.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"

namespace {

constexpr std::string_view kNotePrefix = ".vxwork-";

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The temp files of a zipped document upload ("vxdoc-<id>~~~.zip" and
// ".xml"), which the upload deletes itself unless it is killed.
bool is_zip_upload_temp(std::string_view leaf) {
  return starts_with(leaf, "vxdoc-") && (ends_with(leaf, "~~~.zip") || ends_with(leaf, "~~~.xml"));
}

// Deletes a file (or link) that is no folder; true when it went.
bool delete_left_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

// Deletes the files a note names directly in `folder`; their number.
int32_t delete_noted_files(const std::string& folder, const std::string& note) {
  std::string text;
  if (!vx::read_whole_file(note, text).ok()) return 0;
  int32_t deleted = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() <= folder.size() || !starts_with(line, folder)) continue;
    const std::string leaf = line.substr(folder.size());
    if (leaf.find('/') != std::string::npos || leaf == "." || leaf == "..") continue;
    if (delete_left_file(line)) ++deleted;
  }
  return deleted;
}

}  // namespace

TWorkingFileNote::TWorkingFileNote(std::u16string TempPath) : temp_path_(std::move(TempPath)) {}

TWorkingFileNote::~TWorkingFileNote() { Remove(); }

void TWorkingFileNote::Add(const std::u16string& File) {
  if (temp_path_.empty() || vx::extract_file_path(File) != temp_path_ || File.size() == temp_path_.size()) return;
  if (std::find(noted_.begin(), noted_.end(), File) != noted_.end()) return;
  const std::string line = vx::utf16_to_utf8(File) + "\n";
  if (std::count(line.begin(), line.end(), '\n') != 1) return;  // a name with a line break stays unnoted
  if (!fd_.valid()) {
    if (!note_.empty()) return;  // the note could not be made
    note_ = vx::utf16_to_utf8(temp_path_) + std::string(kNotePrefix) + TvxStrings::CreateId().str();
    if (!vx::create_exclusive_file(note_, 0600, fd_).ok()) return;
  }
  if (vx::write_all(fd_.get(), line).ok()) noted_.push_back(File);
}

void TWorkingFileNote::Remove() {
  if (note_.empty()) return;
  if (fd_.valid()) {
    fd_ = vx::UniqueFd();
    ::unlink(note_.c_str());
  }
  note_.clear();
  noted_.clear();
}

int32_t DeleteEarlierWorkingFiles(const std::u16string& TempPath) {
  if (TempPath.empty()) return 0;
  const std::string folder = vx::utf16_to_utf8(TempPath);
  std::vector<std::string> notes, others;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view leaf = entry->d_name;
      if (starts_with(leaf, kNotePrefix))
        notes.emplace_back(leaf);
      else if (vx::is_write_temp_name(leaf) || is_zip_upload_temp(leaf))
        others.emplace_back(leaf);
    }
    ::closedir(dir);
  }
  int32_t deleted = 0;
  for (const std::string& note : notes) {
    deleted += delete_noted_files(folder, folder + note);
    delete_left_file(folder + note);
  }
  for (const std::string& leaf : others)
    if (delete_left_file(folder + leaf)) ++deleted;
  return deleted;
}
