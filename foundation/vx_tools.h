// TvxTools: the system's grab-bag of class-method helpers published to
// scripts (processes and services, system information, start parameters,
// database link files, versions, desktop tools), declared here in groups,
// one source file per group, together with the free functions behind them.
// Stateless; safe on any thread unless a group says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

// A window handle of the original platform; no window exists here.
using HWND = uintptr_t;

class TvxTools {
 public:
  TvxTools() = delete;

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
