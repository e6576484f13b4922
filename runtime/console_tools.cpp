// TvxConsoleTools: construction, log lines, the level filter, the counters
// and Log (see vx_console_tools.h).
#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/log_thread.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

// Width of the address column in UTF-16 units. Shorter addresses are padded with blanks; longer
// ones are cut to 12 units and "..." only on request, and otherwise push the rest of the line to
// the right.
constexpr size_t kAddressWidth = 15;
// Width of the type column: longer types are cut, shorter ones filled with dots, so "error"
// becomes "error.....".
constexpr size_t kTypeWidth = 10;

// Writes the last two decimal digits with a leading zero: 7 gives "07", 123 gives "23".
void put2(std::u16string& out, unsigned value) {
  out += static_cast<char16_t>(u'0' + value / 10 % 10);
  out += static_cast<char16_t>(u'0' + value % 10);
}

// "dd.mm.yy hh:nn:ss-zzz", built by hand: every log line needs one. The
// date part is kept per thread for the day last written (most lines of a
// thread fall on one day), the time part taken from the milliseconds of the
// day, as DecodeDateTime decodes them.
void append_log_time_stamp(std::u16string& out, TDateTime stamp) {
  // 0 stands for "nothing kept yet". It cannot be mistaken for a real day, because day numbers up
  // to 0 are handled before the comparison.
  thread_local int32_t kept_day = 0;
  thread_local char16_t kept_date[9] = u"00.00.00";
  const TTimeStamp when = DateTimeToTimeStamp(stamp);
  // A stamp without a usable date gets zeros and leaves the kept day alone.
  if (when.Date <= 0) {
    out += u"00.00.00";
  } else {
    if (when.Date != kept_day) {
      uint16_t year, month, day;
      DecodeDate(stamp, year, month, day);
      std::u16string date;
      put2(date, day);
      date += u'.';
      put2(date, month);
      date += u'.';
      put2(date, year % 100);
      std::copy(date.begin(), date.end(), kept_date);
      // Stored only after the text is in place, so an exception while building it cannot leave the
      // new day with the old date.
      kept_day = when.Date;
    }
    out.append(kept_date, 8);
  }
  const auto msecs = static_cast<unsigned>(when.Time);
  // Example: 3723004 ms give 1 hour, 62 % 60 = 2 minutes and 3723 % 60 = 3 seconds; the remaining
  // 4 ms make the text " 01:02:03-004".
  const unsigned fields[] = {msecs / 3600000, msecs / 60000 % 60, msecs / 1000 % 60};
  // The separators are already in the template and only digits are overwritten: the pairs start at
  // 1, 4 and 7, the milliseconds at 10. The array has room for the closing zero, which is not
  // appended.
  char16_t clock_text[14] = u" 00:00:00-000";
  for (int i = 0; i < 3; ++i) {
    clock_text[1 + 3 * i] = static_cast<char16_t>(u'0' + fields[i] / 10 % 10);
    clock_text[2 + 3 * i] = static_cast<char16_t>(u'0' + fields[i] % 10);
  }
  clock_text[10] = static_cast<char16_t>(u'0' + msecs % 1000 / 100);
  clock_text[11] = static_cast<char16_t>(u'0' + msecs % 100 / 10);
  clock_text[12] = static_cast<char16_t>(u'0' + msecs % 10);
  out.append(clock_text, 13);
}

std::u16string log_time_stamp(TDateTime stamp) {
  std::u16string out;
  // 8 units of date and 13 of time, the latter with its leading blank.
  out.reserve(21);
  append_log_time_stamp(out, stamp);
  return out;
}

// The address as CreateLogText shows it, not yet padded. With shorten set, an address of 20 units
// becomes its first 12 and three dots, which fills the column exactly; one of 15 stays whole.
std::u16string fitted_address(const std::u16string& address, bool shorten) {
  if (!shorten || address.size() <= kAddressWidth) return address;
  // Reserved first: g++ 12 at -O2 warns falsely on a copy into the small buffer.
  std::u16string out;
  out.reserve(kAddressWidth);
  out.append(address.data(), kAddressWidth - 3);
  out.append(3, u'.');
  return out;
}

// Msg with every CR LF pair and then every LF as one blank; a lone CR stays.
// Appended to `out`.
void append_one_line(std::u16string& out, const std::u16string& msg) {
  // Most messages hold no line break: a test of every unit without an early
  // exit, which the compiler vectorises, then one copy.
  bool breaks = false;
  for (char16_t c : msg) breaks |= (c == u'\r') | (c == u'\n');
  if (!breaks) {
    out += msg;
    return;
  }
  // "a", CR LF, "b", LF, "c" becomes "a b c". The bound check keeps a CR at the very end from
  // reading past the text.
  for (size_t i = 0; i < msg.size(); ++i) {
    if (msg[i] == u'\r' && i + 1 < msg.size() && msg[i + 1] == u'\n') {
      out += u' ';
      ++i;
    } else {
      out += msg[i] == u'\n' ? u' ' : msg[i];
    }
  }
}

std::u16string one_line(const std::u16string& msg) {
  std::u16string out;
  // The result is never longer than msg, so this one allocation is enough.
  out.reserve(msg.size());
  append_one_line(out, msg);
  return out;
}

// Searches in upper case, so letter case does not matter, for the English, German and Italian
// wording. Log uses it to raise an error to critical.
bool contains_access_violation(const std::u16string& msg) {
  const std::u16string upper = vx::upper_copy(msg);
  return upper.find(u"ACCESS VIOLATION") != std::u16string::npos ||
         upper.find(u"ZUGRIFFSVERLETZUNG") != std::u16string::npos ||
         upper.find(u"VIOLAZIONE DI ACCESSO") != std::u16string::npos;
}

}  // namespace

// The order matters. UseGMTDateTime must be set before CurrentTime is called; LogFile must be set
// before GetLastLogFileNumber searches for files by that name; and the number must be known before
// GetLogFileName uses it. The log thread receives this object, so it starts last, when the fields
// are filled.
TvxConsoleTools::TvxConsoleTools(bool GMTDateTime) : UseGMTDateTime(GMTDateTime) {
  StartDate = CurrentTime();
  CheckDate = Date();
  const std::u16string program = TvxFiles::ExtractPureFileName(TvxTools::GetModuleFileName());
  // Only the stem of the name; date, number and ".txt" are added by numbered_log_file.
  LogFile = TvxVelmo::GetLogPath() + program;
  MutexName = program;
  LogFileNumber = GetLastLogFileNumber();
  ActiveLogFile = GetLogFileName();
  LogFileDate = Date();
  ServerName = TvxVelmo::GetProgramName();
  ServerTechName = TvxVelmo::GetProgramTechName();
  ConnectionString = TvxVelmo::GetConnectionString(false);
  LogThread = std::make_unique<TvxLogThread>(*this);
  LogThread->Start();
}

TvxConsoleTools::~TvxConsoleTools() {
  // The last cycle writes what is still queued; the thread uses the fields
  // below, so it goes first.
  LogThread.reset();
}

// Lays out one line as time stamp, address column, type column, ": " and the message without line
// breaks. For "localhost" and "error" the address is followed by 6 filling blanks and the type by
// 5 dots. CreateLogText builds the same columns as bytes, so a change of layout belongs in both.
std::u16string TvxConsoleTools::CreateLogTextW(const std::u16string& Typ, const std::u16string& Msg,
                                               TDateTime TimeStamp, const std::u16string& Address,
                                               bool ShortenIPV6Address) {
  // Built in one buffer: every log line comes this way.
  const bool cut = ShortenIPV6Address && Address.size() > kAddressWidth;
  // A view into the caller's string, which outlives this call, so cutting costs no copy.
  const std::u16string_view address = std::u16string_view(Address).substr(0, cut ? kAddressWidth - 3 : Address.size());
  const std::u16string_view type = std::u16string_view(Typ).substr(0, kTypeWidth);
  std::u16string line;
  // An upper bound for the whole line: stamp, blank, address, blank, type, ": " and message.
  // Appending therefore never has to reallocate.
  line.reserve(21 + 1 + std::max(Address.size(), kAddressWidth) + 1 + kTypeWidth + 2 + Msg.size());
  append_log_time_stamp(line, TimeStamp);
  line += u' ';
  line += address;
  if (cut) line.append(3, u'.');
  const size_t address_width = address.size() + (cut ? 3 : 0);
  if (address_width < kAddressWidth) line.append(kAddressWidth - address_width, u' ');
  line += u' ';
  line += type;
  if (type.size() < kTypeWidth) line.append(kTypeWidth - type.size(), u'.');
  line += u": ";
  append_one_line(line, Msg);
  return line;
}

std::u16string TvxConsoleTools::CreateLogTextW(TvxLogInfoType Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                               const std::u16string& Address, bool ShortenIPV6Address) {
  return CreateLogTextW(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

// The byte form of the line: time stamp and address are converted to ANSI, type and message to
// UTF-8. Column widths are counted in UTF-16 units before the conversion, so a type with non-ASCII
// letters may take more bytes than the column is wide.
std::string TvxConsoleTools::CreateLogText(const std::u16string& Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                           const std::u16string& Address, bool ShortenIPV6Address) {
  const std::u16string address = fitted_address(Address, ShortenIPV6Address);
  std::string line = vx::utf16_to_ansi(log_time_stamp(TimeStamp)) + " " + vx::utf16_to_ansi(address);
  if (address.size() < kAddressWidth) line.append(kAddressWidth - address.size(), ' ');
  const std::u16string type = Typ.substr(0, kTypeWidth);
  line += ' ';
  line += vx::utf16_to_utf8(type);
  if (type.size() < kTypeWidth) line.append(kTypeWidth - type.size(), '.');
  line += ": ";
  line += vx::utf16_to_utf8(one_line(Msg));
  return line;
}

std::string TvxConsoleTools::CreateLogText(TvxLogInfoType Typ, const std::u16string& Msg, TDateTime TimeStamp,
                                           const std::u16string& Address, bool ShortenIPV6Address) {
  return CreateLogText(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

std::u16string TvxConsoleTools::GetLogTypeText(TvxLogInfoType Typ) { return TvxTypes::GetLogTypeText(Typ); }

TvxLogInfoType TvxConsoleTools::GetLogTypeFromText(const std::u16string& Typ) {
  return TvxTypes::GetLogTypeFromText(Typ);
}

// Counts the entry, settles its type, applies the level filter, and then hands a record to the log
// thread's queue and the line to the lists in memory. An entry below the level is still counted
// but gives an empty string. A TimeStamp of 0 means now. The lock is taken twice for short steps,
// and the text is built between them, so threads that log do not wait for each other's formatting.
std::u16string TvxConsoleTools::Log(const std::u16string& Typ, const std::u16string& Msg,
                                    const std::u16string& Address, TDateTime TimeStamp, TvxLogOriginType) {
  LogCount.fetch_add(1, std::memory_order_relaxed);
  // The lower-case text is used both to find the type and as the type column of the line.
  std::u16string type_text = vx::lower_copy(Typ);
  TvxLogInfoType type = GetLogTypeFromText(type_text);
  const TDateTime now = CurrentTime();
  const TDateTime stamp = TimeStamp == 0 ? now : TimeStamp;
  // Today's date from the time just read (unless that was GMT), looked at
  // only when the time is outside the day of the counters.
  const TDate counted_day = CheckDate.load(std::memory_order_relaxed);
  // Must run before the counters below are raised; otherwise the first error of a new day would be
  // counted and then wiped by the reset.
  if (UseGMTDateTime || !(now >= counted_day && now < counted_day + 1.0))
    check_err_warn_reset(UseGMTDateTime ? Date() : DateOf(now));
  // Done before counting and filtering, so such a message counts as critical and not as an error,
  // and both line and record show "critical".
  if (type == vxLog_Error && contains_access_violation(Msg)) {
    type = vxLog_Critical;
    type_text = u"critical";
  }
  if (type == vxLog_Error) {
    ++isysErrors;
    ++isysErrorsToday;
  } else if (type == vxLog_Warning) {
    ++isysWarnings;
    ++isysWarningsToday;
  } else if (type == vxLog_Critical) {
    ++isysCriticals;
    ++isysCriticalsToday;
  }
  {
    std::lock_guard<std::mutex> guard(LogLock);
    // LogLevel and Message are shared with other threads, hence the lock even for this short look.
    if (!IsLogTypeEnabled(LogLevel, type)) {
      Message.clear();
      return u"";
    }
  }
  // Passes false, so a long address is kept in full here.
  std::u16string line = CreateLogTextW(type_text, Msg, stamp, Address, false);
  TvxLogRecord record = CreateLogRecord(type, type_text, Msg, stamp, Address, u"", u"", u"SYSTEM", u"", {});
  const bool error_line = type == vxLog_Error || type == vxLog_Critical;
  // The copies for the lists are made before the lock is taken; inside it they are only moved.
  // `line` itself stays intact as the result.
  std::u16string kept = line, kept_error = error_line ? line : std::u16string();
  bool wake_writer = false;
  {
    std::lock_guard<std::mutex> guard(LogLock);
    Message.clear();
    LogQueue.push_back(std::move(record));
    // Kept in step with the queue under the lock, so that LogQueueCount can read it without one.
    log_queue_count_.store(static_cast<int32_t>(LogQueue.size()), std::memory_order_relaxed);
    // Tests for equality, not for "at least", so the thread is woken once as the queue fills and
    // not again for each further record. After FetchLogQueue has emptied the queue, the mark can
    // be reached anew.
    wake_writer = LogQueue.size() == TvxLogThread::kWakeEarlyRecords;
    IntLog.Add(std::move(kept), MaxIntLog);
    if (error_line) IntErrorLog.Add(std::move(kept_error), MaxIntLog);
  }
  // Called after the lock is released, so the woken thread does not run straight into it.
  // LogThread is null before the constructor has created it.
  if (wake_writer && LogThread) LogThread->WakeEarly();
  return line;
}

std::u16string TvxConsoleTools::Log(TvxLogInfoType Typ, const std::u16string& Msg, const std::u16string& Address,
                                    TDateTime TimeStamp, TvxLogOriginType Origin) {
  return Log(GetLogTypeText(Typ), Msg, Address, TimeStamp, Origin);
}

TvxLogInfoType TvxConsoleTools::SelectLogType(bool Selection, TvxLogInfoType LogTypeTrue,
                                              TvxLogInfoType LogTypeFalse) {
  return Selection ? LogTypeTrue : LogTypeFalse;
}

uint32_t TvxConsoleTools::SysErrors() {
  CheckErrWarnReset();
  return isysErrors;
}
uint32_t TvxConsoleTools::SysWarnings() {
  CheckErrWarnReset();
  return isysWarnings;
}
uint32_t TvxConsoleTools::SysCriticals() {
  CheckErrWarnReset();
  return isysCriticals;
}
// The day is checked first, so the figure falls to 0 on a new day even if nothing has been logged
// since midnight.
uint32_t TvxConsoleTools::SysErrorsToday() {
  CheckErrWarnReset();
  return isysErrorsToday;
}
uint32_t TvxConsoleTools::SysWarningsToday() {
  CheckErrWarnReset();
  return isysWarningsToday;
}
uint32_t TvxConsoleTools::SysCriticalsToday() {
  CheckErrWarnReset();
  return isysCriticalsToday;
}

bool TvxConsoleTools::CheckErrWarnReset() { return check_err_warn_reset(Date()); }

// Several threads may notice the new day at once. The compare-exchange lets one of them replace
// the old date; that one zeroes the day's counters and returns true, the others return false. The
// totals since the start are not touched.
bool TvxConsoleTools::check_err_warn_reset(TDate today) {
  TDate seen = CheckDate.load();
  if (seen == today || !CheckDate.compare_exchange_strong(seen, today)) return false;
  isysErrorsToday = 0;
  isysWarningsToday = 0;
  isysCriticalsToday = 0;
  return true;
}

uint32_t TvxConsoleTools::GetServiceUpTime() {
  const int64_t secs = SecondsBetween(CurrentTime(), StartDate);
  // At least 1, even within the first second after the start.
  return secs < 1 ? 1u : static_cast<uint32_t>(secs);
}

// Empties only the lists in memory; records still in LogQueue are kept for the log thread.
bool TvxConsoleTools::ClearIntLog() {
  try {
    std::lock_guard<std::mutex> guard(LogLock);
    IntLog.Clear();
    IntErrorLog.Clear();
    return true;
  } catch (...) {
    return false;
  }
}

// Returns a copy made under the lock, so the caller can go through it while other threads keep
// logging.
std::vector<std::u16string> TvxConsoleTools::IntLogLines() {
  std::lock_guard<std::mutex> guard(LogLock);
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<size_t>(IntLog.Count()));
  for (int32_t i = 0; i < IntLog.Count(); ++i) lines.push_back(IntLog[i]);
  return lines;
}

// All four change under one lock, so a reader that holds it never sees a mix of old and new. A new
// MaxIntLog reaches the lists with the next line added, and ActiveLogFile is not recomputed here.
void TvxConsoleTools::SetLogSettings(const std::u16string& NewLogFile, bool NewLogToFile, int32_t NewLogLevel,
                                     int32_t NewMaxIntLog) {
  std::lock_guard<std::mutex> guard(LogLock);
  LogFile = NewLogFile;
  LogToFile = NewLogToFile;
  LogLevel = NewLogLevel;
  MaxIntLog = NewMaxIntLog;
}

std::u16string TvxConsoleTools::GetActiveLogFile() {
  std::lock_guard<std::mutex> guard(LogLock);
  return ActiveLogFile;
}

int32_t TvxConsoleTools::GetLogLevel() {
  std::lock_guard<std::mutex> guard(LogLock);
  return LogLevel;
}

void TvxConsoleTools::WStringLogCallbackProc(const std::u16string& Typ, const std::u16string& Msg) {
  // Typ makes a round trip through ANSI, which limits it to characters that encoding can hold.
  Log(vx::ansi_to_utf16(vx::utf16_to_ansi(Typ)), Msg, u"localhost", 0, vxLOT_System);
}

void TvxConsoleTools::WStringStatusCallbackProc(const std::u16string& CurNode) {
  Log(u"status", CurNode, u"localhost", 0, vxLOT_System);
}

// Each level includes those below it: 1 lets through errors and criticals, 2 adds warnings and
// notes, 4 debug and its like, 5 traces. At level 2 a warning passes (2 >= 2) while a debug entry,
// which needs 4, does not. Level 0 lets nothing through.
bool TvxConsoleTools::IsLogTypeEnabled(int32_t Level, TvxLogInfoType LogType) {
  // Types the switch does not name need level 3.
  int32_t required = 3;
  switch (LogType) {
    case vxLog_Error:
    case vxLog_Critical: required = 1; break;
    case vxLog_Warning:
    case vxLog_Note: required = 2; break;
    case vxLog_Debug:
    case vxLog_Blob:
    case vxLog_Meta:
    case vxLog_Subject:
    case vxLog_Unknown: required = 4; break;
    case vxLog_Trace: required = 5; break;
    default: break;
  }
  return Level >= 5 || Level >= required;
}

// The one source of time for stamps, up-time and log file names, so that they agree on local time
// or GMT.
TDateTime TvxConsoleTools::CurrentTime() { return UseGMTDateTime ? TvxDateTime::GMTNow() : Now(); }

TvxLogRecord TvxConsoleTools::CreateLogRecord(TvxLogInfoType LogInfoType, const std::u16string& LogType,
                                              const std::u16string& Text, TDateTime TimeStamp,
                                              const std::u16string& Address, const std::u16string& DocId,
                                              const std::u16string& StackId, const std::u16string& User,
                                              const std::u16string& Application, const TvxMetaData& MetaData) {
  return TvxLogRecord {TimeStamp == 0 ? CurrentTime() : TimeStamp,
                       Address,
                       LogInfoType,
                       LogType,
                       Text,
                       DocId,
                       StackId,
                       User,
                       Application,
                       MetaData};
}

// Takes no lock; the number may be out of date by the time the caller uses it.
int32_t TvxConsoleTools::LogQueueCount() { return log_queue_count_.load(std::memory_order_relaxed); }

// Moves all queued records to List in the order they were logged. An empty List is simply swapped,
// which keeps the lock short however long the queue is; otherwise the records are appended behind
// those already there.
void TvxConsoleTools::FetchLogQueue(std::vector<TvxLogRecord>& List) {
  std::lock_guard<std::mutex> guard(LogLock);
  if (List.empty()) {
    List.swap(LogQueue);
  } else {
    for (TvxLogRecord& record : LogQueue) List.push_back(std::move(record));
    // The records have been moved from, so they must not stay in the queue.
    LogQueue.clear();
  }
  log_queue_count_.store(0, std::memory_order_relaxed);
}

namespace {

// Number 0 means no suffix: the stem "srv" gives "srv-yyyymmdd.txt", and with number 2
// "srv-yyyymmdd-2.txt".
std::u16string numbered_log_file(const std::u16string& stem, TDateTime now, int32_t number) {
  std::u16string name = stem + u"-" + FormatDateTime(u"yyyymmdd", now);
  if (number > 0) name += u"-" + vx::utf8_to_utf16(std::to_string(number));
  return name + u".txt";
}

}  // namespace

std::u16string TvxConsoleTools::GetLogFileName() {
  std::u16string stem;
  {
    std::lock_guard<std::mutex> guard(LogLock);
    // Copied under the lock because SetLogSettings may replace LogFile at any time.
    stem = LogFile;
  }
  return numbered_log_file(stem, CurrentTime(), LogFileNumber);
}

// Finds the highest number in use today by counting up from 0 until a file is missing, so a
// restart goes on with the last file of the day. A gap in the numbers ends the search.
int32_t TvxConsoleTools::GetLastLogFileNumber() {
  // Read once, so every name tried carries the same date even if midnight passes during the loop.
  const TDateTime now = CurrentTime();
  std::u16string stem;
  {
    std::lock_guard<std::mutex> guard(LogLock);
    stem = LogFile;
  }
  int32_t number = 0;
  while (TvxFiles::FileExists(numbered_log_file(stem, now, number))) ++number;
  // `number` is the first free one. With the plain file, -1 and -2 present it is 3, so the result
  // is 2; with no file or just the plain one the result is 0.
  return number <= 1 ? 0 : number - 1;
}
