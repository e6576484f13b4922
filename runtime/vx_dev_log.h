// TvxDevLog: the developer trace log. It takes entries only in developer
// mode (TvxVelmo::IsDevModeActive at creation): instant entries become log
// lines of a daily file of their own in the debug folder, written through a
// private TvxConsoleTools and its log thread; buffered entries are kept in
// memory with their time and the milliseconds since the previous one and
// saved on request. Its ticker times steps (the clock seam's tick count).
// One thread at a time; set InstantLog, ThreadId, TargetPath and LogPrefix
// before the first Add.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/enumerations.h"
#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"

class TvxConsoleTools;

class TvxDevLog {
 public:
  TvxDevLog();
  ~TvxDevLog();
  TvxDevLog(const TvxDevLog&) = delete;
  TvxDevLog& operator=(const TvxDevLog&) = delete;

  // Takes one entry in developer mode; nothing otherwise. In instant mode a
  // value that is no text raises; in buffered mode its error message is
  // taken in double quotes.
  void Add(const Variant& Value, TvxLogInfoType LogType);
  void Clear();
  // The buffered lines, each followed by CR LF.
  std::u16string Text();
  void ResetTicker();
  // Milliseconds since ResetTicker (modulo 2^32).
  uint32_t GetTicker();
  // Writes the buffered lines (ANSI, CR LF) to FileName with "%id" and then
  // "%timestamp" replaced, replacing a present file. True; file errors raise.
  bool Save(const std::u16string& FileName, bool ClearLog);
  // In developer mode with lines buffered: saves them to a free name
  // TargetPath + LogPrefix + "[nnnnn]-yyyymmddhhnnsszzz.txt". True.
  bool Save(bool ClearLog);
  // A free name in the debug folder for a dump: lower-case prefix, the
  // thread part, the time and Extension (a "." put in front when missing).
  std::u16string GetDumpFileName(const std::u16string& Extension);

  int64_t MaxLog = 100000;
  std::u16string TargetPath;
  std::u16string LogPrefix;
  int32_t ThreadId = 0;
  bool InstantLog = true;
  bool DevMode = false;

 private:
  std::u16string thread_part() const;

  uint32_t DevLogTicks = 0;
  TStringList DevLogList;
  uint32_t DevLogId = 0;
  uint32_t DevTicks = 0;
  std::unique_ptr<TvxConsoleTools> ConsoleTools;
};
