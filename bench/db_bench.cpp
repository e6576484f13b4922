// Statements of the database layer (platform/db: named parameters, the
// prepared statement kept per connection, rows fetched as Variant) beside
// the same statements prepared once and run through the sqlite3 C interface
// directly, on one SQLite file in WAL mode: an autocommit INSERT of a
// 41-column row, its SELECT by primary key, an UPDATE of one column and a
// DELETE. Both sides bind the same values and read every column as UTF-16
// text or number (the direct side through sqlite3_column_text16; the layer
// reads the UTF-8 text and makes it UTF-16 itself, to the same characters).
// The writing cases run at the durability the daemon uses (synchronous=FULL,
// argument 2: a commit waits for the disk) and beside it at
// synchronous=NORMAL (argument 1), both sides alike, after a warm-up.
// Each writing case checks before its run that both sides' connections are
// in WAL mode at the durability asked, and that each statement changed its
// one row. The two sides' commits wait for the same disk, which other
// programs share: their wall-clock times differ by more than their CPU
// times (the direct UPDATE measured 1.1-1.5x ours in some runs and 0.7x in
// others, at about the same CPU time). Compare them with repetitions
// (--benchmark_repetitions=3), which alternate the two sides, so a slow
// spell of the disk falls on both; the ratios printed at the end are the
// medians of the rounds'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/variant/variant.h"
#include "peer_ratio.h"

namespace {

constexpr int kTextColumns = 30;  // C1..C30 texts, N1..N10 numbers, plus ID

std::string column_list() {
  std::string s = "ID";
  for (int i = 1; i <= kTextColumns; ++i) s += ", C" + std::to_string(i);
  for (int i = 1; i <= 10; ++i) s += ", N" + std::to_string(i);
  return s;
}

std::string insert_sql() {
  std::string values = ":ID";
  for (int i = 1; i <= kTextColumns; ++i) values += ", :C" + std::to_string(i);
  for (int i = 1; i <= 10; ++i) values += ", :N" + std::to_string(i);
  return "INSERT INTO q (" + column_list() + ") VALUES (" + values + ")";
}

const std::u16string kText = u"value of a queue column \u00e4\u20ac";

// A fresh database file with the 41-column table.
class BenchDatabase {
 public:
  BenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-dbbench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    std::string ddl = "CREATE TABLE q (ID INTEGER PRIMARY KEY";
    for (int i = 1; i <= kTextColumns; ++i) ddl += ", C" + std::to_string(i) + " VARCHAR(255)";
    for (int i = 1; i <= 10; ++i) ddl += ", N" + std::to_string(i) + " INTEGER";
    ddl += ")";
    settings_.file = folder_ + "/bench.db";
    vx::OpenOptions options;
    options.create_missing = true;
    vx::Connection c;
    c.open(settings_, options);
    c.run_script(ddl);
  }
  ~BenchDatabase() { std::filesystem::remove_all(folder_); }
  const vx::ConnectionSettings& settings() const { return settings_; }

 private:
  std::string folder_;
  vx::ConnectionSettings settings_;
};

// synchronous=FULL (the database layer's setting) or NORMAL.
constexpr int64_t kFull = 2, kNormal = 1;

std::string synchronous_pragma(int64_t level) {
  return level == kFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
}

// Our side: a connection as the programs open it, at the durability asked.
void open_ours(vx::Connection& c, const vx::ConnectionSettings& settings, int64_t synchronous) {
  c.open(settings, vx::OpenOptions{});
  c.run_script(synchronous_pragma(synchronous));
}

// The direct side: one handle in WAL mode at the durability asked.
sqlite3* open_direct(const std::string& file, int64_t synchronous = kFull) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, ("PRAGMA journal_mode=WAL; " + synchronous_pragma(synchronous)).c_str(), nullptr, nullptr, nullptr);
  return db;
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  return stmt;
}

// True when the handle is in WAL mode at the synchronous level asked.
bool durability_is(sqlite3* db, int64_t synchronous) {
  auto pragma = [db](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  };
  return pragma("PRAGMA journal_mode") == "wal" && pragma("PRAGMA synchronous") == std::to_string(synchronous);
}

bool durability_is(vx::Connection& c, int64_t synchronous) {
  vx::ResultSet mode = vx::Statement(c, "PRAGMA journal_mode").query();
  vx::ResultSet sync = vx::Statement(c, "PRAGMA synchronous").query();
  return mode.row_count() == 1 && sync.row_count() == 1 && mode.value(0, 0).to_string() == u"wal" &&
         sync.value(0, 0).to_string() == (synchronous == kFull ? u"2" : u"1");
}

void bind_row_ours(vx::Statement& s, int64_t id) {
  s.bind("ID", id);
  for (int i = 1; i <= kTextColumns; ++i) s.bind("C" + std::to_string(i), kText);
  for (int i = 1; i <= 10; ++i) s.bind("N" + std::to_string(i), int64_t(i));
}

void bind_row_direct(sqlite3_stmt* s, int64_t id) {
  sqlite3_bind_int64(s, 1, id);
  for (int i = 1; i <= kTextColumns; ++i)
    sqlite3_bind_text16(s, 1 + i, kText.data(), static_cast<int>(kText.size() * 2), SQLITE_TRANSIENT);
  for (int i = 1; i <= 10; ++i) sqlite3_bind_int64(s, 1 + kTextColumns + i, i);
}

void step_direct(sqlite3_stmt* s) {
  while (sqlite3_step(s) == SQLITE_ROW) {
  }
  sqlite3_reset(s);
}

// Rows first..first+count-1 for the select, update and delete runs, written
// in one transaction through a handle of their own that is closed again, so
// both sides start alike.
void fill(const std::string& file, int64_t count, int64_t first = 1) {
  sqlite3* db = open_direct(file);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = prepare(db, insert_sql());
  for (int64_t id = first; id < first + count; ++id) {
    bind_row_direct(insert, id);
    step_direct(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

constexpr int64_t kRows = 1000;

void BM_Insert_Ours(benchmark::State& state) {
  BenchDatabase db;
  vx::Connection c;
  open_ours(c, db.settings(), state.range(0));
  if (!durability_is(c, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  const std::string sql = insert_sql();
  int64_t id = 0;
  for (auto _ : state) {
    vx::Statement s(c, sql);
    bind_row_ours(s, ++id);
    benchmark::DoNotOptimize(s.execute());
  }
}

void BM_Insert_Direct(benchmark::State& state) {
  BenchDatabase db;
  sqlite3* h = open_direct(db.settings().file, state.range(0));
  if (!durability_is(h, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  sqlite3_stmt* s = prepare(h, insert_sql());
  int64_t id = 0;
  for (auto _ : state) {
    bind_row_direct(s, ++id);
    step_direct(s);
    benchmark::DoNotOptimize(sqlite3_changes(h));
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
}

void BM_SelectByKey_Ours(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kRows);
  vx::Connection c;
  c.open(db.settings(), vx::OpenOptions{});
  const std::string sql = "SELECT " + column_list() + " FROM q WHERE ID = :ID";
  int64_t id = 0;
  for (auto _ : state) {
    vx::Statement s(c, sql);
    s.bind("ID", id++ % kRows + 1);
    vx::ResultSet rows = s.query();
    for (size_t col = 0; col < rows.column_count(); ++col) benchmark::DoNotOptimize(rows.value(0, col));
  }
}

void BM_SelectByKey_Direct(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kRows);
  sqlite3* h = open_direct(db.settings().file);
  sqlite3_stmt* s = prepare(h, "SELECT " + column_list() + " FROM q WHERE ID = :ID");
  int64_t id = 0;
  const int columns = sqlite3_column_count(s);
  for (auto _ : state) {
    sqlite3_bind_int64(s, 1, id++ % kRows + 1);
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int col = 0; col < columns; ++col) {
        if (sqlite3_column_type(s, col) == SQLITE_INTEGER) {
          benchmark::DoNotOptimize(sqlite3_column_int64(s, col));
        } else {
          auto* text = static_cast<const char16_t*>(sqlite3_column_text16(s, col));
          std::u16string copy(text, static_cast<size_t>(sqlite3_column_bytes16(s, col)) / 2);
          benchmark::DoNotOptimize(copy);
        }
      }
    }
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
}

void BM_UpdateOneColumn_Ours(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kRows);
  vx::Connection c;
  open_ours(c, db.settings(), state.range(0));
  if (!durability_is(c, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  int64_t id = 0;
  for (auto _ : state) {
    vx::Statement s(c, "UPDATE q SET N1 = :N1 WHERE ID = :ID");
    s.bind("N1", id).bind("ID", id % kRows + 1);
    ++id;
    if (s.execute() != 1) state.SkipWithError("no row updated");
  }
}

void BM_UpdateOneColumn_Direct(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kRows);
  sqlite3* h = open_direct(db.settings().file, state.range(0));
  if (!durability_is(h, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  sqlite3_stmt* s = prepare(h, "UPDATE q SET N1 = :N1 WHERE ID = :ID");
  int64_t id = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int64(s, 2, id % kRows + 1);
    ++id;
    step_direct(s);
    if (sqlite3_changes(h) != 1) state.SkipWithError("no row updated");
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
}

// Each deleted row is one of many inserted beforehand; when they run out,
// the next ones are inserted outside the timing. The run is bounded by the
// benchmark's time, not by a count of commits.
constexpr int64_t kDeleteRows = 20000;

// Inserts the next rows once every row before `next` is deleted.
void refill_when_empty(benchmark::State& state, const std::string& file, int64_t next) {
  if ((next - 1) % kDeleteRows != 0 || next == 1) return;
  state.PauseTiming();
  fill(file, kDeleteRows, next);
  state.ResumeTiming();
}

void BM_Delete_Ours(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kDeleteRows);
  vx::Connection c;
  open_ours(c, db.settings(), state.range(0));
  if (!durability_is(c, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  int64_t id = 0;
  for (auto _ : state) {
    refill_when_empty(state, db.settings().file, ++id);
    vx::Statement s(c, "DELETE FROM q WHERE ID = :ID");
    s.bind("ID", id);
    if (s.execute() != 1) state.SkipWithError("no row deleted");
  }
}

void BM_Delete_Direct(benchmark::State& state) {
  BenchDatabase db;
  fill(db.settings().file, kDeleteRows);
  sqlite3* h = open_direct(db.settings().file, state.range(0));
  if (!durability_is(h, state.range(0))) state.SkipWithError("not in WAL mode at the durability asked");
  sqlite3_stmt* s = prepare(h, "DELETE FROM q WHERE ID = :ID");
  int64_t id = 0;
  for (auto _ : state) {
    refill_when_empty(state, db.settings().file, ++id);
    sqlite3_bind_int64(s, 1, id);
    step_direct(s);
    if (sqlite3_changes(h) != 1) state.SkipWithError("no row deleted");
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
}

// The writing cases: both durabilities, a warm-up first (the first commits
// of a run wait longer for the disk).
void writing(benchmark::internal::Benchmark* b) {
  b->ArgName("synchronous")->Arg(kFull)->Arg(kNormal)->MinWarmUpTime(0.2);
}

BENCHMARK(BM_Insert_Ours)->Apply(writing);
BENCHMARK(BM_Insert_Direct)->Apply(writing);
BENCHMARK(BM_SelectByKey_Ours);
BENCHMARK(BM_SelectByKey_Direct);
BENCHMARK(BM_UpdateOneColumn_Ours)->Apply(writing);
BENCHMARK(BM_UpdateOneColumn_Direct)->Apply(writing);
BENCHMARK(BM_Delete_Ours)->Apply(writing);
BENCHMARK(BM_Delete_Direct)->Apply(writing);

VX_BENCH_PEER(BM_Insert_Ours, BM_Insert_Direct);
VX_BENCH_PEER(BM_SelectByKey_Ours, BM_SelectByKey_Direct);
VX_BENCH_PEER(BM_UpdateOneColumn_Ours, BM_UpdateOneColumn_Direct);
VX_BENCH_PEER(BM_Delete_Ours, BM_Delete_Direct);

}  // namespace

VX_BENCH_MAIN_WITH_RATIOS()
