// TvxTools: desktop tools (password generator, quick debug log, file-type
// registration, HTML clipboard data, ids) and the free copy and delete
// helpers. The tools that need a window system give their failure results.
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "foundation/files_internal.h"
#include "foundation/id_generation_internal.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/date_time.h"
#include "platform/registry/registry.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/code_unit_utf8.h"
#include "platform/text/text_convert.h"
#include "platform/files/file_io.h"
#include "platform/rtl/last_error.h"

namespace {

// Uniform random numbers below a bound from the system's random source,
// read in batches; rejection sampling keeps them unbiased.
class RandomSource {
 public:
  uint32_t below(uint32_t bound) {
    const uint64_t limit = (uint64_t{1} << 32) / bound * bound;  // 2^32 for a power of two
    for (;;) {
      const uint64_t v = next();
      if (v < limit) return v % bound;
    }
  }

 private:
  uint32_t next() {
    if (used_ == buffer_.size()) {
      fill();
      used_ = 0;
    }
    return buffer_[used_++];
  }
  void fill() {
    auto* bytes = reinterpret_cast<char*>(buffer_.data());
    size_t got = 0;
    while (got < sizeof buffer_) {
      const ssize_t n = ::getrandom(bytes + got, sizeof buffer_ - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "getrandom");
      }
      got += static_cast<size_t>(n);
    }
  }
  std::array<uint32_t, 64> buffer_{};
  size_t used_ = 64;
};

// The folder of the program file, ending with "/".
std::string program_folder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  const std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// ---- Screenshot, dialogs, windows, shell: no window system ----------------------

bool SaveScreenShotAsJpeg(const std::u16string&, bool, int32_t) { return false; }  // no screen here

bool TvxTools::TakeScreenShot(const std::u16string& JpegFileName, bool ActiveWindow, int32_t JpegQuality) {
  return SaveScreenShotAsJpeg(JpegFileName, ActiveWindow, JpegQuality);
}

bool TvxTools::ShowMessage(const Variant& MessageText) {
  (void)MessageText.to_string();  // its conversion errors reach the caller
  return true;
}

bool TvxTools::PromptForCredentials(const std::u16string&, const std::u16string&, std::u16string&,
                                    std::u16string&) {
  return false;
}

bool TvxTools::PushApplicationToFront() { return true; }

bool TvxTools::CreateLinkFile(const std::u16string&, const std::u16string&, const std::u16string&,
                              const std::u16string&, const std::u16string&, int32_t) {
  return false;
}

bool TvxTools::InstallINF(const std::u16string&, HWND) { return false; }

bool TvxTools::ShowFileInExplorer(const std::u16string&) { return false; }

int32_t TvxTools::ClearKeyboardBuffer() { return 0; }

bool TvxTools::CopyHTMLToClipBoard(const std::u16string&, const std::u16string&) {
  throw EClipboardException("cannot open clipboard");
}

// ---- Password, debug log, file types -----------------------------------------------

std::string MakeRandomPassword(int32_t PWLen, bool HighSec) {
  static constexpr std::string_view kClasses[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                  "abcdefghijklmnopqrstuvwxyz", "!%#$+?*"};
  std::string password;
  if (PWLen <= 0) return password;
  password.reserve(static_cast<size_t>(PWLen));
  RandomSource random;
  const uint32_t classes = HighSec ? 4 : 3;
  for (int32_t i = 0; i < PWLen; ++i) {
    const std::string_view members = kClasses[random.below(classes)];
    password += members[random.below(static_cast<uint32_t>(members.size()))];
  }
  return password;
}

std::string TvxTools::GeneratePassword(int32_t PWLen, bool HighSec) { return MakeRandomPassword(PWLen, HighSec); }

bool TvxTools::qdl(const Variant& Data, const std::u16string& OtherLogFile) {
  try {
    const std::string path = OtherLogFile.empty() ? program_folder() + "qdl.log" : vx::utf16_to_utf8(OtherLogFile);
    uint16_t year, month, day, hour, minute, second, msec;
    DecodeDateTime(Now(), year, month, day, hour, minute, second, msec);
    const std::string sep = vx::utf16_to_ansi(std::u16string(1, DefaultFormatSettings()->TimeSeparator));
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02u.%02u.%04u %02u%s%02u%s%02u-%03u] ", unsigned{day}, unsigned{month},
                  unsigned{year}, unsigned{hour}, sep.c_str(), unsigned{minute}, sep.c_str(), unsigned{second},
                  unsigned{msec});
    const std::string line = stamp + vx::utf16_to_ansi(Data.to_string()) + "\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = vx::write_all(fd, line).ok();
    return ::close(fd) == 0 && written;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("qdl");
  }
}

bool TvxTools::RegisterFileType(const std::u16string& ExeFile, const std::u16string& FileType,
                                const std::u16string& Extension, const std::u16string& IconFile, int32_t IconId,
                                bool EnableNewFile) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    const std::u16string class_key = u"\\" + Extension + u"_file";
    if (!reg.OpenKey(u"\\." + Extension, true)) return false;
    reg.WriteString(u"", Extension + u"_file");
    if (EnableNewFile) {
      if (!reg.OpenKey(u"\\." + Extension + u"\\shellnew", true)) return false;
      reg.WriteString(u"FileName", u"unnamed." + Extension);
      reg.WriteString(u"NullFile", u"");
    }
    if (!reg.OpenKey(class_key, true)) return false;
    reg.WriteString(u"", FileType);
    if (!reg.OpenKey(class_key + u"\\DefaultIcon", true)) return false;
    reg.WriteString(u"", IconId == -1 ? IconFile : IconFile + u"," + vx::utf8_to_utf16(std::to_string(IconId)));
    if (!reg.OpenKey(class_key + u"\\shell\\open\\command", true)) return false;
    reg.WriteString(u"", u"\"" + ExeFile + u"\"\"%1\"");
    return true;
  } catch (...) {
    // The interface answers false on any error; the reason stays as this
    // thread's last error (vx::last_error_text).
    return vx::record_current_exception("RegisterFileType");
  }
}

// ---- Ids ------------------------------------------------------------------------

std::string TvxTools::CreateGuidStr() { return vx::create_guid_str(); }
TIdType TvxTools::CreateId() { return TIdType(vx::create_id()); }
std::string CreateGuidText() { return vx::create_guid_str(); }
TIdType CreateCompactId() { return TIdType(vx::create_id()); }

// ---- Files --------------------------------------------------------------------------

bool CopyFileNoOverwrite(const std::u16string& source, const std::u16string& destination) {
  return vx::copy_file(vx::utf16_to_utf8(source), vx::utf16_to_utf8(destination), true).ok();
}

bool DeleteFileWithRetry(const std::u16string& name) {
  const std::string path = vx::utf16_to_utf8(name);
  for (int round = 0; round < 10; ++round) {
    // A read-only file goes like any other here: deleting needs only the
    // folder's permission.
    if (::unlink(path.c_str()) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!path_exists(path)) return true;
  }
  return !path_exists(path);
}

// ---- HTML clipboard data ----------------------------------------------------------

namespace vx {

std::string build_clipboard_html(std::u16string_view html) {
  // Each UTF-16 code unit on its own: a surrogate becomes three bytes.
  std::string body = vx::utf16_units_to_utf8(html);
  body += "\r\n";
  // Six digits per offset; more when the data reaches a million bytes, so
  // that the offsets stay true.
  size_t digits = 6, header = 0;
  for (;; ++digits) {
    header = 69 + 2 * digits;
    if (std::to_string(header + body.size()).size() <= digits) break;
  }
  auto padded = [digits](size_t n) {
    std::string s = std::to_string(n);
    return std::string(digits - s.size(), '0') + s;
  };
  std::string data = "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:" + padded(header) +
                     "\r\nEndFragment:" + padded(header + body.size()) + "\r\n";
  data += body;
  data += '\0';
  return data;
}

}  // namespace vx
