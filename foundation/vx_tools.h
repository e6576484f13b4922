// TvxTools: the system's tool belt of class methods without state, and the
// free functions of the tools unit behind them (processes and services,
// system information, start parameters, database link files, versions,
// desktop tools). Published to scripts, so names, parameter names and order
// are an interface. Declarations are grouped by topic; each group lives in
// its own source file. Stateless; safe on any thread (the starters that
// wait block their caller).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"

// A window handle of the original platform; no window exists here.
using HWND = uintptr_t;

class TvxTools {
 public:
  TvxTools() = delete;

  // --- Processes and services (tools_processes.cpp) ---
  // Programs start through an argument vector split from
  // '"Filename" Params' by the Windows rules, never through a shell. A
  // WindowState of 0 puts the standard handles on /dev/null; every child
  // runs in a session of its own (in place of a new console). Starters give
  // false, ExitCode 0 and ProcessHandle 0 when the program cannot start.

  // Waits for the end; ExitCode is the exit status or 128 + the signal.
  static bool ExecAndWait(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                          uint32_t& ExitCode, const std::u16string& WorkDirectory);
  static bool ExecAndWait(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                          const std::u16string& WorkDirectory);
  // Starts without waiting.
  static bool ExecProcess(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                          const std::u16string& WorkDirectory);
  // Priority is a priority-class flag (it becomes the child's nice value);
  // ProcessHandle receives a pidfd that belongs to the caller (KillProcess
  // takes it), 0 when the start failed.
  static bool ExecProcess(const std::u16string& Filename, const std::u16string& Params, uint32_t Priority,
                          uint16_t WindowState, uintptr_t& ProcessHandle, const std::u16string& WorkDirectory);
  // CmdLine is the whole command line, program first.
  static bool ExecProcess(const std::u16string& CmdLine, uint16_t WindowState);
  // Trimmed command; false for an empty one. With Check the part before the
  // first blank is the file, the rest its parameters. With IsUrl the file
  // must contain "http://" or "https://" (else Exception "invalid url") and
  // the parameters are dropped. An executable file is started with the
  // parameters; anything else is handed to xdg-open. True when started.
  static bool ShellExecute(const std::u16string& ShellCommand, uint16_t ShowCmd, bool IsUrl, bool Check);
  // Every process whose executable file name equals the file-name part of
  // ExeFileName (ASCII case ignored) is ended; the result of the last
  // attempt, false when none matched or we may not end it.
  static bool KillProcess(const std::u16string& ExeFileName);
  // A handle from ExecProcess; 0 gives false.
  static bool KillProcess(uint32_t ProcessHandle);
  static bool ProcessExists(const std::u16string& ExeFileName);
  static bool ProcessExists(uint32_t PID);  // 0 gives false
  // The process PID runs the program ExeFileName; false for PID 0.
  static bool ProcessExists(uint32_t PID, const std::u16string& ExeFileName);
  // No top-level windows here: always false.
  static bool RemoteCloseApplication(const std::u16string& WindowCaption);
  // Resident bytes of the process, low 32 bits; 0 on failure.
  static uint32_t GetProcessMemoryUsage(uint32_t ProcessId);
  // The systemd unit's state as a Windows service-state code (1 stopped ...
  // 4 running); 0 when it cannot be read, for an invalid unit name and for
  // any Machine other than this one.
  static uint32_t GetServiceStatus(const std::u16string& Machine, const std::u16string& Service);
  // False at once, running nothing, when the state reads 0; otherwise the
  // unit is stopped / started (whatever systemctl's exit code) and polled up
  // to 120 times, 500 ms apart; true when it reached the wanted state.
  static bool StopService(const std::u16string& Service);
  static bool StartService(const std::u16string& Service);
  // Replaces the services-file line of Name (first word, case ignored) or
  // appends one: Name padded to 18, Port, "/", ConnectionType padded to 27,
  // "#", Comment. False for a value holding CR, LF or NUL, a Name with
  // blanks, or a file that cannot be read or replaced.
  static bool SetServiceSettings(const std::u16string& Name, const std::u16string& Port,
                                 const std::u16string& ConnectionType, const std::u16string& Comment);
  // The port of the first services-file line for Typ (any protocol), -1
  // when none. Raises EInOutError when the file cannot be read.
  static int32_t GetServicesPort(const std::u16string& Typ);
  // Reboot, power-off or halt through the service manager; true once the
  // request was made, also when the manager refused it; false when it
  // could not be asked. LogOff gives false (no interactive session).
  static bool SystemShutDown(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff);

  // --- System information (tools_system.cpp) ---

  // The host name.
  static std::u16string GetComputerName();
  // 0 and 4 the host name, 1 and 5 its first label, 2 and 6 the DNS
  // domain, 3 and 7 the fully qualified name; 8 the empty text; above 8
  // raises Exception "unknown format descriptor".
  static std::u16string GetComputerNameEx(uint32_t Format);
  // The effective user's name, trimmed (looked up once per effective user
  // id of the process).
  static std::u16string GetUserName();
  // 3 the display name from the user database when it has one; every
  // other format takes the fallback: 0, 3, 7, 9 the user; 1, 2, 8, 10, 11
  // COMPUTER\user; 6 empty; 4, 5 and above 11 raise "invalid format type".
  static std::u16string GetUserNameEx(uint32_t Format);
  static std::u16string GetEnvironmentString(const std::u16string& EnvironmentStr);
  // A non-empty value converted to ResultType (1: the type of Default);
  // else a copy of Default.
  static Variant GetEnvironmentStringEx(const std::u16string& EnvironmentStr, const Variant& Default,
                                        uint16_t ResultType);
  // "ProgramFilesDir" of the registry, with a trailing "/"; empty when unset.
  static std::u16string GetProgramFilesPath();
  // The text of the calling thread's last error (errno).
  static std::u16string GetLastErrorMessage();
  // Locale information of the process locale: 1 the Windows language id
  // ("0407"), 3 the Windows abbreviation ("DEU"), 2 and 0x1001 the English
  // language name, 0x59 the ISO 639 code, 0x5A the country code; the empty
  // text for other codes and for the C/POSIX locale.
  static std::u16string GetWindowsLanguage(uint32_t LocaleType);
  // The two-letter code of the process language, upper case; Default
  // upper-cased when the language is in no row of the language table.
  static std::u16string GetShortWindowsLanguage(const std::u16string& Default);
  // Resident bytes of this process, low 32 bits; 0 on failure.
  static int32_t GetMemoryUsage();
  // "Fixed", "Removable", "Network", "CD-ROM", "RAM Disk" or "Unknown" (a
  // path that does not exist) for the file system holding Drive.
  static std::string GetDriveTypeStr(const std::string& Drive);
  // "ThemeActive" under HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager is a yes-word.
  static bool IsWindowsThemeActive();
  // Always vxWV_Unknown: there is no Windows version.
  static TvxWindowsVersion GetWindowsVersion();
  // Folder of the running program with a trailing "/", ANSI code page.
  static std::string GetModulePath();
  // No remote desktop sessions here: always false.
  static bool IsRDPSession();
  static bool IsRemoteSession();
  // No windows here: always the empty text.
  static std::u16string GetActiveWindowTitle();
  // The local application-data folder (XDG_DATA_HOME) with a trailing "/".
  static std::u16string GetAppDataPath();
  // The XDG or system folder of a shell folder id, with a trailing "/";
  // empty for an id without one.
  static std::u16string GetSpecialFolderPath(int32_t CSIDL);
  // PE files: the machine is not i386; ELF files: the machine is not i386.
  // Raises Exception "Invalid executable" for anything else, EInOutError
  // when the file cannot be opened or is too short.
  static bool IsExecutablex64(const std::u16string& ModuleFileName);
  static TvxCPUPlatform GetExecutableCPUPlatform(const std::u16string& ModuleFileName);
  // From "BuildLabEx" of the registry: vxOSP_Unknown unless it names a
  // Windows platform.
  static TvxOSPlatform GetOSPlatform();
  static TvxOSPlatform GetOSPlatformFromApplicationEnvironment();
  // The system programs' folder, "/usr/bin/".
  static std::u16string GetNativeWindowsSystem32Folder();
  // No volume labels here: always the empty text.
  static std::u16string GetVolumeLabel(char16_t DriveChar);
  static int32_t GetNumberOfProcessors();
  // Milliseconds since the system started, wrapping at 2^32.
  static uint32_t GetTickCount();
  static std::u16string GetModuleFileName();
  static std::u16string GetModuleFileNameInfo();
  // Programs here carry no named resources: raises EResNotFound.
  static std::u16string GetResource(const std::u16string& Name, const std::u16string& DType);
  // Every code unit not allowed in XML text becomes a blank (each half of a
  // surrogate pair too: a character beyond the basic plane gives two); with
  // ApplyNotationReplacements & < > " ' become entities.
  static std::u16string PrepareXMLStringW(const std::u16string& Data, bool ApplyNotationReplacements);

  // --- Start parameters and key-value parameters (tools_params.cpp) ---

  // The value of the first command-line argument Prefix + Name + "=" +
  // value (Name with case ignored), converted to ResultType (1: the type of
  // Default); Default when there is none.
  static Variant GetStartParam(const std::u16string& Name, const Variant& Default, const std::string& Prefix,
                               uint16_t ResultType);
  // The value of the first "key=value" entry of a ";"-separated text whose
  // key (ASCII case ignored) is Parameter; Default when none.
  static std::u16string GetConfigStringParameter(const std::u16string& ConfigString, const std::u16string& Parameter,
                                                 const std::u16string& Default);
  // Appends the value of every entry with the key Parameter (every entry
  // for an empty Parameter) to Values; a null Values gets a new list that
  // the caller owns. Always true.
  static bool GetConfigStringParameters(const std::u16string& ConfigString, const std::u16string& Parameter,
                                        TStringList*& Values);
  // Appends "Address  Host" to the hosts file. False for an Address that is
  // no IP literal, a Host with blanks or control line characters, or a file
  // that is missing or cannot be replaced.
  static bool SetHostSettings(const std::u16string& Address, const std::u16string& Host);
  // The address of the first hosts-file line (not empty, not a "#" comment)
  // that contains Host (case ignored); false, Address unchanged, when none.
  // Raises EInOutError when the file cannot be read.
  static bool GetHostSettings(const std::u16string& Host, std::u16string& Address);

  // ---- Database link files (tools_udl.cpp) ----------------------------------
  // A link file is UTF-16LE with byte-order mark: "[oledb]", a comment line
  // and the connection string, each ended by CR LF. It holds the database
  // password in clear, so it is created with mode 0600.

  // Writes (creates or overwrites) the file; true, or raises EFCreateError /
  // EWriteError when it cannot be written.
  static bool CreateUDLFile(const std::u16string& FileName, const std::u16string& ConStr);
  // "Provider=" and the value of Provider in section [oledb] (at most 2047
  // characters); "Provider=" alone for a missing file or key, empty when
  // reading raises.
  static std::u16string GetConnectionstringFromUdlFile(const std::u16string& FileName);
  // There is no data-link dialog here: creates a missing file empty, reads
  // the connection string back unchanged and, with Temp, wipes and deletes
  // the file.
  static std::u16string EditUDLFile(const std::u16string& FileName, bool Temp);
  // EditUDLFile of a temporary link file holding ConnectionString; the file
  // is wiped and deleted on every path.
  static std::u16string EditConnectionString(const std::u16string& ConnectionString);

  // ---- Versions and version resources (tools_versions.cpp) ------------------
  // Texts of a missing version block are "Unknown"; a value the block lacks
  // is empty.

  // ReadFileVersionInfo.
  static bool GetFileInfo(const std::u16string& FileName, TvxFileInfo& FileInfo);
  // The running program's ProductVersion + " (build " + fixed file version
  // + ")", through the 8-bit code page.
  static std::u16string GetProgramVersion();
  static std::u16string GetProgramVersion(const std::u16string& FileName);
  static bool GetProgramVersion(const std::u16string& FileName, uint16_t& Major, uint16_t& Minor,
                                uint16_t& Revision, uint16_t& Build);
  // The fixed file version text of the file, or "Unknown".
  static std::u16string GetFileBuild(const std::u16string& FileName);
  static std::u16string GetProgramCopyrightString();
  static std::u16string GetProgramCopyright();
  static std::u16string GetProgramProductString();
  static std::u16string GetProgramDescription();
  // Dotted versions ("," and "." both separate, blanks ignored) compared
  // part by part as numbers: 0 equal, 1 Ver1 is newer, 2 Ver1 is older; a
  // shorter text with equal parts is older ("1.2" against "1.2.0" gives 2).
  static int32_t CompareVersions(const std::u16string& Ver1, const std::u16string& Ver2);

  // ---- Desktop tools (tools_desktop.cpp) ------------------------------------
  // There is no interactive desktop: screenshots, dialogs, windows, shell
  // links, INF installation, the explorer, the clipboard and the keyboard
  // queue give their failure results as each line says.

  static bool TakeScreenShot(const std::u16string& JpegFileName, bool ActiveWindow, int32_t JpegQuality);  // false
  // PWLen characters from digits and letters (and with HighSec the seven
  // characters "!%#$+?*"), drawn from the system's random source; empty
  // for PWLen <= 0.
  static std::string GeneratePassword(int32_t PWLen, bool HighSec);
  // Appends "[dd.mm.yyyy hh:nn:ss-zzz] " + Data + CR LF in the 8-bit code
  // page to OtherLogFile, or to "qdl.log" beside the program; false when the
  // file cannot be written.
  static bool qdl(const Variant& Data, const std::u16string& OtherLogFile);
  // Converts the text (its conversion errors reach the caller); nothing is
  // shown. True.
  static bool ShowMessage(const Variant& MessageText);
  // False; UserName and Password stay as they are.
  static bool PromptForCredentials(const std::u16string& Caption, const std::u16string& MessageText,
                                   std::u16string& UserName, std::u16string& Password);
  static bool PushApplicationToFront();  // true
  static bool CreateLinkFile(const std::u16string& FileName, const std::u16string& Parameter,
                             const std::u16string& Description, const std::u16string& LinkFile,
                             const std::u16string& IconFile, int32_t IconId);  // false
  static bool InstallINF(const std::u16string& PathName, HWND hParent);  // false
  // Writes the extension's keys under HKEY_CLASSES_ROOT; false on any error.
  static bool RegisterFileType(const std::u16string& ExeFile, const std::u16string& FileType,
                               const std::u16string& Extension, const std::u16string& IconFile, int32_t IconId,
                               bool EnableNewFile);
  static bool ShowFileInExplorer(const std::u16string& FileName);  // false
  // Raises EClipboardException ("cannot open clipboard"): there is no
  // clipboard. The data it would set is build_clipboard_html's.
  static bool CopyHTMLToClipBoard(const std::u16string& PlainStr, const std::u16string& HtmlStr);
  static int32_t ClearKeyboardBuffer();  // 0
  static std::string CreateGuidStr();    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  static TIdType CreateId();             // 32 upper-case hexadecimal digits
};

// ---- Free functions of the tools unit ---------------------------------------

// Processes and services.
bool RunProcessAndWait(const std::u16string& Exe, const std::u16string& Params, uint16_t WindowState,
                       const std::u16string& WorkDirectory);
int32_t LookupServicePort(const std::string& ServiceName);
// "" gives EmptyDefault; "%" signs are dropped; a text that is no (decimal,
// "$" or "0x" hexadecimal) 64-bit integer gives ErrorDefault.
int64_t StrToInt64Percent(const std::string& Text, int32_t ErrorDefault, int32_t EmptyDefault);
std::string PadRight(const std::string& Text, int32_t Length);
bool KillProcessesByName(const std::u16string& ExeFileName);
bool KillProcessByHandle(uint32_t ProcessHandle);
bool CloseWindowByCaption(const std::u16string& WindowCaption);

// System information.
// Trimmed; "/" appended unless empty or already there.
std::string IncludePathDelimiter(const std::string& Path);
std::u16string ReadEnvironmentVariable(const std::u16string& Name);
std::string GetWindowsDirFromEnvironment();
std::string GetShellFolderPath(int32_t ShellFolderId);
std::u16string GetForegroundWindowTitle();
int32_t GetWorkingSetSize();
std::string GetDriveTypeText(const std::string& Drive);
bool ReadThemeActiveFlag();
std::string GetModuleDirectory();
bool IsRemoteDesktopSession();
// One of the twenty yes-words, ASCII case ignored, not trimmed.
bool IsYesText(const std::string& Text);

// Start parameters and key-value parameters.
std::u16string GetKeyValueParameter(const std::u16string& Text, const std::u16string& Key,
                                    const std::u16string& Default);
bool GetKeyValueParameters(const std::u16string& Text, const std::u16string& Key, TStringList*& List);
std::string AppendIfMissing(const std::string& Text, const std::string& Suffix);


// The clipboard cannot be opened.
class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

// ---- Free functions behind TvxTools -------------------------------------------

// The ten texts of the file's version block, trimmed; a missing FileVersion
// comes from the fixed file version. False with every field "Unknown" for a
// file without block; false with the fields untouched for a block without
// translation.
bool ReadFileVersionInfo(const std::u16string& FileName, TvxFileInfo& FileInfo);
// Zeros prepended until the text has `width` characters, at most 61.
std::string PadLeftZeros(const std::string& text, int32_t width);
// The running program's texts in the 8-bit code page ("Unknown" without a
// version block): ProductVersion + " (build " + fixed version + ")",
// LegalCopyright (both copyright functions), ProductName.
std::string GetProductVersionText();
std::string GetModuleCopyrightText();
std::string GetModuleCopyright();
std::string GetModuleProductName();
// The fixed file version text of the file, or "Unknown".
std::u16string GetFileBuildText(const std::u16string& FileName);
// TvxTools::CompareVersions: 0 equal, 1 Ver1 newer, 2 Ver1 older.
int32_t CompareDottedVersions(const std::u16string& Ver1, const std::u16string& Ver2);
// Behind TakeScreenShot and GeneratePassword.
bool SaveScreenShotAsJpeg(const std::u16string& JpegFileName, bool ActiveWindow, int32_t JpegQuality);  // false
std::string MakeRandomPassword(int32_t PWLen, bool HighSec);

std::string CreateGuidText();
TIdType CreateCompactId();
// Copies the file; false when the destination exists or the copy fails.
bool CopyFileNoOverwrite(const std::u16string& source, const std::u16string& destination);
// Up to ten rounds of delete and a 100 ms pause; true when the file is gone.
bool DeleteFileWithRetry(const std::u16string& name);

namespace vx {

// The "HTML Format" clipboard data of `html`: the 81-byte header, the HTML
// in UTF-8 (each UTF-16 code unit on its own), CR LF and a zero byte. From a
// million bytes on, both offsets get more digits so they stay true.
std::string build_clipboard_html(std::u16string_view html);

}  // namespace vx
