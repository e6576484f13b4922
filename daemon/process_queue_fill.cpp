// FillProcessQueue: the eligible jobs of the queue table into the free slots
// of the process queue, one job per document or per stack. See
// process_queue.h.
#include <exception>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/process_queue.h"
#include "daemon/process_queue_statements.h"
#include "daemon/queue_failure_log.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/result_set.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The parameters every job query shares.
TDataSetParams job_query_params(const TDaemonSettings& settings) {
  return {{"TASK", Variant(u"EXPORT")},
          {"RETRIES", Variant(settings.ExportRetries)},
          {"CURRDATE", Variant(vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now(), false)))},
          {"STATEIDLE", Variant(u"IDLE")},
          {"STATEERROR", Variant(u"ERROR")},
          {"STATEWARN", Variant(u"WARNING")}};
}

// An id column as the 8-bit text of a job id.
std::string trimmed_id(const vx::ResultSet& rows, size_t row, const char* column) {
  return vx::utf16_to_ansi(vx::trim_copy(rows.text(row, column)));
}

void fill_per_document(TDaemonContext& context, const TDaemonSettings& settings) {
  TDaemonConnections& db = context.Connections;
  const TDataSetParams params = job_query_params(settings);
  const vx::ResultSet candidates = db.STAdoQuery.Open(kDocumentCandidatesSql, params);
  for (size_t row = 0; row < candidates.row_count() && !context.StopRequested; ++row) {
    const std::string job_id = trimmed_id(candidates, row, "ID");
    if (IsJobQueued(context, job_id)) continue;
    const vx::ResultSet records =
        db.QUAdoQuery.Open(kDocumentRecordsSql, {{"DOCID", Variant(vx::ansi_to_utf16(job_id))}});
    if (AddQueueEntry(context, job_id, trimmed_id(candidates, row, "STACKID"), records) < 0) return;
  }
}

void fill_per_stack(TDaemonContext& context, const TDaemonSettings& settings) {
  TDaemonConnections& db = context.Connections;
  TDataSetParams params = job_query_params(settings);
  params.emplace_back("STACKID", Variant(u""));
  const vx::ResultSet stacks = db.STAdoQuery.Open(kStackCandidatesSql, params);
  for (size_t row = 0; row < stacks.row_count() && !context.StopRequested; ++row) {
    const std::string stack_id = trimmed_id(stacks, row, "STACKID");
    if (IsJobQueued(context, stack_id)) continue;
    params.back().second = Variant(vx::ansi_to_utf16(stack_id));
    const vx::ResultSet records = db.QUAdoQuery.Open(kStackRecordsSql, params);
    if (AddQueueEntry(context, stack_id, stack_id, records) < 0) return;
  }
}

}  // namespace

void FillProcessQueue(TDaemonContext& Context) {
  try {
    const auto settings = Context.Settings.Get();
    if (settings->StackProcessing)
      fill_per_stack(Context, *settings);
    else
      fill_per_document(Context, *settings);
  } catch (const std::exception& e) {
    LogQueueDatabaseFailure(Context, e, u"filling process queue problem (", u"filling process queue exception (");
  }
}
