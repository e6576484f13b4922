// FillProcessQueue: the eligible jobs of the queue table into the free slots
// of the process queue, one job per document or per stack. See
// process_queue.h.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/process_queue.h"
#include "daemon/process_queue_entry.h"
#include "daemon/process_queue_statements.h"
#include "daemon/queue_failure_log.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/result_set.h"
#include "platform/rtl/last_error.h"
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

// The queries of one filling run in one reading transaction of the queue
// connection: the candidates and the records of every job come from one
// state of the queue table, and on SQLite each record query does not take
// and drop a read lock of its own. Committed at the end, rolled back when
// the filling fails.
class ReadingTransaction {
 public:
  explicit ReadingTransaction(std::shared_ptr<TDaemonConnection> connection) : connection_(std::move(connection)) {
    if (connection_) connection_->Use([](vx::Connection& c) { c.begin(false); });
  }
  ~ReadingTransaction() {
    if (!connection_) return;
    try {
      connection_->Use([](vx::Connection& c) {
        if (c.in_transaction()) c.rollback();
      });
    } catch (const std::exception&) {
      vx::record_current_exception("ending the filling's transaction");
    }
  }
  ReadingTransaction(const ReadingTransaction&) = delete;
  ReadingTransaction& operator=(const ReadingTransaction&) = delete;

  void commit() {
    if (connection_) connection_->Use([](vx::Connection& c) { c.commit(); });
  }

 private:
  std::shared_ptr<TDaemonConnection> connection_;
};

// IsJobQueued for the candidates of one filling, without searching the
// slots once per candidate. Only the filling puts jobs into slots (the job
// exchange and the maintenance hand them out and free them), so a job id
// that no slot held when the filling began and that the filling did not
// add is not queued; only the others are looked up. The candidates are
// distinct texts (ID is unique among header rows, the stack query groups by
// STACKID), so a job the filling added can come again only when trimming
// made two of them equal: a trimmed id is always looked up, and only
// trimmed ids are remembered.
class QueuedJobIds {
 public:
  explicit QueuedJobIds(TDaemonContext& context) : context_(context) {
    std::lock_guard<TDaemonLock> guard(context.ProcessQueueLock);
    for (const TProcessQueueEntry& slot : context.ProcessQueue)
      if (slot.Active) ids_.insert(slot.JobId);
    // Jobs whose state could not be written wait their retry time.
    const TDateTime now = Now();
    for (auto it = context.HeldBackJobs.begin(); it != context.HeldBackJobs.end();) {
      if (it->second <= now) {
        it = context.HeldBackJobs.erase(it);
      } else {
        held_back_.insert(it->first);
        ++it;
      }
    }
  }
  bool held_back(const std::string& job_id) const { return !held_back_.empty() && held_back_.count(job_id) != 0; }
  bool queued(const std::string& job_id, bool trimmed) const {
    if (!trimmed && (ids_.empty() || ids_.count(job_id) == 0)) return false;
    return IsJobQueued(context_, job_id);
  }
  void added(const std::string& job_id, bool trimmed) {
    if (trimmed) ids_.insert(job_id);
  }

 private:
  TDaemonContext& context_;
  std::unordered_set<std::string> ids_;
  std::unordered_set<std::string> held_back_;
};

using vx::daemon_internal::text_of;

// The record query of one job: its id as the query's text -> its rows.
using RecordQuery = std::function<vx::ResultSet(const std::u16string& Id)>;

// For each candidate (job id in column id_column, trimmed; stack id in
// stack_column) that is not queued: its record query and the job into the
// next free slot. Ends at the first job that finds no slot, or on a stop.
void fill(TDaemonContext& context, const vx::ResultSet& candidates, const char* id_column, const char* stack_column,
          const RecordQuery& records_of) {
  const size_t id_index = QueueColumn(candidates, id_column);
  const size_t stack_index = QueueColumn(candidates, stack_column);
  QueuedJobIds queued(context);
  TQueueRecordColumns columns;
  bool columns_known = false;
  int32_t next_slot = 0;
  std::u16string id_scratch, stack_scratch;
  for (size_t row = 0; row < candidates.row_count() && !context.StopRequested; ++row) {
    const std::u16string_view untrimmed = text_of(candidates, row, id_index, id_scratch);
    const std::u16string id(vx::trim_view(untrimmed));
    const bool trimmed = id.size() != untrimmed.size();
    std::string job_id = vx::utf16_to_ansi(id);
    if (queued.held_back(job_id) || queued.queued(job_id, trimmed)) continue;
    const vx::ResultSet records = records_of(id);
    if (!columns_known) columns = TQueueRecordColumns::Of(records);
    columns_known = true;
    TProcessQueueEntry entry = QueueEntryFromRecords(records, columns, context.StopRequested);
    entry.StackId = stack_index == id_index
                        ? job_id
                        : vx::utf16_to_ansi(vx::trim_view(text_of(candidates, row, stack_index, stack_scratch)));
    entry.JobId = job_id;
    const int32_t slot = PlaceQueueEntry(context, next_slot, std::move(entry));
    if (slot < 0) return;
    queued.added(job_id, trimmed);
    next_slot = slot + 1;
  }
}

void fill_per_document(TDaemonContext& context, const TDaemonSettings& settings) {
  TDaemonConnections& db = context.Connections;
  const vx::ResultSet candidates = db.STAdoQuery.Open(kDocumentCandidatesSql, job_query_params(settings));
  TDataSetParams params = {{"DOCID", Variant()}};
  fill(context, candidates, "ID", "STACKID", [&](const std::u16string& id) {
    params[0].second = Variant(id);
    return db.QUAdoQuery.Open(kDocumentRecordsSql, params);
  });
}

void fill_per_stack(TDaemonContext& context, const TDaemonSettings& settings) {
  TDaemonConnections& db = context.Connections;
  TDataSetParams params = job_query_params(settings);
  params.emplace_back("STACKID", Variant(u""));
  const vx::ResultSet stacks = db.STAdoQuery.Open(kStackCandidatesSql, params);
  fill(context, stacks, "STACKID", "STACKID", [&](const std::u16string& id) {
    params.back().second = Variant(id);
    return db.QUAdoQuery.Open(kStackRecordsSql, params);
  });
}

}  // namespace

void FillProcessQueue(TDaemonContext& Context) {
  try {
    const auto settings = Context.Settings.Get();
    ReadingTransaction transaction(Context.Connections.STAdoQuery.Connection());
    if (settings->StackProcessing)
      fill_per_stack(Context, *settings);
    else
      fill_per_document(Context, *settings);
    transaction.commit();
  } catch (const std::exception& e) {
    LogQueueDatabaseFailure(Context, e, u"filling process queue problem (", u"filling process queue exception (");
  }
}
