// TvxConsoleTools: the log and console service of a program. One object
// serves one program instance: Log queues a line (level filter, error,
// warning and critical counters, the in-memory lines), its own log thread
// (log_thread.h) writes the queued lines every 100 ms to the daily log file,
// syslog, SNMP and the console; DocLog writes the document audit trail into
// the database; the start parameters, named mutexes and console operations
// and the reader of log files belong here too. The command-line class
// operations need no object (the installation environment reads "Debug",
// "DebugPath" and "instanceid" before any object exists).
// Log, the counters and the queue are safe on any thread (the queue and the
// in-memory lines behind LogLock, the counters atomic); the settings fields
// are set before the first Log call; afterwards LogFile, LogToFile,
// LogLevel, MaxIntLog and ActiveLogFile change only through SetLogSettings
// and the log thread, under LogLock, and are read under it (the Get
// methods). Published to scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/variant/variant.h"
#include "runtime/log_record.h"
#include "runtime/recent_log_lines.h"

class TvxConsoleTools {
 public:
  class TvxLogThread;

  explicit TvxConsoleTools(bool GMTDateTime);
  // Stops the log thread after its last cycle, which writes what is queued.
  ~TvxConsoleTools();
  TvxConsoleTools(const TvxConsoleTools&) = delete;
  TvxConsoleTools& operator=(const TvxConsoleTools&) = delete;

  // --- Log lines, levels and counters ------------------------------------------------

  // "dd.mm.yy hh:nn:ss-zzz", blank, Address filled with blanks to 15, blank,
  // Typ cut to 10 and filled with dots to 10, ": ", Msg with CR LF and LF as
  // blanks. With ShortenIPV6Address an address longer than 15 characters
  // becomes its first 12 and "...".
  static std::u16string CreateLogTextW(const std::u16string& Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                       const std::u16string& Address, bool ShortenIPV6Address);
  static std::u16string CreateLogTextW(TvxLogInfoType Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                       const std::u16string& Address, bool ShortenIPV6Address);
  // The same line, time stamp and address in the ANSI code page, type and
  // message in UTF-8.
  static std::string CreateLogText(const std::u16string& Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                   const std::u16string& Address, bool ShortenIPV6Address);
  static std::string CreateLogText(TvxLogInfoType Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                   const std::u16string& Address, bool ShortenIPV6Address);
  static std::u16string GetLogTypeText(TvxLogInfoType Typ);
  static TvxLogInfoType GetLogTypeFromText(const std::u16string& Typ);

  // Queues one line and returns it; empty when the level filter drops it
  // (the counters count it anyway). A zero TimeStamp means now; Origin has
  // no effect.
  std::u16string Log(const std::u16string& Typ, const std::u16string& Msg, const std::u16string& Address,
                     TDateTime TimeStamp, TvxLogOriginType Origin);
  std::u16string Log(TvxLogInfoType Typ, const std::u16string& Msg, const std::u16string& Address,
                     TDateTime TimeStamp, TvxLogOriginType Origin);
  TvxLogInfoType SelectLogType(bool Selection, TvxLogInfoType LogTypeTrue, TvxLogInfoType LogTypeFalse);
  uint32_t SysErrors();
  uint32_t SysWarnings();
  uint32_t SysCriticals();
  uint32_t SysErrorsToday();
  uint32_t SysWarningsToday();
  uint32_t SysCriticalsToday();
  // Resets the day counters when the local date changed; true when it did.
  bool CheckErrWarnReset();
  // Whole seconds since StartDate, at least 1.
  uint32_t GetServiceUpTime();
  bool ClearIntLog();
  // A copy of the in-memory log lines, oldest first.
  std::vector<std::u16string> IntLogLines();

  // --- Log settings changed while other threads log ----------------------------------

  // The settings reload: LogFile, LogToFile, LogLevel and MaxIntLog,
  // written under LogLock, where Log and the log thread read them.
  void SetLogSettings(const std::u16string& NewLogFile, bool NewLogToFile, int32_t NewLogLevel, int32_t NewMaxIntLog);
  // ActiveLogFile and LogLevel, read under LogLock.
  std::u16string GetActiveLogFile();
  int32_t GetLogLevel();
  // Call-backs for other components: Log(Typ, Msg, "localhost", 0, system)
  // with Typ through the ANSI code page, and Log("status", CurNode, ...).
  void WStringLogCallbackProc(const std::u16string& Typ, const std::u16string& Msg);
  void WStringStatusCallbackProc(const std::u16string& CurNode);
  // Whether Level lets lines of LogType through (1 errors and criticals,
  // 2 warnings and notes, 4 debug, blob, meta, subject and unknown, 5 trace,
  // 3 every other type).
  bool IsLogTypeEnabled(int32_t Level, TvxLogInfoType LogType);
  // UTC with UseGMTDateTime, else local time.
  TDateTime CurrentTime();
  TvxLogRecord CreateLogRecord(TvxLogInfoType LogInfoType, const std::u16string& LogType, const std::u16string& Text,
                               TDateTime TimeStamp, const std::u16string& Address, const std::u16string& DocId,
                               const std::u16string& StackId, const std::u16string& User,
                               const std::u16string& Application, const TvxMetaData& MetaData);

  // --- Log files (the log thread) ----------------------------------------------------

  // Records waiting for the log thread.
  int32_t LogQueueCount();
  // Appends the queued records to List in queue order and empties the queue.
  void FetchLogQueue(std::vector<TvxLogRecord>& List);
  // LogFile-yyyymmdd.txt, or LogFile-yyyymmdd-n.txt for LogFileNumber n > 0.
  std::u16string GetLogFileName();
  // Today's highest running number before the first missing file; 0 when the
  // unnumbered or the first numbered file is missing.
  int32_t GetLastLogFileNumber();

  // --- Document audit log ------------------------------------------------------------

  // Filters by DocLogLevel, then writes with the type's text; true without
  // writing for a filtered type.
  bool DocLog(TvxLogInfoType LogType, const std::u16string& Msg, const TIdType& DocId, const TIdType& StackId,
              const std::u16string& Address, const std::u16string& User, const std::u16string& Application,
              const TvxMetaData& MetaData);
  // Writes a vx_log row (true once it is written) and, with
  // WriteDocMetaDatabase, the document's vx_meta rows as LogType asks.
  // False on any database failure; nothing is logged.
  bool DocLog(const std::u16string& LogTypeStr, const std::u16string& Msg, const TIdType& DocId,
              const TIdType& StackId, const std::u16string& Address, const std::u16string& User,
              const std::u16string& Application, const TvxMetaData& MetaData, TvxLogInfoType LogType);
  // Reads the four audit settings from the configuration store while they
  // can still matter.
  void LoadDocLogSettings();

  // --- Start parameters, named mutexes, console --------------------------------------

  // The value of the first argument ParamPrefix + Name + separator + value
  // (name without case) converted to Default's type, else the key Name of
  // section "Parameters" of DefaultStartParamIni, else Default. Errors go
  // to Message.
  Variant GetStartParameter(const std::u16string& Name, const Variant& Default, const std::string& ParamPrefix,
                            const std::string& ParamValueSeparator);
  // GetStartParams with every exception swallowed; true.
  bool GetStartParameters(const std::u16string& Name, TStringList*& Values, const std::string& Prefix);
  // ServerName (with " (instance id n)" for n > 0) as the terminal title.
  bool SetConsoleTitle();
  // Writes the console settings under HKEY_CURRENT_USER "Console\<path>".
  bool RegisterConsoleSettings();
  // Named mutexes on lock files (platform/process/named_mutex.h).
  bool RegisterMutex(const std::u16string& MutexName);
  bool IsMutexActive(const std::u16string& MutexName);
  bool WaitForMutex(const std::u16string& MutexName, int32_t Wait);
  bool CloseMutex(const std::u16string& MutexName);
  // A key waiting on standard input (consumed); false when none.
  static bool KeyPressed();
  // Sleeps 500 ms and tests for a key until one was pressed or more than
  // WaitSeconds seconds passed (without limit below 1). True.
  static bool WaitForKeypressed(int32_t WaitSeconds);
  static bool ClsConsole();

  // --- Log file parsing --------------------------------------------------------------

  // Both line layouts (the current one and "dd.mm.yyyy hh:nn:ss-zzz <addr>
  // type...: text"); only TimeStamp, Address, LogInfoType, LogType and Text
  // are set. Raises EConvertError for a time part that is no valid time.
  static TvxLogRecord ParseLogLineW(const std::u16string& Line);
  // The same for a file line: the text part in UTF-8, the rest ANSI.
  static TvxLogRecord ParseLogLine(const std::string& Line);
  // Adds the texts of the lines whose type passes LogLevel (its own table),
  // at most MaxRecords when that is above 0; false when the file is missing.
  static bool ParseLogFile(const std::u16string& LogFile, TStringList& LogList, int32_t MaxRecords,
                           int32_t LogLevel);

  // --- Command line ------------------------------------------------------------------

  // Argument Index: 0 the program's module file name, 1 the first
  // parameter; double quotes inside an argument switch quoting and are
  // dropped. An index beyond the last argument gives "".
  static std::u16string ParamStrW(int32_t Index);
  // The arguments, program first, joined with one blank each and trimmed.
  static std::u16string GetOwnCommandLine();
  // The value of the first argument Prefix + Name + "=" + value (name
  // without regard to case) as text, else Default.
  static Variant GetStartParam(const std::u16string& Name, const Variant& Default, const std::string& Prefix);
  // The same, converted to ResultType (1: the type of Default).
  static Variant GetStartParamEx(const std::u16string& Name, const Variant& Default, const std::string& Prefix,
                                 uint16_t ResultType);
  // Values gets (created when null, then emptied) every matching value in
  // command-line order; the caller owns a list created here. True.
  static bool GetStartParams(const std::u16string& Name, TStringList*& Values, const std::string& Prefix);
  // Exactly one argument and it is "/?", "-?" or "--?".
  static bool GetHelpStartParamState();
  // '"' + Prefix + value + '"' for each value, separated by one blank.
  static std::u16string BuildParamString(const std::vector<std::u16string>& Params, const std::string& Prefix);

  // --- Fields ------------------------------------------------------------------------

  std::u16string Version = u"4.4.0";
  std::atomic<uint32_t> isysErrors {0}, isysWarnings {0}, isysCriticals {0};
  std::atomic<uint32_t> isysErrorsToday {0}, isysWarningsToday {0}, isysCriticalsToday {0};
  std::u16string Message;
  int32_t LogLevel = 4;
  std::atomic<uint64_t> LogCount {0};
  std::atomic<uint64_t> DocLogCount {0};
  std::u16string LogFile;
  bool LogToFile = true;
  // Written by the log thread in its cycles.
  std::u16string ActiveLogFile;
  int32_t LogFileNumber = 0;
  TDate LogFileDate = 0;
  vx::RecentLogLines IntLog;       // behind LogLock
  vx::RecentLogLines IntErrorLog;  // behind LogLock
  int32_t MaxIntLog = 500;
  bool AsService = false;
  int32_t InstanceId = 0;
  std::string InstanceToken;
  std::u16string ServerName;
  std::u16string ServerTechName;
  std::u16string MutexName;
  TDateTime StartDate = 0;
  std::atomic<TDate> CheckDate {0};
  std::u16string DefaultStartParamIni;
  bool WriteDocLogDatabase = true;
  bool WriteDocMetaDatabase = false;
  TStringList DocLogMetaFields;
  int32_t DocLogRetention = 30;
  int32_t DocLogLevel = 4;
  bool SysLogActive = false;
  std::u16string SysLogServer = u"localhost";
  int32_t SysLogPort = 514;
  int32_t SysLogFacility = 16;  // local use 0
  int32_t SysLogLevel = 2;
  uint32_t SysLogTimeOut = 2000;
  bool SNMPActive = false;
  std::u16string SNMPServer;
  int32_t SNMPPort = 0;
  std::unique_ptr<TvxLogThread> LogThread;

 private:
  // Guards LogQueue, IntLog, IntErrorLog and Message, and the log settings
  // that change at run time (see SetLogSettings).
  std::mutex LogLock;
  std::vector<TvxLogRecord> LogQueue;
  std::atomic<int32_t> log_queue_count_ {0};
  std::u16string ConnectionString;
  bool UseGMTDateTime = false;
  // Keeps concurrent DocLog calls off each other's settings and column list.
  std::mutex doc_log_lock_;

  // CheckErrWarnReset with today's date already read.
  bool check_err_warn_reset(TDate today);
};
