// TvxTools: system information.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <unicode/locid.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "foundation/case_copy.h"
#include "foundation/constant_tables.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "foundation/vx_types.h"
#include "platform/text/trim.h"
#include "platform/process/process_table.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/rtl/user_account.h"

namespace {

// The host name, read once per process (a look-up is a system call; the
// daemon names its host in every record it reads).
std::string host_name() {
  static const std::string name = [] {
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
    return std::string(buffer);
  }();
  return name;
}

// The host's canonical (fully qualified) name from the resolver; the host
// name itself when the resolver knows no other.
std::string fully_qualified_name() {
  std::string host = host_name();
  if (host.empty()) return host;
  addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  std::string result = host;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
    if (found->ai_canonname && *found->ai_canonname) result = found->ai_canonname;
    freeaddrinfo(found);
  }
  return result;
}

std::string own_program_path() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The row of the language table for the process locale: the row whose
// Windows language id names the same language and country, else the first
// row of the language. Null for the C/POSIX locale and unknown languages.
const TLanguageRow* process_language_row() {
  const icu::Locale& locale = icu::Locale::getDefault();
  std::string language = locale.getLanguage();
  if (language.empty() || language == "c" || std::string(locale.getVariant()) == "POSIX") return nullptr;
  const std::u16string upper_language = UpperCaseCopy(vx::utf8_to_utf16(language));
  const std::u16string wanted_name = vx::utf8_to_utf16(language + "-" + locale.getCountry());
  const TLanguageRow* first = nullptr;
  for (const TLanguageRow& row : LanguageTable) {
    if (row.Iso639_1 != upper_language) continue;
    if (!first) first = &row;
    if (row.LanguageId.empty() || locale.getCountry()[0] == '\0') continue;
    uint32_t lcid = static_cast<uint32_t>(std::strtoul(vx::utf16_to_utf8(row.LanguageId).c_str(), nullptr, 16));
    if (TFormatSettings::LocaleNameOfLcid(lcid) == wanted_name) return &row;
  }
  return first;
}

}  // namespace

// --- Names ------------------------------------------------------------------------

std::u16string TvxTools::GetComputerName() { return vx::utf8_to_utf16(host_name()); }

std::u16string TvxTools::GetComputerNameEx(uint32_t Format) {
  if (Format > 8) throw Exception("unknown format descriptor");
  if (Format == 8) return {};  // the end marker of the format list names nothing
  switch (Format % 4) {
    case 0:
      return GetComputerName();
    case 1: {
      std::string host = host_name();
      return vx::utf8_to_utf16(host.substr(0, host.find('.')));
    }
    case 2: {
      std::string fqdn = fully_qualified_name();
      size_t dot = fqdn.find('.');
      return dot == std::string::npos ? std::u16string() : vx::utf8_to_utf16(fqdn.substr(dot + 1));
    }
    default:
      return vx::utf8_to_utf16(fully_qualified_name());
  }
}

std::u16string TvxTools::GetUserName() {
  // The account of a user id does not change while the process runs, so
  // the user database (a file read per look-up) is asked once per effective
  // user id; a process that changes its effective user gets the new name,
  // and an id without account (its number as name) is asked again.
  static std::mutex lock;
  static uid_t cached_uid = 0;
  static std::u16string cached_name;
  static bool cached = false;
  const uid_t uid = geteuid();
  std::lock_guard guard(lock);
  if (cached && cached_uid == uid) return cached_name;
  std::optional<vx::UserAccount> account = vx::user_account(uid);
  if (!account) return vx::utf8_to_utf16(std::to_string(uid));
  cached_name = vx::trim_copy(vx::utf8_to_utf16(account->name));
  cached_uid = uid;
  cached = true;
  return cached_name;
}

std::u16string TvxTools::GetUserNameEx(uint32_t Format) {
  if (Format == 3) {  // the display name, where the user database has one
    if (std::optional<vx::UserAccount> account = vx::user_account(geteuid())) {
      const std::string& gecos = account->gecos;
      std::u16string name = vx::trim_copy(vx::utf8_to_utf16(gecos.substr(0, gecos.find(','))));
      if (!name.empty()) return name;
    }
  }
  // No directory service: the fallback of a failed look-up.
  switch (Format) {
    case 0:
    case 3:
    case 7:
    case 9:
      return GetUserName();
    case 1:
    case 2:
    case 8:
    case 10:
    case 11:
      return UpperCaseCopy(GetComputerName()) + u"\\" + GetUserName();
    case 6:
      return {};
    default:
      throw Exception("invalid format type");
  }
}

// --- Environment and folders ------------------------------------------------------

std::u16string TvxTools::GetEnvironmentString(const std::u16string& EnvironmentStr) {
  return ReadEnvironmentVariable(EnvironmentStr);
}

Variant TvxTools::GetEnvironmentStringEx(const std::u16string& EnvironmentStr, const Variant& Default,
                                         uint16_t ResultType) {
  std::u16string value = GetEnvironmentString(EnvironmentStr);
  if (value.empty()) return Default;
  return TvxTypes::StrToVarExt(value, ResultType == varNull ? Default.VarType() : ResultType);
}

std::u16string ReadEnvironmentVariable(const std::u16string& Name) {
  if (Name.empty()) return {};
  const char* value = std::getenv(vx::utf16_to_utf8(Name).c_str());
  return value ? vx::utf8_to_utf16(value) : std::u16string();
}

std::string IncludePathDelimiter(const std::string& Path) {
  size_t b = 0, e = Path.size();
  while (b < e && static_cast<unsigned char>(Path[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(Path[e - 1]) <= 0x20) --e;
  std::string result = Path.substr(b, e - b);
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

std::string GetWindowsDirFromEnvironment() {
  return IncludePathDelimiter(vx::utf16_to_ansi(ReadEnvironmentVariable(u"WINDIR")));
}

std::u16string TvxTools::GetProgramFilesPath() {
  std::u16string value;
  try {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion") &&
        registry.ValueExists(u"ProgramFilesDir"))
      value = registry.ReadString(u"ProgramFilesDir");
  } catch (const std::exception&) {
    value.clear();  // the registry access never raises to its caller
  }
  return TvxFiles::CheckPathExt(value);
}

std::string GetShellFolderPath(int32_t ShellFolderId) {
  std::u16string folder = TvxFiles::GetSpecialFolder(ShellFolderId);
  if (folder.empty()) return {};
  return IncludePathDelimiter(vx::utf16_to_ansi(folder));
}

std::u16string TvxTools::GetSpecialFolderPath(int32_t CSIDL) { return vx::ansi_to_utf16(GetShellFolderPath(CSIDL)); }

std::u16string TvxTools::GetAppDataPath() { return vx::ansi_to_utf16(GetShellFolderPath(0x1C)); }

std::string GetModuleDirectory() {
  std::string path = own_program_path();
  return vx::utf16_to_ansi(vx::utf8_to_utf16(path.substr(0, path.rfind('/') + 1)));
}

std::string TvxTools::GetModulePath() { return GetModuleDirectory(); }

std::u16string TvxTools::GetModuleFileName() { return vx::utf8_to_utf16(own_program_path()); }

std::u16string TvxTools::GetModuleFileNameInfo() { return GetModuleFileName(); }

std::u16string TvxTools::GetNativeWindowsSystem32Folder() { return GetSpecialFolderPath(0x25); }

std::u16string TvxTools::GetVolumeLabel(char16_t DriveChar) {
  (void)DriveChar;  // Linux has no drive letters with volume labels
  return {};
}

// --- Last system error ------------------------------------------------------------

std::u16string TvxTools::GetLastErrorMessage() {
  int error = errno;
  char buffer[1024];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return vx::trim_copy(vx::utf8_to_utf16(text ? text : ""));
}

// --- Language ---------------------------------------------------------------------

std::u16string TvxTools::GetWindowsLanguage(uint32_t LocaleType) {
  const TLanguageRow* row = process_language_row();
  if (!row) return {};
  switch (LocaleType) {
    case 0x01:  // language id
      return vx::trim_copy(std::u16string(row->LanguageId));
    case 0x03:  // abbreviated language name
      return vx::trim_copy(std::u16string(row->WindowsCode));
    case 0x02:  // language name
    case 0x1001:  // English language name
      return vx::trim_copy(std::u16string(row->Name.substr(0, row->Name.find(u" - "))));
    case 0x59:  // ISO 639 code
      return LowerCaseCopy(std::u16string(row->Iso639_1));
    case 0x5A:  // ISO 3166 country code
      return vx::utf8_to_utf16(icu::Locale::getDefault().getCountry());
    default:
      return {};
  }
}

std::u16string TvxTools::GetShortWindowsLanguage(const std::u16string& Default) {
  const std::u16string abbreviation = GetWindowsLanguage(3);
  const std::u16string language_id = GetWindowsLanguage(1);
  for (const TLanguageRow& row : LanguageTable) {
    // An unknown process language (empty texts) matches no row.
    if ((!row.Iso639_2B.empty() && row.Iso639_2B == abbreviation) ||
        (!row.Iso639_2T.empty() && row.Iso639_2T == abbreviation) ||
        (!row.WindowsCode.empty() && row.WindowsCode == abbreviation) ||
        (!row.LanguageId.empty() && row.LanguageId == language_id))
      return UpperCaseCopy(std::u16string(row.Iso639_1));
  }
  return UpperCaseCopy(Default);
}

// --- Memory, processors, time -----------------------------------------------------

int32_t GetWorkingSetSize() {
  std::optional<vx::ResidentMemory> memory = vx::own_process_memory();
  return memory ? static_cast<int32_t>(static_cast<uint32_t>(memory->current_bytes)) : 0;
}

int32_t TvxTools::GetMemoryUsage() { return GetWorkingSetSize(); }

int32_t TvxTools::GetNumberOfProcessors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

uint32_t TvxTools::GetTickCount() { return vx::tick_count(); }

// --- Drives, sessions, windows, theme ---------------------------------------------

std::string GetDriveTypeText(const std::string& Drive) {
  try {
    struct statfs info {};
    std::string path = vx::utf16_to_utf8(vx::ansi_to_utf16(Drive));
    if (path.empty() || statfs(path.c_str(), &info) != 0) return "Unknown";
    switch (static_cast<uint32_t>(info.f_type)) {
      case 0x6969:      // NFS
      case 0x517B:      // SMB
      case 0xFF534D42:  // CIFS
      case 0xFE534D42:  // SMB2
      case 0x01021997:  // 9P
        return "Network";
      case 0x01021994:  // tmpfs
      case 0x858458F6:  // ramfs
        return "RAM Disk";
      case 0x9660:      // ISO 9660
      case 0x15013346:  // UDF
        return "CD-ROM";
      default:
        return "Fixed";
    }
  } catch (const std::exception&) {
    return "Error";
  }
}

std::string TvxTools::GetDriveTypeStr(const std::string& Drive) { return GetDriveTypeText(Drive); }

bool IsRemoteDesktopSession() { return false; }  // no remote desktop sessions on Linux

bool TvxTools::IsRDPSession() { return IsRemoteDesktopSession(); }

bool TvxTools::IsRemoteSession() { return IsRemoteDesktopSession(); }

std::u16string GetForegroundWindowTitle() { return {}; }  // no windows on a server

std::u16string TvxTools::GetActiveWindowTitle() { return GetForegroundWindowTitle(); }

TvxWindowsVersion TvxTools::GetWindowsVersion() { return vxWV_Unknown; }

bool IsYesText(const std::string& Text) {
  static constexpr std::array<std::string_view, 20> kYes = {
      "JA",    "YES",  "OK",      "1",   "X",  "TRUE", "WAHR", "RICHTIG", "KORREKT", "RIGHT",
      "YAP",   "OUI",  "CORRECT", "JAU", "YO", "JO",   "YEP",  "YEPP",    "YAPP",    "YUP"};
  const std::string upper = vx::ascii_upper_copy(Text);
  for (std::string_view word : kYes)
    if (upper == word) return true;
  return false;
}

bool ReadThemeActiveFlag() {
  try {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(u"\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager") ||
        !registry.ValueExists(u"ThemeActive"))
      return false;
    return IsYesText(vx::utf16_to_ansi(registry.ReadString(u"ThemeActive")));
  } catch (const std::exception&) {
    return false;
  }
}

bool TvxTools::IsWindowsThemeActive() { return ReadThemeActiveFlag(); }

// --- Platforms --------------------------------------------------------------------

bool TvxTools::IsExecutablex64(const std::u16string& ModuleFileName) {
  std::ifstream file(vx::utf16_to_utf8(ModuleFileName), std::ios::binary);
  if (!file) throw EInOutError("cannot open file " + vx::utf16_to_utf8(ModuleFileName), ENOENT);
  unsigned char header[64];
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) throw EInOutError("read beyond end of file", EIO);
  auto u16 = [](const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); };
  if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
    const bool big_endian = header[5] == 2;
    uint32_t machine = big_endian ? static_cast<uint32_t>((header[18] << 8) | header[19]) : u16(header + 18);
    return machine != 3;  // EM_386
  }
  if (u16(header) != 0x5A4D) throw Exception("Invalid executable");
  uint32_t offset = u16(header + 60) | (u16(header + 62) << 16);
  if (offset == 0) throw Exception("Invalid executable");
  unsigned char nt[264];
  if (!file.seekg(offset) || !file.read(reinterpret_cast<char*>(nt), sizeof nt))
    throw EInOutError("read beyond end of file", EIO);
  if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0) throw Exception("Invalid executable");
  return u16(nt + 4) != 0x014C;
}

TvxCPUPlatform TvxTools::GetExecutableCPUPlatform(const std::u16string& ModuleFileName) {
  try {
    return IsExecutablex64(ModuleFileName) ? vxCPU_x64 : vxCPU_x86;
  } catch (const std::exception&) {
    return vxCPU_Unknown;
  }
}

TvxOSPlatform TvxTools::GetOSPlatform() {
  std::u16string build;
  TRegistry registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (registry.OpenKeyReadOnly(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"))
    build = registry.ReadString(u"BuildLabEx");
  build = LowerCaseCopy(build);
  if (build.find(u".amd64") != std::u16string::npos) return vxOSP_Win64;
  if (build.find(u".x86") != std::u16string::npos) return vxOSP_Win32;
  if (build.find(u"amd64") != std::u16string::npos) return vxOSP_Win64;
  if (build.find(u"x86") != std::u16string::npos) return vxOSP_Win32;
  return vxOSP_Unknown;
}

TvxOSPlatform TvxTools::GetOSPlatformFromApplicationEnvironment() {
  TvxOSPlatform os = GetOSPlatform();
  TvxCPUPlatform own = GetExecutableCPUPlatform(GetModuleFileName());
  if (os == vxOSP_Win32) return own == vxCPU_x86 ? vxOSP_Win32 : vxOSP_Unknown;
  if (os == vxOSP_Win64) return own == vxCPU_x86 ? vxOSP_Win32 : own == vxCPU_x64 ? vxOSP_Win64 : vxOSP_Unknown;
  return vxOSP_Unknown;
}

// --- Resources and XML text -------------------------------------------------------

std::u16string TvxTools::GetResource(const std::u16string& Name, const std::u16string& DType) {
  (void)DType;  // programs here carry no named resources
  throw EResNotFound("Resource " + vx::utf16_to_utf8(Name) + " not found");
}

std::u16string TvxTools::PrepareXMLStringW(const std::u16string& Data, bool ApplyNotationReplacements) {
  std::u16string text = Data;
  // Tested code unit by code unit: both halves of a surrogate pair are
  // outside the ranges, so a character beyond the basic plane becomes two
  // blanks (stored texts and their readers rely on that form).
  for (char16_t& c : text)
    if (!((c >= 0x20 && c <= 0xD7FF) || c == 0x0A || c == 0x0D || c == 0x09 || (c >= 0xE000 && c <= 0xFFFD)))
      c = u' ';
  if (!ApplyNotationReplacements) return text;
  std::u16string result;
  result.reserve(text.size() + text.size() / 8);
  for (char16_t c : text) {
    switch (c) {
      case u'&': result += u"&amp;"; break;
      case u'<': result += u"&lt;"; break;
      case u'>': result += u"&gt;"; break;
      case u'"': result += u"&quot;"; break;
      case u'\'': result += u"&apos;"; break;
      default: result.push_back(c);
    }
  }
  return result;
}
