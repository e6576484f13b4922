// TvxTools: database link files ("vxsyscfg.udl" and the temporary copies of
// EditConnectionString). They hold the database password in clear: files
// are created with mode 0600, temporary copies exclusively, and temporary
// copies are overwritten with zeros before they are deleted. Connection
// strings are never logged.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "foundation/files_internal.h"
#include "foundation/id_generation_internal.h"
#include "foundation/profile_text.h"
#include "foundation/tools_files.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/classes/classes_errors.h"
#include "platform/files/shared_open.h"
#include "platform/text/text_convert.h"
#include "platform/files/file_io.h"
#include "platform/rtl/last_error.h"

namespace vx {
namespace {

constexpr std::u16string_view kUdlHead = u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n";

// Opens a link file for writing with mode 0600; with `exclusive` the file
// must not exist yet, otherwise it is emptied. Raises EFCreateError.
int open_udl_file(const std::string& path, bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  // An existing file may have had wider permissions.
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(error));
  }
  return fd;
}

// Writes the three lines of a link file holding `con_str`. Raises EWriteError.
void write_udl_content(int fd, std::u16string_view con_str) {
  std::u16string text(kUdlHead);
  text += con_str;
  text += u"\r\n";
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + 2 * text.size());
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  if (!write_all(fd, bytes)) throw EWriteError("Stream write error");
}

// Stands in for TvxFiles.CreateBlankFile: an empty file, mode 0600; an
// existing file is left as it is.
void create_blank_link_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  (void)fd;
}

// Overwrites a (temporary) link file with zeros before it goes.
void wipe_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string zeros(static_cast<size_t>(st.st_size), '\0');
  if (write_all(fd.get(), zeros)) ::fsync(fd.get());
}

void wipe_and_delete(const std::u16string& path) {
  wipe_file(utf16_to_utf8(path));
  DeleteFileWithRetry(path);
}

// Wipes and deletes a temporary link file on every path out of a scope.
class TemporaryLinkFile {
 public:
  explicit TemporaryLinkFile(std::u16string path) : path_(std::move(path)) {}
  ~TemporaryLinkFile() {
    try {
      wipe_and_delete(path_);
    } catch (...) {
      // A destructor does not throw: a link file that cannot be wiped stays,
      // and errno keeps the reason of the failure being unwound, if any.
    }
  }
  TemporaryLinkFile(const TemporaryLinkFile&) = delete;
  TemporaryLinkFile& operator=(const TemporaryLinkFile&) = delete;
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
};

}  // namespace
}  // namespace vx

bool TvxTools::CreateUDLFile(const std::u16string& FileName, const std::u16string& ConStr) {
  vx::UniqueFd fd(vx::open_udl_file(vx::utf16_to_utf8(FileName), false));
  vx::write_udl_content(fd.get(), ConStr);
  return true;
}

std::u16string TvxTools::GetConnectionstringFromUdlFile(const std::u16string& FileName) {
  try {
    return u"Provider=" + vx::profile_value(vx::read_profile_file(vx::utf16_to_utf8(FileName)), u"oledb", u"Provider");
  } catch (...) {
    // The interface answers an empty text on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    vx::record_current_exception("GetConnectionstringFromUdlFile");
    return u"";
  }
}

std::u16string TvxTools::EditUDLFile(const std::u16string& FileName, bool Temp) {
  // There is no data-link dialog: the file is read back as it is.
  const std::string path = vx::utf16_to_utf8(FileName);
  if (::access(path.c_str(), F_OK) != 0) vx::create_blank_link_file(path);
  if (!Temp) return GetConnectionstringFromUdlFile(FileName);
  vx::TemporaryLinkFile temp(FileName);
  return GetConnectionstringFromUdlFile(FileName);
}

std::u16string TvxTools::EditConnectionString(const std::u16string& ConnectionString) {
  const std::string path = vx::utf16_to_utf8(TvxFiles::GetTempPath()) + "vxconstr-" + vx::create_id() + "~~~.udl";
  vx::UniqueFd fd(vx::open_udl_file(path, true));
  // From here on the file is ours: it goes on every path.
  vx::TemporaryLinkFile temp(vx::utf8_to_utf16(path));
  vx::write_udl_content(fd.get(), ConnectionString);
  return EditUDLFile(temp.path(), true);
}
