// The queue manager's round of one document (CreateQueueRecord in database
// mode, ClaimQueueRecord, GetQueueRecord with blob data, DeleteQueueRecord)
// for a document of 20 fields and 1 blob and one of 20 fields and 10 blobs,
// beside the same statements (captured once from the manager's connection)
// replayed through the sqlite3 C interface with prepared statements, on one
// SQLite file in WAL mode. Both sides run at the durability the daemon uses
// (synchronous=FULL, argument 2: a commit waits for the disk) and beside it
// at synchronous=NORMAL (argument 1). The counter "statements" is the number of
// statements per document. With a PostgreSQL test cluster (VX_PG_FIXTURE, a
// state file of scripts/pg-test-cluster.sh) the manager's round also runs
// there. The audit log is off.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_installation.h"
#include "bench/peer_ratio.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"
#include "runtime/doc_log_settings.h"

namespace vx::test {
// Reaches the manager's connection to capture what it sends.
struct QueueManagerSeam {
  static Connection& connection(TvxQueueManager& manager) { return *manager.ADOConnection; }
};
}  // namespace vx::test

namespace {

struct Captured {
  std::string sql;
  std::vector<vx::NamedValue> params;
};

// An install root in a temp folder whose link file names the database; the
// audit log is off.
class BenchInstallation : public vx::bench::BenchInstallation {
 public:
  explicit BenchInstallation(const std::u16string& connection_string)
      : vx::bench::BenchInstallation("queuebench", connection_string) {
    vx::doc_log_settings_reader_setting().set([](const std::u16string&) {
      vx::DocLogSettings settings;
      settings.doc_log_create = false;
      return std::optional<vx::DocLogSettings>(settings);
    });
  }
};

TDocumentQueueRecord bench_document(int blobs) {
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  record.State = vxQS_Idle;
  record.Task = vxQT_Export;
  record.Application = u"bench";
  for (int i = 0; i < 20; ++i)
    AddQueueRecordMetaField(record, vx::utf8_to_utf16("Field" + std::to_string(i)),
                            vx::utf8_to_utf16("value of field " + std::to_string(i)), 100, false);
  for (int i = 0; i < blobs; ++i)
    AddQueueRecordBlob(record, u"", vx::utf8_to_utf16("page" + std::to_string(i)), std::string(20000, char('a' + i)),
                       u"application/pdf", u".pdf", false, u"", u"", "", -1, -1, vxCM_None);
  return record;
}

// One round on a record of its own; false when a step failed.
bool round(TvxQueueManager& manager, TDocumentQueueRecord& record) {
  const TIdType id = record.Id;
  TDocumentQueueRecord read;
  return manager.CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"bench") && manager.ClaimQueueRecord(id, 3) &&
         manager.GetQueueRecord(read, id, -1, true) && manager.DeleteQueueRecord(id.str(), u"bench");
}

// synchronous=FULL (the database layer's setting) or NORMAL.
constexpr int64_t kFull = 2, kNormal = 1;

std::string synchronous_pragma(int64_t level) {
  return level == kFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
}

// `synchronous` applies to SQLite only (0: as the connection opened).
void run_manager(benchmark::State& state, const std::u16string& connection_string, int64_t synchronous) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  BenchInstallation installation(connection_string);
  TvxQueueManager manager;
  if (synchronous != 0) vx::test::QueueManagerSeam::connection(manager).run_script(synchronous_pragma(synchronous));
  const TDocumentQueueRecord prototype = bench_document(int(state.range(0)));
  std::vector<Captured> captured;
  vx::test::QueueManagerSeam::connection(manager).observe_statements(
      [&](const std::string& sql, std::span<const vx::NamedValue> params) {
        captured.push_back({sql, {params.begin(), params.end()}});
      });
  TDocumentQueueRecord record = prototype;
  if (!round(manager, record)) state.SkipWithError("the round failed");
  vx::test::QueueManagerSeam::connection(manager).observe_statements(nullptr);
  for (auto _ : state) {
    // The caller's record is made outside the measured time.
    state.PauseTiming();
    record = prototype;
    record.Id = TvxStrings::CreateId();
    state.ResumeTiming();
    if (!round(manager, record)) state.SkipWithError("the round failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["statements"] = double(captured.size());
}

void BM_QueueRound_Manager(benchmark::State& state) { run_manager(state, u"", state.range(1)); }

// The statements of one round, captured once, replayed on sqlite3 directly.
void BM_QueueRound_Replay(benchmark::State& state) {
  vx::keep_freed_heap_for_reuse();
  BenchInstallation installation(u"");
  std::vector<Captured> captured;
  {
    TvxQueueManager manager;
    vx::test::QueueManagerSeam::connection(manager).observe_statements(
        [&](const std::string& sql, std::span<const vx::NamedValue> params) {
          captured.push_back({sql, {params.begin(), params.end()}});
        });
    TDocumentQueueRecord record = bench_document(int(state.range(0)));
    round(manager, record);
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(installation.database_file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, ("PRAGMA journal_mode=WAL; " + synchronous_pragma(state.range(1))).c_str(), nullptr, nullptr,
               nullptr);
  std::map<std::string, sqlite3_stmt*> prepared;
  for (const Captured& c : captured)
    if (!prepared.count(c.sql)) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v3(db, c.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
      prepared[c.sql] = stmt;
    }
  std::vector<sqlite3_stmt*> order;
  for (const Captured& c : captured) order.push_back(prepared[c.sql]);
  for (auto _ : state) {
    for (size_t i = 0; i < captured.size(); ++i) {
      sqlite3_stmt* s = order[i];
      for (const vx::NamedValue& p : captured[i].params) {
        const int index = sqlite3_bind_parameter_index(s, (":" + p.name).c_str());
        if (const std::u16string* text = p.value.text())
          sqlite3_bind_text16(s, index, text->data(), int(text->size() * 2), SQLITE_TRANSIENT);
        else if (const std::string* bytes = p.value.bytes())
          sqlite3_bind_blob64(s, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
        else
          sqlite3_bind_int64(s, index, p.value.to_int64());
      }
      while (sqlite3_step(s) == SQLITE_ROW)
        for (int col = 0; col < sqlite3_column_count(s); ++col) {
          if (sqlite3_column_type(s, col) == SQLITE_BLOB) {
            std::string bytes(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col));
            benchmark::DoNotOptimize(bytes);
          } else {
            std::u16string text(static_cast<const char16_t*>(sqlite3_column_text16(s, col)),
                                size_t(sqlite3_column_bytes16(s, col)) / 2);
            benchmark::DoNotOptimize(text);
          }
        }
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
  for (auto& [sql, stmt] : prepared) sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
  state.counters["statements"] = double(captured.size());
}

void BM_QueueRound_ManagerPostgreSQL(benchmark::State& state) {
  static const std::u16string connection_string = vx::bench::postgres_bench_database("vxbench_");
  if (connection_string.empty()) {
    state.SkipWithError("no PostgreSQL test cluster (VX_PG_FIXTURE)");
    return;
  }
  run_manager(state, connection_string, 0);
}

}  // namespace

BENCHMARK(BM_QueueRound_Manager)->ArgNames({"blobs", "synchronous"})->ArgsProduct({{1, 10}, {kFull, kNormal}});
BENCHMARK(BM_QueueRound_Replay)->ArgNames({"blobs", "synchronous"})->ArgsProduct({{1, 10}, {kFull, kNormal}});
BENCHMARK(BM_QueueRound_ManagerPostgreSQL)->ArgName("blobs")->Arg(1)->Arg(10);

VX_BENCH_PEER(BM_QueueRound_Manager, BM_QueueRound_Replay);
VX_BENCH_NO_PEER(BM_QueueRound_ManagerPostgreSQL, "no replay through libpq beside it");
VX_BENCH_MAIN_WITH_RATIOS()
