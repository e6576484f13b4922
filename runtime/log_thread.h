// TvxConsoleTools::TvxLogThread: the writer of the console tools' queued
// log lines. Every 100 ms (and once more when asked to stop) it takes the
// queue under the owner's LogLock and writes each record, outside the lock,
// to the daily log file (UTF-8, CR LF), a syslog server, an SNMP trap
// receiver and the coloured console, as the owner's fields select. Failures
// go to standard output as one line each. A queue that grows long wakes the
// thread before its 100 ms are up (WakeEarly), so a burst of lines does not
// pile up; the emptied record list goes back to the queue for its next
// lines. One thread per owner; a cycle run from outside (WriteLogCycle) is
// serialised with the thread's own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/syslog_client.h"
#include "runtime/vx_console_tools.h"

class TvxConsoleTools::TvxLogThread {
 public:
  // A queue of this many records wakes the thread early; an emptied record
  // list of up to kKeptQueueRecords is handed back to the queue.
  static constexpr size_t kWakeEarlyRecords = 4096;
  static constexpr size_t kKeptQueueRecords = 2 * kWakeEarlyRecords;

  explicit TvxLogThread(TvxConsoleTools& AOwner);
  // Asks the thread to stop and waits for its last cycle.
  ~TvxLogThread();
  TvxLogThread(const TvxLogThread&) = delete;
  TvxLogThread& operator=(const TvxLogThread&) = delete;

  void Start();
  // One cycle: writes every record queued now.
  void WriteLogCycle();
  // Starts the next cycle now instead of at the end of the 100 ms wait.
  void WakeEarly();
  // Records handled so far.
  uint64_t LogCount();

 private:
  void Execute();
  // Syslog, SNMP and console output of one record whose file line is `line`.
  void write_record(const TvxLogRecord& record, const std::u16string& line);

  TvxConsoleTools& FOwner;
  uint64_t FLogCount = 0;  // behind cycle_lock_
  std::vector<TvxLogRecord> spare_records_;  // emptied, for the queue; behind cycle_lock_
  vx::SyslogClient FSysLogClient;
  std::u16string host_name_;  // of the syslog messages, read once
  std::mutex cycle_lock_;
  std::mutex wake_lock_;
  std::condition_variable wake_;
  bool terminated_ = false;  // behind wake_lock_
  bool wake_early_ = false;  // behind wake_lock_
  std::thread thread_;
};

namespace vx {

// Severity of RFC 5424 for a log type (2 critical, 3 error, 4 warning,
// 5 note, 7 debug, 6 every other type).
int32_t syslog_severity(TvxLogInfoType type);
// Windows console attribute of a log type.
uint16_t console_attribute(TvxLogInfoType type);

}  // namespace vx
