// TvxFiles: whole-file contents as 8-bit strings, merging, comparing, blank
// files and secure deletion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/files_internal.h"
#include "foundation/id_generation_internal.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_files.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/files/file_io.h"
#include "platform/rtl/last_error.h"

namespace {

using vx::os_path;

// Reads up to `count` bytes, fewer at the end of the file; -1 on an error.
ssize_t read_some(int fd, char* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

// Loads at most `max_size` bytes (all for a negative limit) of the file.
bool load(const std::u16string& file_name, std::string& data, uint16_t access_mode, int64_t max_size) {
  vx::UniqueFd fd = vx::open_shared(os_path(file_name), access_mode, O_NOCTTY);
  if (!fd.valid()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  int64_t size = st.st_size;
  if (max_size >= 0 && size > max_size) size = max_size;
  // The length of an 8-bit string is a signed 32-bit count.
  if (size > INT32_MAX) return false;
  data.assign(size_t(size), '\0');
  return read_some(fd.get(), data.data(), data.size()) == ssize_t(data.size());
}

[[noreturn]] void raise_open_error(const std::u16string& name) {
  throw Exception(u"Cannot open file \"" + name + u"\". " + vx::utf8_to_utf16(std::strerror(errno)));
}

}  // namespace

bool TvxFiles::LoadFileToString(const std::u16string& FileName, std::string& Data) {
  return load(FileName, Data, vx::fmOpenRead | vx::fmShareDenyWrite, -1);
}

bool TvxFiles::LoadFileToString(const std::u16string& FileName, std::string& Data, uint16_t AccessMode) {
  return load(FileName, Data, AccessMode, -1);
}

bool TvxFiles::LoadFileToString(const std::u16string& FileName, std::string& Data, int32_t MaxSize) {
  if (MaxSize < 0) return false;
  return load(FileName, Data, vx::fmOpenRead | vx::fmShareDenyWrite, MaxSize);
}

bool TvxFiles::SaveStringToFile(const std::u16string& FileName, std::string& Data, bool Append, bool MD5Check,
                                const std::string& MD5) {
  try {
    const std::string path = os_path(FileName);
    // Appending opens an existing file of any kind (hidden ones too, so that
    // none is emptied by mistake) and creates a missing one.
    vx::UniqueFd fd = vx::open_shared(path, vx::fmOpenReadWrite | vx::fmShareExclusive,
                                      O_CREAT | O_NOCTTY | (Append ? 0 : O_TRUNC));
    if (!fd.valid()) return false;
    if (Append && lseek(fd.get(), 0, SEEK_END) < 0) return false;
    if (!vx::write_all(fd.get(), Data.data(), Data.size())) return false;
    if (!fd.close()) return false;
    if (MD5Check && TvxMD5::GetMD5FromFile(FileName, vx::fmOpenRead | vx::fmShareDenyWrite) != MD5) return false;
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("SaveStringToFile");
  }
}

bool TvxFiles::MergeFiles(const std::u16string& FirstFileName, const std::u16string& SecondFileName) {
  if (!FileExists(FirstFileName) || !FileExists(SecondFileName)) return false;
  vx::UniqueFd first = vx::open_shared(os_path(FirstFileName), vx::fmOpenRead | vx::fmShareExclusive, O_NOCTTY);
  if (!first.valid()) raise_open_error(FirstFileName);
  vx::UniqueFd second =
      vx::open_shared(os_path(SecondFileName), vx::fmOpenReadWrite | vx::fmShareExclusive, O_NOCTTY);
  if (!second.valid()) raise_open_error(SecondFileName);
  if (lseek(second.get(), 0, SEEK_END) < 0) raise_open_error(SecondFileName);
  std::vector<char> block(65536);
  for (;;) {
    ssize_t n = read_some(first.get(), block.data(), block.size());
    if (n < 0) throw Exception(u"Stream read error");
    if (n == 0) break;
    if (!vx::write_all(second.get(), block.data(), size_t(n))) throw Exception(u"Stream write error");
  }
  if (!second.close()) throw Exception(u"Stream write error");
  return true;
}

bool TvxFiles::CompareFile(const std::u16string& FileOne, const std::u16string& FileTwo) {
  const uint16_t mode = vx::fmOpenRead | vx::fmShareDenyWrite;
  return TvxMD5::GetMD5FromFile(FileOne, mode) == TvxMD5::GetMD5FromFile(FileTwo, mode);
}

bool TvxFiles::CompareFile(const std::u16string& FileOne, const std::u16string& FileTwo, bool CheckFileExistsOne,
                           bool CheckFileExistsTwo, bool CompareFileName) {
  (void)CompareFileName;  // the names are always compared
  if (CheckFileExistsOne && !FileExists(FileOne)) throw Exception("File 1 not exists");
  if (CheckFileExistsTwo && !FileExists(FileTwo)) throw Exception("File 2 not exists");
  return UpperCaseCopy(vx::extract_file_name(FileOne)) == UpperCaseCopy(vx::extract_file_name(FileTwo)) &&
         CompareFile(FileOne, FileTwo);
}

bool TvxFiles::CreateBlankFile(const std::u16string& Filename) {
  try {
    if (Filename.empty() || FileExists(Filename)) return false;
    // Never replaces a file that appeared meanwhile (or a hidden one).
    vx::UniqueFd fd(::open(os_path(Filename).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    return fd.valid() && fd.close();
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("CreateBlankFile");
  }
}

bool TvxFiles::WipeFile(const std::u16string& SzFilename, int32_t RewrittenTimes, int32_t RenameTimes) {
  try {
    std::string path = os_path(SzFilename);
    // A symbolic link is not followed: wiping would destroy its target and
    // then delete only the link.
    vx::UniqueFd fd = vx::open_shared(path, vx::fmOpenReadWrite | vx::fmShareExclusive, O_NOFOLLOW | O_NOCTTY);
    if (!fd.valid()) return false;
    bool ok = true;
    std::vector<char> block(65536);
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> letter('A', 'Z');
    off_t position = 0;
    for (;;) {
      ssize_t n = pread(fd.get(), block.data(), block.size(), position);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      if (RewrittenTimes < 1) RewrittenTimes = 7;
      bool short_write = false;
      for (int32_t pass = 1; pass <= RewrittenTimes; ++pass) {
        char pattern = pass == 7 ? char(0xF6) : pass > 7 ? char(letter(random)) : (pass % 2 == 1 ? 0x00 : char(0xFF));
        std::memset(block.data(), pattern, size_t(n));
        ssize_t w = pwrite(fd.get(), block.data(), size_t(n), position);
        if (w != n) {
          ok = false;
          short_write = true;
          break;
        }
      }
      if (short_write) break;
      position += n;
    }
    if (!fd.close()) ok = false;

    // The new names stay in the file's own folder; a name that exists is
    // never replaced.
    const std::string folder = vx::os_path(vx::extract_file_path(SzFilename));
    for (int32_t i = 0; i < RenameTimes; ++i) {
      std::string renamed = folder + vx::create_guid_str();
      if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) == 0)
        path = renamed;
      else
        ok = false;
    }
    vx::UniqueFd empty(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!empty.valid() || !empty.close()) ok = false;
    if (::unlink(path.c_str()) != 0) ok = false;
    return ok;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("WipeFile");
  }
}

void TvxFiles::SecureDeleteFiles(const std::u16string& APath, const std::u16string& AFindMask, bool AWithSub,
                                 int32_t RewrittenTimes, int32_t RenameTimes) {
  if (APath.empty() || AFindMask.empty()) return;
  std::u16string folder = APath;
  if (folder.back() != u'/') folder += u'/';
  for (const vx::FileSearchEntry& e : vx::find_files(folder + AFindMask, vx::faAnyFile))
    if (!e.is_folder() && !e.is_link) WipeFile(folder + e.name, RewrittenTimes, RenameTimes);
  if (!AWithSub) return;
  // The walk never follows symbolic links.
  for (const vx::FileSearchEntry& e : vx::find_files(folder + u"*.*", vx::faAnyFile))
    if (e.is_folder() && !e.is_link) SecureDeleteFiles(folder + e.name, AFindMask, true, RewrittenTimes, RenameTimes);
}
