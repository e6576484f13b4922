// TvxConsoleTools::TvxLogThread (see log_thread.h).
#include "runtime/log_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/console/terminal.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/net/snmp_trap.h"
#include "platform/rtl/unique_fd.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/case_fold.h"
#include "platform/text/control_chars.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring.h"

namespace vx {

int32_t syslog_severity(TvxLogInfoType type) {
  switch (type) {
    case vxLog_Critical: return 2;
    case vxLog_Error: return 3;
    case vxLog_Warning: return 4;
    case vxLog_Note: return 5;
    case vxLog_Debug: return 7;
    // Info and success land here, as do trace and unknown types; write_record never sends trace
    // lines to syslog, though.
    default: return 6;
  }
}

uint16_t console_attribute(TvxLogInfoType type) {
  switch (type) {
    case vxLog_Info: return 3;
    case vxLog_Error: return 12;
    case vxLog_Warning: return 14;
    case vxLog_Success: return 10;
    case vxLog_Debug: return 7;
    case vxLog_Trace: return 8;
    case vxLog_Critical: return 4;
    default: return 15;
  }
}

}  // namespace vx

namespace {

constexpr int64_t kMaxLogFileSize = 104857600;  // 100 MiB
constexpr size_t kMaxConsoleLine = 149;
// Lines are gathered up to this size before a write, which saves system calls and bounds the
// memory a long queue takes.
constexpr size_t kFileBufferFlush = 64 * 1024;

// Goes straight to standard output, not through the log queue, which this writer itself has to
// empty.
void report(const std::string& line) { vx::write_stdout_line(line); }

// Keeps the trailing slash: "logs/a.log" gives "logs/". A bare file name gives an empty text, for
// which the callers create no folder.
std::string folder_of(const std::u16string& path) {
  const std::string utf8 = vx::utf16_to_utf8(path);
  const size_t slash = utf8.rfind('/');
  return slash == std::string::npos ? std::string() : utf8.substr(0, slash + 1);
}

// Opens the day's file for appending as the log pipeline does: an open
// that fails creates the folder, then reports an existing file it cannot
// append to, or creates the missing one.
vx::UniqueFd open_log_file(const std::u16string& name) {
  const std::string path = vx::utf16_to_utf8(name);
  // The first try must not create the file, so that a missing file or folder is told apart below
  // from one that exists but refuses appending.
  vx::UniqueFd fd = vx::open_for_append(path, false, 0);
  if (fd.valid()) return fd;
  const std::string folder = folder_of(name);
  if (!folder.empty()) TvxFiles::CreatePath(vx::utf8_to_utf16(folder), true);
  if (::access(path.c_str(), F_OK) == 0) {
    report("could not append file for write operation (" + std::to_string(errno) + ")");
    return fd;
  }
  fd = vx::open_for_append(path, true, 0640);
  if (!fd.valid()) report("rewrite file exception (" + std::to_string(errno) + ")");
  return fd;
}

// The buffer is emptied even when the write fails: those lines are lost to the file after one
// report, rather than piling up or being written twice.
void flush_to_file(int fd, std::string& buffer) {
  if (buffer.empty()) return;
  if (fd < 0) {
    report("EXCEPTION: writing logfile exception (" + std::string(std::strerror(EBADF)) + ")");
  } else if (vx::Status status = vx::write_all(fd, buffer); !status) {
    report("EXCEPTION: writing logfile exception (" + status.ToString() + ")");
  }
  buffer.clear();
}

}  // namespace

TvxConsoleTools::TvxLogThread::TvxLogThread(TvxConsoleTools& AOwner) : FOwner(AOwner) {}

TvxConsoleTools::TvxLogThread::~TvxLogThread() {
  {
    // Setting the flag under the lock keeps the thread from testing it just before and then
    // sleeping through the notification. If Start was never called there is no thread to join and
    // no last cycle.
    std::lock_guard<std::mutex> guard(wake_lock_);
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Call it once only: assigning to a std::thread that is still joinable ends the program.
void TvxConsoleTools::TvxLogThread::Start() { thread_ = std::thread([this] { Execute(); }); }

uint64_t TvxConsoleTools::TvxLogThread::LogCount() {
  // Waits for a running cycle, including its file and network output.
  std::lock_guard<std::mutex> guard(cycle_lock_);
  return FLogCount;
}

void TvxConsoleTools::TvxLogThread::Execute() {
  // The wait is real time, not the clock seam: a stop request ends it at
  // once, and a test clock that stands still must not stop the writer.
  std::unique_lock<std::mutex> lock(wake_lock_);
  while (!terminated_) {
    // The lock is free during the cycle, so WakeEarly and the destructor need not wait for its
    // output. A wake that arrives meanwhile stays in wake_early_, and the wait below then returns
    // at once.
    lock.unlock();
    WriteLogCycle();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return terminated_ || wake_early_; });
    wake_early_ = false;
  }
  lock.unlock();
  // Picks up records queued after the last cycle in the loop had taken its list.
  WriteLogCycle();
}

void TvxConsoleTools::TvxLogThread::WakeEarly() {
  {
    std::lock_guard<std::mutex> guard(wake_lock_);
    wake_early_ = true;
  }
  wake_.notify_all();
}

void TvxConsoleTools::TvxLogThread::WriteLogCycle() {
  std::lock_guard<std::mutex> guard(cycle_lock_);
  if (FOwner.LogQueueCount() == 0) return;
  // The queue takes the emptied list of the last cycle (its storage) in
  // exchange for its records.
  std::vector<TvxLogRecord> records = std::move(spare_records_);
  records.clear();
  FOwner.FetchLogQueue(records);
  if (records.empty()) return;
  // Hands the list back on every way out, exceptions included. It is declared after the records
  // and the cycle lock, so it runs while both still exist. A list that grew beyond
  // kKeptQueueRecords (8192) is freed instead, so one burst does not hold its memory for good.
  struct KeepForQueue {
    std::vector<TvxLogRecord>& records;
    std::vector<TvxLogRecord>& spare;
    ~KeepForQueue() {
      records.clear();
      if (records.capacity() <= kKeptQueueRecords) spare = std::move(records);
    }
  } keep{records, spare_records_};
  bool to_file = false;
  std::u16string stem;
  {
    // The settings are copied and the lock released before any file work, so threads that log do
    // not wait for the disk.
    std::lock_guard<std::mutex> settings(FOwner.LogLock);
    to_file = FOwner.LogToFile;
    stem = FOwner.LogFile;
  }
  if (FLogCount == 0) FOwner.LogFileNumber = FOwner.GetLastLogFileNumber();
  const TDate today = Date();
  // Tested once per cycle, on the count before its records are added; the first cycle has 0 and
  // therefore checks. The file is chosen once too, so a whole cycle goes into one file, which can
  // grow past the limit by that much.
  const bool size_check = FLogCount % 1000 == 0;
  if (size_check || today != FOwner.LogFileDate) {
    const std::string folder = folder_of(stem);
    if (!folder.empty()) TvxFiles::CreatePath(vx::utf8_to_utf16(folder), true);
  }
  // The day is that of the writing, not of the record stamps: lines queued just before midnight
  // can land in the new day's file. Date and number must be set before GetLogFileName is asked,
  // and it is asked again when the number goes up.
  if (today != FOwner.LogFileDate) {
    FOwner.LogFileDate = today;
    FOwner.LogFileNumber = 0;
  }
  std::u16string active = FOwner.GetLogFileName();
  if (size_check && TvxFiles::GetSizeOfFile(active) >= kMaxLogFileSize) {
    ++FOwner.LogFileNumber;
    FOwner.LogFileDate = today;
    active = FOwner.GetLogFileName();
  }
  {
    std::lock_guard<std::mutex> settings(FOwner.LogLock);
    FOwner.ActiveLogFile = active;
  }
  vx::UniqueFd file;
  // Opened and closed in each cycle. If it fails, the records still go to syslog, SNMP and the
  // console.
  if (to_file) file = open_log_file(active);
  std::string buffer;
  for (const TvxLogRecord& record : records) {
    ++FLogCount;
    const std::u16string line = CreateLogTextW(record.LogType, record.Text, record.TimeStamp, record.Address, true);
    if (to_file) {
      buffer += vx::utf16_to_utf8(line);
      buffer += "\r\n";
      if (buffer.size() >= kFileBufferFlush) flush_to_file(file.get(), buffer);
    }
    write_record(record, line);
  }
  if (to_file) {
    flush_to_file(file.get(), buffer);
    // The result of closing is checked because a write error may show only then.
    if (file.valid() && !file.close()) report("EXCEPTION: closefile exception (ioresult " + std::to_string(errno) + ")");
  }
}

void TvxConsoleTools::TvxLogThread::write_record(const TvxLogRecord& record, const std::u16string& line) {
  const TvxLogInfoType type = record.LogInfoType;
  if (FOwner.SysLogActive && type != vxLog_Trace && FOwner.IsLogTypeEnabled(FOwner.SysLogLevel, type)) {
    vx::Status status;
    // The connection is made at the first record that needs it and kept across cycles. After a
    // failure the next such record tries again. When already connected, the untouched status
    // counts as success.
    if (!FSysLogClient.connected()) {
      status = FSysLogClient.connect(vx::utf16_to_utf8(FOwner.SysLogServer), static_cast<uint16_t>(FOwner.SysLogPort),
                                     FOwner.SysLogTimeOut);
    }
    if (status) {
      if (host_name_.empty()) host_name_ = TvxTools::GetComputerName();
      vx::SyslogMessage message;
      message.facility = FOwner.SysLogFacility;
      message.severity = vx::syslog_severity(type);
      // With UseGMTDateTime the stamp is not used for the local time; the moment of sending stands
      // in, which is later than the logging by the time spent in the queue.
      message.local_time = FOwner.UseGMTDateTime ? Now() : record.TimeStamp;
      message.host = host_name_;
      message.tag = vx::upper_copy(FOwner.ServerTechName);
      message.text = record.Text;
      status = FSysLogClient.send(message);
    }
    if (!status) report("EXCEPTION: could not contact syslog server (" + status.ToString() + ")");
  }
  if (FOwner.SNMPActive && (type == vxLog_Error || type == vxLog_Warning || type == vxLog_Critical)) {
    vx::Status status;
    try {
      // Holding the shared pointer keeps this key ring alive while its fields are read.
      const std::shared_ptr<const vx::KeyRing> ring = vx::key_ring();
      vx::SnmpTrap trap;
      trap.community = ring->snmp_community;
      trap.enterprise = ring->snmp_enterprise_oid;
      const int64_t up_msecs = MilliSecondsBetween(FOwner.CurrentTime(), FOwner.StartDate);
      // SNMP counts time in hundredths of a second: 12340 ms become 1234 here and 12 whole seconds
      // in binding 3. The 32-bit value wraps after about 497 days.
      trap.time_stamp = static_cast<uint32_t>(up_msecs / 10);
      const std::string e = trap.enterprise + ".";
      trap.bindings = {
          {e + "0", vx::utf16_to_utf8(FOwner.ServerName)},
          {e + "1", vx::utf16_to_utf8(FOwner.ServerTechName)},
          {e + "2", vx::utf16_to_utf8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", FOwner.StartDate,
                                                     TFormatSettings::Invariant()))},
          {e + "3", std::to_string(std::llround(static_cast<double>(up_msecs) / 1000.0))},
          {e + "4", vx::utf16_to_utf8(GetLogTypeText(type))},
          {e + "5", vx::utf16_to_utf8(record.Text)},
      };
      status = vx::send_snmp_trap(vx::utf16_to_utf8(FOwner.SNMPServer), static_cast<uint16_t>(FOwner.SNMPPort),
                                  std::move(trap));
    } catch (const std::exception& e) {
      // Caught here so that a failing trap does not stop the console output or the remaining
      // records. The status is still its default then, so the check below does not report a second
      // time.
      report(std::string("EXCEPTION: could not contact snmp server (") + e.what() + ")");
    }
    if (!status) report("EXCEPTION: could not contact snmp server (" + status.ToString() + ")");
  }
  if (!FOwner.AsService) {
    // A line of 150 or more UTF-16 units is cut to 146 plus three dots, 149 in all.
    std::u16string shown = line.size() > kMaxConsoleLine ? line.substr(0, kMaxConsoleLine - 3) + u"..." : line;
    // The line feed is added after the blanking, which would otherwise be free to remove it.
    vx::write_console_line(vx::console_attribute(type), vx::utf16_to_utf8(vx::blank_control_characters(shown)) + "\n");
  }
}
