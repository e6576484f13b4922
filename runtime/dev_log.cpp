// TvxDevLog (see vx_dev_log.h).
#include <cstdio>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/classes/classes_errors.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_dev_log.h"
#include "runtime/vx_velmo.h"

namespace {

std::u16string local_stamp(const char16_t* format) {
  // nn is the minute and mm the month, so 5 March 2024, 14:07:09.123 under yyyymmddhhnnsszzz gives
  // 20240305140709123. The invariant settings keep the result independent of the machine's locale.
  return FormatDateTime(format, Now(), TFormatSettings::Invariant());
}

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty, since an empty one matches at every
// position.
std::u16string replace_all(std::u16string text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TvxDevLog::TvxDevLog() {
  DevLogTicks = vx::tick_count();
  // Both counters start at the same tick and then part: DevLogTicks moves with each buffered
  // entry, DevTicks with ResetTicker.
  DevTicks = DevLogTicks;
  LogPrefix = TvxFiles::ExtractPureFileName(TvxTools::GetModuleFileName());
  ConsoleTools = std::make_unique<TvxConsoleTools>(false);
  ConsoleTools->AsService = true;
  ConsoleTools->LogToFile = true;
  ConsoleTools->SysLogActive = false;
  ConsoleTools->SNMPActive = false;
  ConsoleTools->LogLevel = 5;
  DevMode = TvxVelmo::IsDevModeActive();
  TargetPath = TvxVelmo::GetDebugPath();
  // Runs in either mode, so the folder is made even when DevMode is off.
  TvxFiles::CreatePath(TargetPath, true);
}

TvxDevLog::~TvxDevLog() {
  try {
    DevLogList.Clear();
    ConsoleTools.reset();
  } catch (...) {
    // Destruction never raises.
  }
}

std::u16string TvxDevLog::thread_part() const { return u"[" + TvxStrings::FillIntNullW(ThreadId, 5) + u"]"; }

// With InstantLog set, an entry goes straight to ConsoleTools together with its type. Otherwise it
// becomes a line in DevLogList without the type, and the oldest lines are dropped once the count
// exceeds MaxLog.
void TvxDevLog::Add(const Variant& Value, TvxLogInfoType LogType) {
  if (!DevMode) return;
  if (InstantLog) {
    const std::u16string stem = TargetPath + LogPrefix + thread_part();
    // The log thread reads LogFile; it changes only when the caller changed
    // the parts before an entry.
    if (ConsoleTools->LogFile != stem) ConsoleTools->LogFile = stem;
    ConsoleTools->Log(LogType, Value.to_string(), u"localhost", 0, vxLOT_System);
    return;
  }
  ++DevLogId;
  const uint32_t now = vx::tick_count();
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 gives 16.
  const uint32_t delta = now - DevLogTicks;
  DevLogTicks = now;
  std::u16string text;
  try {
    // A value that fails to convert still leaves a line, with the quoted error message in its
    // place.
    text = Value.to_string();
  } catch (const std::exception& e) {
    text = u"\"" + vx::utf8_to_utf16(e.what()) + u"\"";
  }
  // Room for the ten digits of the largest uint32_t and the terminator.
  char ms[16];
  std::snprintf(ms, sizeof ms, "%8u", delta);
  DevLogList.Add(u"[" + local_stamp(u"hh:nn:ss-zzz") + u"] [" + vx::utf8_to_utf16(ms) + u"ms] " + text);
  while (DevLogList.Count() > MaxLog && DevLogList.Count() > 0) DevLogList.Delete(0);
}

// Leaves DevLogTicks alone, so the next line's delta still counts from the last buffered entry.
void TvxDevLog::Clear() { DevLogList.Clear(); }

std::u16string TvxDevLog::Text() {
  std::u16string text;
  for (int32_t i = 0; i < DevLogList.Count(); ++i) text += DevLogList.Get(i) + u"\r\n";
  return text;
}

void TvxDevLog::ResetTicker() { DevTicks = vx::tick_count(); }

uint32_t TvxDevLog::GetTicker() { return vx::tick_count() - DevTicks; }

// FileName is used as given apart from its placeholders; TargetPath is not put in front. An empty
// list still writes a file, of zero bytes.
bool TvxDevLog::Save(const std::u16string& FileName, bool ClearLog) {
  std::u16string name = replace_all(FileName, u"%id", TvxStrings::CreateId().text());
  name = replace_all(name, u"%timestamp", local_stamp(u"yyyymmddhhnnsszzz"));
  TvxFiles::CreatePath(TargetPath, true);
  std::string bytes;
  for (int32_t i = 0; i < DevLogList.Count(); ++i) bytes += vx::utf16_to_ansi(DevLogList.Get(i)) + "\r\n";
  vx::ReplaceOptions options;
  options.durability = vx::Durability::none;
  options.mode = 0640;
  if (vx::Status status = vx::replace_file(vx::utf16_to_utf8(name), bytes, options); !status)
    throw EFCreateError("Cannot create file \"" + vx::utf16_to_utf8(name) + "\". " + status.ToString());
  // Reached only after the write succeeded: a failure throws above, and the lines stay for another
  // attempt.
  if (ClearLog) DevLogList.Clear();
  return true;
}

// Returns true as well when there was nothing to write, so true does not prove that a file exists.
bool TvxDevLog::Save(bool ClearLog) {
  if (!DevMode || DevLogList.Count() == 0) return true;
  const std::u16string name = TvxFiles::GetFreeFileName(
      TargetPath + LogPrefix + thread_part() + u"-" + local_stamp(u"yyyymmddhhnnsszzz") + u".txt", 99999999, u"-",
      false, false);
  return Save(name, ClearLog);
}

std::u16string TvxDevLog::GetDumpFileName(const std::u16string& Extension) {
  std::u16string extension = Extension;
  // PDF becomes .PDF here and .pdf in the name below; an empty extension adds nothing.
  if (!extension.empty() && extension.find(u'.') == std::u16string::npos) extension = u"." + extension;
  const std::u16string folder = TvxVelmo::GetDebugPath();
  TvxFiles::CreatePath(folder, true);
  return TvxFiles::GetFreeFileName(folder + vx::lower_copy(LogPrefix) + thread_part() + u"-" +
                                       local_stamp(u"yyyymmddhhnnsszzz") + vx::lower_copy(extension),
                                   99999999, u"-", false, false);
}
