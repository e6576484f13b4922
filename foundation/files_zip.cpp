// TvxFiles: zip archives on libzip: adding files and byte strings under
// their bare file names, extracting the first entry or all of them. The
// extraction keeps every entry below its target folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/files_internal.h"
#include "foundation/free_name_attempts.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_names.h"
#include "platform/files/path_parts.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/files/file_io.h"
#include "platform/rtl/last_error.h"

namespace vx {

ProcessSetting<ZipLimits>& zip_limits_setting() {
  static ProcessSetting<ZipLimits> setting;
  return setting;
}

ZipLimits zip_limits() { return zip_limits_setting().get(); }

void set_zip_limits(const ZipLimits& limits) { zip_limits_setting().set(limits); }

std::vector<std::string> safe_zip_components(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  std::vector<std::string> parts;
  if (name.empty() || name[0] == '/') return {};
  if (name.size() >= 2 && name[1] == ':') return {};
  size_t from = 0;
  for (;;) {
    size_t slash = name.find('/', from);
    std::string part = name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part == "..") return {};
    if (part.find('\0') != std::string::npos) return {};
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // A trailing "/" marks a folder entry: an empty last part stands for it.
  if (!name.empty() && name.back() == '/') parts.push_back(std::string());
  if (parts.empty() || (parts.size() == 1 && parts[0].empty())) return {};
  return parts;
}

}  // namespace vx

namespace {

using vx::os_path;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

[[noreturn]] void fail(const std::string& message) { throw Exception(message); }

ZipPtr open_archive(const std::u16string& zip_file, int flags) {
  int error = 0;
  zip_t* z = zip_open(os_path(zip_file).c_str(), flags, &error);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string message = zip_error_strerror(&e);
    zip_error_fini(&e);
    fail(message);
  }
  return ZipPtr(z);
}

// Adds `data` as the entry `name` (a same-named entry is replaced); `data`
// must live until the archive is written.
void add_entry(zip_t* z, const std::u16string& name, const std::string& data) {
  zip_source_t* source = zip_source_buffer(z, data.data(), data.size(), 0);
  if (!source) fail(zip_strerror(z));
  if (zip_file_add(z, vx::utf16_to_utf8(name).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(source);
    fail(zip_strerror(z));
  }
}

// Writes the archive and closes it; the handle is gone afterwards.
void save(ZipPtr& z) {
  if (zip_set_archive_comment(z.get(), nullptr, 0) < 0) fail(zip_strerror(z.get()));
  if (zip_close(z.get()) < 0) fail(zip_strerror(z.get()));
  z.release();
}

std::string load_file(const std::u16string& file) {
  std::string data;
  if (!TvxFiles::FileExists(file) || !TvxFiles::LoadFileToString(file, data))
    throw Exception(u"file " + file + u" not found!");
  return data;
}

// Streams entry `index` into `fd`, counting against the byte budget.
void extract_entry(zip_t* z, zip_uint64_t index, int fd, uint64_t& budget) {
  ZipFilePtr file(zip_fopen_index(z, index, 0));
  if (!file) fail(zip_strerror(z));
  std::vector<char> block(1 << 16);
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), block.data(), block.size());
    if (n < 0) fail(zip_file_strerror(file.get()));
    if (n == 0) return;
    if (uint64_t(n) > budget) fail("zip extraction limit exceeded");
    budget -= uint64_t(n);
    if (!vx::write_all(fd, block.data(), size_t(n))) fail("write error");
  }
}

// Opens (creating where missing) the folder `name` below `dir`; a symbolic
// link is never followed.
vx::UniqueFd open_sub_folder(int dir, const std::string& name) {
  if (mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot create folder " + name);
  vx::UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) fail("cannot open folder " + name);
  return fd;
}

// The free names of one extraction: the stored name itself when it is free,
// else "-2", "-3" ... before the extension, the rule of GetFreeFileName. The
// next number is remembered per name, so many entries of one name cost time
// linear in their count; files are created with O_EXCL, so a name taken
// meanwhile (or hidden, or a folder) only moves the number on.
class FreeNames {
 public:
  // Creates the file for `leaf` below `dir` (the folder `folder`); `leaf`
  // becomes the name used.
  vx::UniqueFd create(int dir, const std::u16string& folder, std::u16string& leaf) {
    uint32_t& next = next_[folder + leaf];
    vx::UniqueFd fd;
    std::u16string used;
    const uint32_t n = vx::create_at_free_name(leaf, next, [&](const std::u16string& candidate) {
      fd = vx::create_new_file_at(dir, vx::utf16_to_utf8(candidate), 0666);
      if (fd.valid()) {
        used = candidate;
        return vx::FreeNameAttempt::created;
      }
      return errno == EEXIST ? vx::FreeNameAttempt::taken : vx::FreeNameAttempt::failed;
    });
    if (n == 0) fail("cannot create file");
    next = n + 1;
    leaf = used;
    return fd;
  }

 private:
  std::unordered_map<std::u16string, uint32_t> next_;  // folder + stored leaf -> next number to try
};

}  // namespace

bool TvxFiles::AddFileToZip(const std::u16string& InFile, const std::u16string& ZipFile, const std::string& Data) {
  try {
    if (!FileExists(InFile) && TvxStrings::IsEmptyA(Data, true)) throw Exception(u"file " + InFile + u" not found!");
    const std::string content = Data.empty() ? load_file(InFile) : Data;
    ZipPtr z = open_archive(ZipFile, ZIP_CREATE);
    add_entry(z.get(), vx::extract_file_name(InFile), content);
    save(z);
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("AddFileToZip");
  }
}

bool TvxFiles::AddFilesToZip(TStrings& InFiles, const std::u16string& ZipFile) {
  try {
    ZipPtr z = open_archive(ZipFile, ZIP_CREATE);
    std::vector<std::string> contents;
    contents.reserve(size_t(InFiles.Count()));
    for (int32_t i = 0; i < InFiles.Count(); ++i) {
      const std::u16string file = InFiles.Get(i);
      contents.push_back(load_file(file));
      add_entry(z.get(), vx::extract_file_name(file), contents.back());
    }
    save(z);
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("AddFilesToZip");
  }
}

bool TvxFiles::GetFileFromZip(const std::u16string& Outfile, const std::u16string& ZipFile) {
  try {
    ZipPtr z = open_archive(ZipFile, ZIP_RDONLY);
    if (zip_get_num_entries(z.get(), 0) < 1) return false;
    vx::UniqueFd out(::open(os_path(Outfile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!out.valid()) return false;
    uint64_t budget = vx::zip_limits().max_extracted_bytes;
    extract_entry(z.get(), 0, out.get(), budget);
    return out.close();
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("GetFileFromZip");
  }
}

bool TvxFiles::GetFilesFromZip(const std::u16string& ZipFile, const std::u16string& TargetPath,
                               TStrings* ContentFiles) {
  TStringList own_list;
  TStrings& content = ContentFiles ? *ContentFiles : own_list;
  try {
    const std::u16string target_path = CheckPathExt(TargetPath);
    content.Clear();
    CreatePath(target_path, true);
    ZipPtr z = open_archive(ZipFile, ZIP_RDONLY);
    const vx::ZipLimits limits = vx::zip_limits();
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count < 0 || uint64_t(count) > limits.max_entries) return false;

    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> names;
    names.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* stored = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
      // libzip passes names it guesses to be UTF-8 unchanged; an overlong or
      // otherwise broken one could not be listed as the path created.
      if (!stored || !vx::is_valid_utf8(stored)) return false;
      names.push_back(vx::safe_zip_components(stored));
      if (names.back().empty()) return false;
    }

    vx::UniqueFd root(::open(os_path(target_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return false;
    uint64_t budget = limits.max_extracted_bytes;
    FreeNames free_names;
    for (zip_int64_t i = 0; i < count; ++i) {
      const std::vector<std::string>& parts = names[size_t(i)];
      std::u16string folder = target_path;
      vx::UniqueFd dir;
      int at = root.get();
      for (size_t k = 0; k + 1 < parts.size(); ++k) {
        dir = open_sub_folder(at, parts[k]);
        at = dir.get();
        folder += vx::utf8_to_utf16(parts[k]) + u'/';
      }
      if (parts.back().empty()) continue;  // a folder entry: the folder is there now
      std::u16string leaf = vx::utf8_to_utf16(parts.back());
      vx::UniqueFd out = free_names.create(at, folder, leaf);
      try {
        extract_entry(z.get(), zip_uint64_t(i), out.get(), budget);
        if (!out.close()) fail("write error");
      } catch (...) {
        unlinkat(at, vx::utf16_to_utf8(leaf).c_str(), 0);
        throw;
      }
      content.Add(folder + leaf);
    }
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("GetFilesFromZip");
  }
}
