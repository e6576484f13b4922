// FillProcessQueue of the daemon with 10,000 eligible queue records (one job
// per document, 10,000 slots) beside the same statements (the candidate
// query and one record query per job, each with the dialect's row limit)
// prepared once and run through the sqlite3 C interface, reading the same
// columns into job entries. One SQLite file in WAL mode; "items" are jobs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_installation.h"
#include "bench/peer_ratio.h"
#include "daemon/daemon_context.h"
#include "daemon/process_queue.h"
#include "daemon/process_queue_statements.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/statement.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

// One number ties both sides together: it is the count of seeded rows, the daemon's stack size,
// the row limits the peer binds, and the jobs counted as items per iteration.
constexpr int kRecords = 10000;

// An install root in a temp folder whose link file names a SQLite database
// holding the system tables and kRecords eligible queue records.
class FillInstallation : public vx::bench::BenchInstallation {
 public:
  // Seeding happens in the constructor, so each benchmark function gets its own freshly filled
  // database before its timed loop starts.
  FillInstallation() : vx::bench::BenchInstallation("fillbench", u"") {
    vx::Connection connection;
    open(connection);
    // All three dates lie before the current time, so RETRYDATE is already past when the peer
    // binds the present moment as CURRDATE.
    const std::u16string date = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now() - 1, false));
    // A single transaction covers all the inserts; without it SQLite would commit each of the
    // 10,000 rows separately and seeding would be far slower.
    connection.begin(true);
    vx::Statement insert(connection,
                         "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, "
                         "CHANGEDATE, PRIORITY, KEYHASH, APPLICATION, ORIGIN, USERNAME, CLIENT, PROJECT, SUBJECT) "
                         "VALUES (:ID, 0, :ID, 'IDLE', 'EXPORT', 0, :D, :D, :D, :P, :K, 'CAPTURE', 'scanner', "
                         "'anna', 'host7', 'invoices', 'an invoice')");
    for (int i = 0; i < kRecords; ++i) {
      const TIdType id = TvxTools::CreateId();
      // ID fills both the ID and STACKID columns, so every row stands as a document of its own.
      // Priorities cycle through 0, 1 and 2: rows 0, 3 and 6 get 0, row 4 gets 1.
      insert.bind("ID", Variant(id.text()))
          .bind("D", Variant(date))
          .bind("P", Variant(i % 3))
          .bind("K", Variant(TvxTools::CreateId().text()))
          .execute();
    }
    connection.commit();
  }
};

void BM_FillProcessQueue_Daemon(benchmark::State& state) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  FillInstallation installation;
  TDaemonContext context;
  context.ConsoleTools = std::make_unique<TvxConsoleTools>(false);
  context.ConsoleTools->AsService = true;
  // Keeps log file writes out of the measured time.
  context.ConsoleTools->LogToFile = false;
  auto settings = std::make_shared<TDaemonSettings>();
  // The stack must hold every seeded record, or a single filling could not reach the count checked
  // in the loop below.
  settings->QueueStackSize = kRecords;
  settings->LowWaterMark = kRecords / 10;
  context.Settings.Publish(settings);
  context.Connections.Open(*context.ConsoleTools, kRecords);
  for (auto _ : state) {
    state.PauseTiming();
    // Runs with the timer paused, so that only FillProcessQueue is measured.
    PrepareProcessQueue(context);
    state.ResumeTiming();
    FillProcessQueue(context);
    state.PauseTiming();
    // A partial filling would look faster than it is, so a round counts only if all 10,000 jobs
    // are active.
    if (ActiveQueueEntryCount(context) != kRecords) state.SkipWithError("the filling took too few jobs");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// A job as the peer reads it.
struct PeerJob {
  std::u16string id, stack_id, key_hash, application, origin, user, host, project, subject;
  int64_t priority = 0;
};

// Copies the text, because the pointer SQLite returns is valid only until the statement is stepped
// or reset. A NULL column gives an empty string.
std::u16string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
  // SQLite reports the length in bytes while the string counts 16-bit units: "EXPORT" is 12 bytes,
  // hence 6 units.
  return text ? std::u16string(text, size_t(sqlite3_column_bytes16(statement, column)) / 2) : std::u16string();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, which callers rely on when they pass
// temporaries such as the formatted current date.
void bind_text(sqlite3_stmt* statement, const char* name, const std::u16string& text) {
  sqlite3_bind_text16(statement, sqlite3_bind_parameter_index(statement, name), text.data(), int(text.size() * 2),
                      SQLITE_TRANSIENT);
}

void BM_FillProcessQueue_Sqlite3(benchmark::State& state) {
  vx::keep_freed_heap_for_reuse();
  FillInstallation installation;
  sqlite3* db = nullptr;
  sqlite3_open_v2(installation.database_file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  const vx::Dialect& dialect = vx::dialect_of(vx::DbEngine::sqlite);
  const std::string candidates_sql = dialect.first_rows(kDocumentCandidatesSql);
  const std::string records_sql = dialect.first_rows(kDocumentRecordsSql);
  sqlite3_stmt* candidates = nullptr;
  sqlite3_stmt* records = nullptr;
  // Both statements are prepared once, ahead of the loop, so parsing and planning stay out of the
  // timing.
  sqlite3_prepare_v3(db, candidates_sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &candidates, nullptr);
  sqlite3_prepare_v3(db, records_sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &records, nullptr);
  // SQLite looks a parameter up by its full name including the colon, which the dialect's constant
  // lacks.
  const std::string limit = std::string(":") + vx::Dialect::row_limit_parameter;
  std::vector<PeerJob> jobs;
  for (auto _ : state) {
    jobs.clear();
    // Clearing keeps the capacity, so this allocates only in the first iteration.
    jobs.reserve(kRecords);
    bind_text(candidates, ":TASK", u"EXPORT");
    sqlite3_bind_int64(candidates, sqlite3_bind_parameter_index(candidates, ":RETRIES"), 10);
    bind_text(candidates, ":CURRDATE", vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now(), false)));
    bind_text(candidates, ":STATEIDLE", u"IDLE");
    bind_text(candidates, ":STATEERROR", u"ERROR");
    bind_text(candidates, ":STATEWARN", u"WARNING");
    sqlite3_bind_int64(candidates, sqlite3_bind_parameter_index(candidates, limit.c_str()), kRecords);
    while (sqlite3_step(candidates) == SQLITE_ROW) {
      const std::u16string id = column_text(candidates, 0);
      const std::u16string stack_id = column_text(candidates, 1);
      // The inner query runs once per candidate row, 10,000 times per iteration, with only DOCID
      // changing in effect.
      bind_text(records, ":DOCID", id);
      sqlite3_bind_int64(records, sqlite3_bind_parameter_index(records, limit.c_str()), kRecords);
      while (sqlite3_step(records) == SQLITE_ROW) {
        PeerJob job;
        job.id = column_text(records, 0);
        // The stack id comes from the candidate row; columns 1 and 2 of the record row are not
        // read.
        job.stack_id = stack_id;
        job.key_hash = column_text(records, 3);
        job.priority = sqlite3_column_int64(records, 4);
        job.application = column_text(records, 5);
        job.origin = column_text(records, 6);
        job.user = column_text(records, 7);
        job.host = column_text(records, 8);
        job.project = column_text(records, 9);
        job.subject = column_text(records, 10);
        jobs.push_back(std::move(job));
      }
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // must precede the next candidate's DOCID.
      sqlite3_reset(records);
    }
    sqlite3_reset(candidates);
    // With 10,000 candidates and one record each, exactly 10,000 jobs are expected.
    if (jobs.size() != size_t(kRecords)) state.SkipWithError("the peer took too few jobs");
    benchmark::DoNotOptimize(jobs);
  }
  // Statements go first, since sqlite3_close fails with SQLITE_BUSY while any remain unfinalized.
  sqlite3_finalize(candidates);
  sqlite3_finalize(records);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

// The machine is shared: run with repetitions (--benchmark_repetitions=10),
// which alternate the two; the ratio is the median of the rounds'.
BENCHMARK(BM_FillProcessQueue_Daemon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillProcessQueue_Sqlite3)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_FillProcessQueue_Daemon, BM_FillProcessQueue_Sqlite3);
VX_BENCH_MAIN_WITH_RATIOS()
