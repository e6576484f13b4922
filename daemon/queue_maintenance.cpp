// The hourly maintenance of the process queue: slots in process for too
// long, and the repairs of the queue table. See process_queue.h.
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/daemon_log.h"
#include "daemon/exception_text.h"
#include "daemon/process_queue.h"
#include "daemon/process_queue_statements.h"
#include "daemon/queue_failure_log.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/db/result_set.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// A blob file no queue row links is deleted once it is this old: an
// import copies its blob files before it commits their rows, and none
// takes an hour between the two.
constexpr int64_t kUnlinkedBlobAgeSecs = 3600;

constexpr char kExportedRecordsSql[] =
    "SELECT ID,SUBID,STACKID,CHANGEDATE,STATE FROM vx_queue WHERE ( CHANGEDATE < :CHANGEDATE ) AND "
    "( STATE = :STATEPOSTSCRIPT ) AND ( TASK = :TASK ) AND ( SUBID = 0 )";

using vx::daemon_internal::log_line_if_console;
using vx::daemon_internal::queue_date;

// The audit entry of a repaired record.
void audit(TDaemonContext& context, const std::u16string& text, const TIdType& id, const TIdType& stack_id) {
  if (context.ConsoleTools)
    context.ConsoleTools->DocLog(vxLog_Warning, text, id, stack_id, u"localhost", u"SYSTEM", u"", {});
}

// PROCESSING and UNKNOWN records unchanged for ResetExportStateTime minutes
// go back to IDLE.
void reset_stuck_records(TDaemonContext& context, const TDaemonSettings& settings) {
  TDaemonDataSet& query = context.Connections.QUAdoQuery;
  const vx::ResultSet rows =
      query.Open(kStuckRecordsSql, {{"CHANGEDATE", queue_date(IncMinute(Now(), -settings.ResetExportStateTime))},
                                    {"STATEPROCESSING", Variant(u"PROCESSING")},
                                    {"STATEUNKNOWN", Variant(u"UNKNOWN")},
                                    {"TASK", Variant(u"EXPORT")}});
  for (size_t row = 0; row < rows.row_count() && !context.StopRequested; ++row) {
    const std::u16string id = vx::trim_copy(rows.text(row, "ID"));
    log_line_if_console(context, vxLog_Warning, u"resetting queue state of record " + id);
    audit(context, u"queue state resetted", TIdType(id), TIdType(vx::trim_copy(rows.text(row, "STACKID"))));
    query.Execute(kResetStateSql,
                  {{"STATE", Variant(u"IDLE")}, {"CHANGEDATE", queue_date(Now())}, {"ID", Variant(id)}});
  }
}

// Exported records whose post-processing and deletion did not end (the
// process ended in between) are deleted after ResetExportStateTime minutes,
// without their post-processing scheme; setting them back to IDLE would
// export them a second time.
void delete_exported_records(TDaemonContext& context, const TDaemonSettings& settings) {
  const vx::ResultSet rows = context.Connections.QUAdoQuery.Open(
      kExportedRecordsSql, {{"CHANGEDATE", queue_date(IncMinute(Now(), -settings.ResetExportStateTime))},
                            {"STATEPOSTSCRIPT", Variant(u"POSTSCRIPT")},
                            {"TASK", Variant(u"EXPORT")}});
  for (size_t row = 0; row < rows.row_count() && !context.StopRequested; ++row) {
    const std::u16string id = vx::trim_copy(rows.text(row, "ID"));
    log_line_if_console(context, vxLog_Warning, u"deleting exported queue record " + id);
    TvxQueueManager& queue = *context.QueueManager;
    if (!queue.DeleteQueueRecord(vx::utf16_to_ansi(id), u""))
      log_line_if_console(context, vxLog_Error,
                          u"unable to delete queue record with id " + id + u" (" + queue.Message + u")");
  }
}

// IMPORT records of any task unchanged for a day are deleted with their
// blob rows.
void delete_stale_imports(TDaemonContext& context) {
  const vx::ResultSet rows = context.Connections.QUAdoQuery.Open(
      kStaleImportsSql, {{"CHANGEDATE", queue_date(IncDay(Now(), -1))}, {"STATEIMPORT", Variant(u"IMPORT")}});
  for (size_t row = 0; row < rows.row_count() && !context.StopRequested; ++row) {
    const std::u16string id = vx::trim_copy(rows.text(row, "ID"));
    log_line_if_console(context, vxLog_Warning, u"deleting invalid import queue record " + id);
    context.Connections.ADOCommand.Execute(kDeleteRecordSql, {{"ID", Variant(id)}});
  }
}

// IDLE export records without stack id get a new one: a stack of one.
void give_stack_ids(TDaemonContext& context) {
  TDaemonDataSet& query = context.Connections.QUAdoQuery;
  const vx::ResultSet rows =
      query.Open(kRecordsWithoutStackSql,
                 {{"TASK", Variant(u"EXPORT")}, {"STATEIDLE", Variant(u"IDLE")}, {"STACKID", Variant(u"")}});
  for (size_t row = 0; row < rows.row_count() && !context.StopRequested; ++row) {
    const std::u16string id = vx::trim_copy(rows.text(row, "ID"));
    const TIdType stack_id = TvxTools::CreateId();
    log_line_if_console(context, vxLog_Warning, u"correcting stackid of record " + id);
    audit(context, u"correcting stackid", TIdType(id), stack_id);
    query.Execute(kSetStackIdSql, {{"STACKID", Variant(stack_id.text())}, {"ID", Variant(id)}});
  }
}

// Blob files that a process ended between copying them and committing
// their rows left behind (no row links them), and the hidden temp files of
// copies killed midway, which no write of this run can own once they are
// older than its start.
void delete_unlinked_blob_files(TDaemonContext& context) {
  if (!context.QueueManager) return;
  TvxQueueManager& queue = *context.QueueManager;
  int64_t age_secs = kUnlinkedBlobAgeSecs;
  vx::test_unlinked_blob_age(age_secs);
  // Rounded up: a temp file of another process that came in just after
  // the start is never taken for one of before it.
  const int64_t since_start_msecs =
      context.StartDate > 0 ? static_cast<int64_t>(std::ceil((Now() - context.StartDate) * kSecondsPerDay * 1000))
                            : age_secs * 1000;
  int32_t deleted = 0;
  if (!queue.DeleteUnlinkedBlobFiles(age_secs, std::max<int64_t>(since_start_msecs, 0), deleted))
    log_line_if_console(context, vxLog_Error, u"unable to delete unlinked blob files (" + queue.Message + u")");
  else if (deleted > 0)
    log_line_if_console(context, vxLog_Warning,
                        u"deleted " + vx::utf8_to_utf16(std::to_string(deleted)) + u" unlinked blob file" +
                            (deleted == 1 ? u"" : u"s") + u" from " + queue.BlobPath);
}

}  // namespace

void ResetTimedOutQueueEntries(TDaemonContext& Context) {
  try {
    const int32_t max_seconds = Context.Settings.Get()->MaxProcessingTime;
    const TDateTime now = Now();
    std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
    for (size_t i = 0; i < Context.ProcessQueue.size(); ++i) {
      const TProcessQueueEntry& slot = Context.ProcessQueue[i];
      if (!slot.Active || !slot.InProcess || (now - slot.TimeStamp) * kSecondsPerDay <= max_seconds) continue;
      log_line_if_console(Context, vxLog_Warning,
                          u"resetting internal process queue record with id " + vx::ansi_to_utf16(slot.JobId) +
                              u" - max. process time of " + vx::utf8_to_utf16(std::to_string(max_seconds)) +
                              u"sec exceeded!");
      ClearQueueEntry(Context, static_cast<int32_t>(i));
    }
  } catch (const std::exception& e) {
    log_line_if_console(Context, vxLog_Error, u"internal process queue check exception (" + ExceptionMessage(e) + u")");
  }
}

void CheckDatabaseProcessQueue(TDaemonContext& Context) {
  try {
    const auto settings = Context.Settings.Get();
    reset_stuck_records(Context, *settings);
    delete_exported_records(Context, *settings);
    delete_stale_imports(Context);
    give_stack_ids(Context);
    delete_unlinked_blob_files(Context);
  } catch (const std::exception& e) {
    LogQueueDatabaseFailure(Context, e, u"database process queue check problem (",
                            u"database process queue check exception (");
  }
}
