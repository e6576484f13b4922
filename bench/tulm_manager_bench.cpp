// The TULM manager's next-document rotation beside its own statements
// replayed directly, the counterpart of queue_manager_bench.cpp for the
// TULM store. A queue with single-document validation holds N documents
// (default 1,000) of 2 blobs each, seeded once and copied for each run. Per
// document one session lists its next document (RecordCount 1) and gives
// it back (DeleteQueueRecord with KeepBlobs), until the queue is empty:
//   copy 1: the loop with the statement trace on, which captures every
//           statement the database receives (the manager's and the audit
//           log's) with its values;
//   then in each of R rounds (the second argument, default 5), on fresh
//   copies, one after the other: the same loop through the manager, timed,
//   and the captured statements replayed in their order with their values,
//   each text prepared once per connection and stepped to its end (its
//   rows read), timed. The ratio is the median of the rounds' ratios, with
//   its range.
// SQLite in WAL mode with the database layer's synchronous=FULL, through
// the sqlite3 C interface; goal: the manager at least 70 % of the replay's
// documents per second. With the PostgreSQL test cluster (VX_PG_FIXTURE)
// the same figures through libpq, without a goal. The audit log writes
// with its defaults. Prints documents per second, the ratio and the
// statements per document; exits with 1 when a run fails (a missed goal
// is printed, the load of the machine can make it).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_installation.h"
#include "config/vx_config_manager.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/named_parameters.h"
#include "platform/db/postgres_test_cluster.h"
#include "platform/db/statement.h"
#include "platform/db/statement_counter.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"
#include "tulm/vx_tulm_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
// Lower bound for the median of replay time divided by manager time. A replay of 0.7 s beside a
// manager loop of 1.0 s gives 0.70, which still counts as met.
constexpr double kGoal = 0.70;
// seed() appends this path to the configuration node and give_back_all() lists by it, so both must
// use the same constant.
constexpr char16_t kQueue[] = u"/QUARNEL/Bench";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The queue node and N documents of 2 blobs, one transaction.
void seed(const vx::bench::BenchInstallation& installation, int documents) {
  {
    TvxConfigManager store(false, u"", u"vx_configuration");
    store.RaiseExceptions = true;
    const std::u16string node = std::u16string(u"/velmo/Software/velmo tulm daemon/Queues") + kQueue;
    // The Id ties the configured queue to its rows: it must equal the 'QBENCH' literal in both
    // INSERT statements below, otherwise the rows belong to another queue.
    store.SetConfigValue(node, u"Id", Variant(u"QBENCH"));
    store.SetConfigValue(node, u"Active", Variant(true));
    store.SetConfigValue(node, u"SingleInstance", Variant(false));
    store.SetConfigValue(node, u"SingleDocValidation", Variant(true));
  }
  vx::Connection connection;
  installation.open(connection);
  connection.begin(true);
  vx::Statement tack(connection,
                     "INSERT INTO vx_tulm_tacks (ID,QUEUEID,STACKID,STATE,KEYHASH,CREATIONDATE,CHANGEDATE,PRIORITY,"
                     "USERNAME,CLIENT,APPLICATION,SUBJECT,METADATA,METATABLEDATA,PROCESSLOG,MESSAGES) VALUES (:ID,"
                     "'QBENCH','vx-000001','IDLE','',:DATE,:DATE,0,'bench','host','bench',:SUBJECT,:META,'','','')");
  vx::Statement blob(connection,
                     "INSERT INTO vx_tulm_blobs (ID,SORTID,TACKID,QUEUEID,STACKID,STATE,CREATIONDATE,USERNAME,"
                     "EXTENSION,MIMETYPE,BLOBNAME,BLOBSIZE,BLOBDATA,BLOBLINK,PAGECOUNT,COMPRESSED) VALUES (:ID,:SORT,"
                     ":TACK,'QBENCH','vx-000001','IDLE',:DATE,'bench','.pdf','application/pdf','page',20000,'',"
                     ":LINK,-1,'0')");
  const TDateTime start = EncodeDateTime(2024, 3, 5, 8, 0, 0, 0);
  const std::string meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxMetaData><Number>4711</Number></vxMetaData>";
  for (int i = 0; i < documents; ++i) {
    const std::u16string id = TvxTools::CreateId().text();
    // TDateTime counts days and a day has 86,400,000 ms, so document i is dated i milliseconds
    // after 08:00. Document 250 gets 08:00:00.250, which gives the documents rising dates in the
    // order of their insertion.
    const Variant date(vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(start + i / 86400000.0, false)));
    // DATE is bound once but stands twice in the statement, so creation and change date are equal.
    tack.bind("ID", Variant(id)).bind("DATE", date).bind("SUBJECT", Variant(u"document " + id));
    tack.bind("META", Variant::FromBytes(meta)).execute();
    // Each document gets the sort numbers 0 and 1. The blob rows leave BLOBDATA empty and carry a
    // link made of their own id and ".pdf"; no file is written for it here.
    for (int32_t sort = 0; sort < 2; ++sort) {
      const std::u16string blob_id = TvxTools::CreateId().text();
      blob.bind("ID", Variant(blob_id)).bind("SORT", Variant(sort)).bind("TACK", Variant(id)).bind("DATE", date);
      blob.bind("LINK", Variant(blob_id + u".pdf")).execute();
    }
  }
  connection.commit();
}

// The loop on the manager of the installation made last; the documents
// handled.
int give_back_all(TvxTULMManager& manager) {
  int handled = 0;
  // The loop ends only on an empty listing, so it relies on each DeleteQueueRecord taking the
  // listed document out of the following listings.
  for (;;) {
    TDocumentQueueRecords list;
    manager.GetQueueRecordHeaders(kQueue, list, u"bench", u"", "BENCHSESSION", 1, u"");
    if (list.empty()) return handled;
    TvxBlobs blobs;
    manager.DeleteQueueRecord(list[0].Id, true, blobs, u"bench");
    ++handled;
  }
}

// Collects the results of one engine. Entry i of both time vectors comes from the same round, and
// print() divides them pairwise, so they must be filled in step. The statement counts come from
// the capture run, not from the timed ones.
struct Figures {
  int documents = 0;
  std::vector<double> manager_seconds;  // one a round
  std::vector<double> replay_seconds;
  size_t statements = 0;
  size_t audit_statements = 0;
  int failed = 0;
  std::string first_failure;
};

// rfind with position 0 is a prefix test and is case-sensitive. Both replays skip these statements
// because they configure their own connections before the clock starts.
bool is_setup_statement(const std::string& sql) { return sql.rfind("PRAGMA", 0) == 0 || sql.rfind("SET ", 0) == 0; }

void note_failure(Figures& figures, const std::string& text) {
  // The counter is compared before it is raised, so only the first failure stores its text and
  // later ones just add to the count.
  if (figures.failed++ == 0) figures.first_failure = text;
}

// --- The SQLite replay ---------------------------------------------------------------

double replay_sqlite(const std::string& file, const std::vector<vx::CapturedStatement>& capture, Figures& figures) {
  // One handle for each connection seen in the capture, so statements that ran on separate
  // connections stay separate in the replay. The captured pointers serve only as keys and are
  // never dereferenced; the connections behind them need not exist any more.
  std::map<const vx::Connection*, sqlite3*> handles;
  std::map<std::pair<sqlite3*, std::string>, sqlite3_stmt*> prepared;
  // The steps point into the caller's capture, which must stay unchanged until the replay ends.
  // Several steps can share one prepared statement, which is why each is reset after its use.
  std::vector<std::pair<sqlite3_stmt*, const vx::CapturedStatement*>> steps;
  for (const vx::CapturedStatement& c : capture) {
    if (is_setup_statement(c.sql)) continue;
    // The reference is to the map's own slot, so opening the database through it stores the handle
    // for the later statements of this connection.
    sqlite3*& db = handles[c.connection];
    if (!db) {
      // The database layer's connection settings.
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      sqlite3_busy_timeout(db, 30000);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    // A failed prepare leaves the slot null. The same text is then tried, and counted as a
    // failure, at its next occurrence, and the timed loop skips the steps that hold a null
    // statement.
    sqlite3_stmt*& statement = prepared[{db, c.sql}];
    if (!statement &&
        sqlite3_prepare_v3(db, c.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
      note_failure(figures, "prepare: " + std::string(sqlite3_errmsg(db)) + " (" + c.sql + ")");
    steps.emplace_back(statement, &c);
  }
  // Opening, connection settings and preparing are done by now, so the time covers binding,
  // stepping, reading the rows and resetting.
  const Clock::time_point start = Clock::now();
  for (const auto& [statement, c] : steps) {
    if (!statement) continue;
    for (const vx::NamedValue& p : c->params) {
      const int index = sqlite3_bind_parameter_index(statement, (":" + p.name).c_str());
      // Index 0 means that the statement has no parameter of this name, so there is nothing to
      // bind.
      if (index == 0) continue;
      // As the database layer binds them.
      const uint16_t type = p.value.VarType();
      // The order of the tests decides the binding: null and empty first, then text and bytes by
      // their stored content, then dates and reals. Whatever is left, such as integers and
      // Booleans, goes in as a 64-bit integer.
      if (type == varEmpty || type == varNull) {
        sqlite3_bind_null(statement, index);
      } else if (const std::u16string* text = p.value.text()) {
        // The length is in bytes, two for each UTF-16 unit: "document" with 8 units is passed as
        // 16.
        sqlite3_bind_text16(statement, index, text->data(), int(text->size() * 2), SQLITE_TRANSIENT);
      } else if (const std::string* bytes = p.value.bytes()) {
        sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
      } else if (type == varDate) {
        const std::string date = vx::date_time_text(p.value.to_date());
        // SQLITE_TRANSIENT makes SQLite copy the text at once. That is needed here, because the
        // local string is gone before the statement is stepped.
        sqlite3_bind_text(statement, index, date.data(), int(date.size()), SQLITE_TRANSIENT);
      } else if (type == varDouble || type == varSingle) {
        sqlite3_bind_double(statement, index, p.value.to_double());
      } else {
        sqlite3_bind_int64(statement, index, p.value.to_int64());
      }
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
      for (int col = 0; col < sqlite3_column_count(statement); ++col) {
        // The type is asked before the value is read, since sqlite3_column_text16 may convert the
        // column and the type is undefined after a conversion.
        if (sqlite3_column_type(statement, col) == SQLITE_BLOB) {
          std::string bytes(static_cast<const char*>(sqlite3_column_blob(statement, col)),
                            size_t(sqlite3_column_bytes(statement, col)));
          // The empty asm takes the pointer and claims to touch memory, so the compiler can't drop
          // the copy of the column as unused.
          asm volatile("" : : "r"(bytes.data()) : "memory");
        } else if (const void* text = sqlite3_column_text16(statement, col)) {
          // The byte count is halved to get UTF-16 units, so 40 bytes become 20. An SQL NULL
          // returns a null pointer and never gets here.
          std::u16string value(static_cast<const char16_t*>(text), size_t(sqlite3_column_bytes16(statement, col)) / 2);
          asm volatile("" : : "r"(value.data()) : "memory");
        }
      }
    // Any end other than SQLITE_DONE is a failure, for instance SQLITE_BUSY once the 30-second
    // busy timeout has run out.
    if (rc != SQLITE_DONE) note_failure(figures, std::string(sqlite3_errstr(rc)) + " (" + c->sql + ")");
    // The reset makes the statement usable for its next step but keeps the bound values. Clearing
    // them as well means that a parameter without a value next time is NULL instead of the
    // previous document's value.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  const double seconds = seconds_since(start);
  // Statements are finalized before their handles are closed, because sqlite3_close refuses a
  // connection that still has open statements. Finalizing a null entry left by a failed prepare
  // does nothing.
  for (auto& [key, statement] : prepared) sqlite3_finalize(statement);
  for (auto& [connection, db] : handles) sqlite3_close(db);
  return seconds;
}

// --- The libpq replay ------------------------------------------------------------------

bool pg_succeeded(const PGresult* result) {
  // libpq can return a null result, for example when memory runs out; it is treated as a fatal
  // error.
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

double replay_postgres(const vx::ConnectionSettings& s, const std::vector<vx::CapturedStatement>& capture,
                       Figures& figures) {
  // One statement to send, in captured order. With an empty name the text goes through PQexec;
  // otherwise the prepared statement is run, and names gives the parameter name for each position.
  struct PgStep {
    PGconn* conn = nullptr;
    const vx::CapturedStatement* statement = nullptr;
    std::string name;  // empty: a plain command
    std::vector<std::string> names;
  };
  std::map<const vx::Connection*, PGconn*> conns;
  std::map<std::pair<PGconn*, std::string>, std::pair<std::string, std::vector<std::string>>> prepared;
  std::vector<PgStep> steps;
  const vx::Dialect& dialect = vx::dialect_of(vx::DbEngine::postgresql);
  for (const vx::CapturedStatement& c : capture) {
    if (is_setup_statement(c.sql)) continue;
    PGconn*& conn = conns[c.connection];
    if (!conn) {
      const char* keys[] = {"host", "port", "dbname", "user", "sslmode", "client_encoding", "application_name",
                            nullptr};
      const char* values[] = {s.host.c_str(),     s.port.c_str(), s.database.c_str(), s.user.c_str(),
                              s.ssl_mode.c_str(), "UTF8",         "vxkesp",           nullptr};
      conn = PQconnectdbParams(keys, values, 0);
      // libpq prints server notices to stderr by default; the empty processor keeps them out of
      // the benchmark's output.
      PQsetNoticeProcessor(
          conn, [](void*, const char*) {}, nullptr);
      PQclear(PQexec(conn, "SET datestyle = 'ISO, YMD'; SET TIME ZONE 'UTC'"));
    }
    PgStep step{conn, &c, "", {}};
    const bool transaction = c.sql == dialect.begin_statement || c.sql == dialect.begin_write_statement ||
                             c.sql == dialect.commit_statement || c.sql == dialect.rollback_statement;
    if (!transaction) {
      auto [it, added] = prepared.try_emplace({conn, c.sql});
      if (added) {
        const vx::RewrittenSql rewritten = vx::rewrite_named_parameters(c.sql);
        // The size already includes the new entry, so the first statement is called "s1". The map
        // spans all connections, so no number is used twice.
        it->second.first = "s" + std::to_string(prepared.size());
        it->second.second = rewritten.names;
        PGresult* result = PQprepare(conn, it->second.first.c_str(), rewritten.sql.c_str(), 0, nullptr);
        if (!pg_succeeded(result)) note_failure(figures, "prepare: " + std::string(PQerrorMessage(conn)));
        PQclear(result);
      }
      step.name = it->second.first;
      step.names = it->second.second;
    }
    steps.push_back(std::move(step));
  }
  const Clock::time_point start = Clock::now();
  for (const PgStep& step : steps) {
    PGresult* result = nullptr;
    if (step.name.empty()) {
      result = PQexec(step.conn, step.statement->sql.c_str());
    } else {
      std::vector<std::string> texts(step.names.size());
      // A null pointer is how libpq receives SQL NULL, so positions whose value is null, empty or
      // absent from the capture simply keep this start value.
      std::vector<const char*> values(step.names.size(), nullptr);
      std::vector<int> lengths(step.names.size(), 0), formats(step.names.size(), 0);
      for (size_t i = 0; i < step.names.size(); ++i)
        for (const vx::NamedValue& p : step.statement->params) {
          if (p.name != step.names[i] || p.value.is_null() || p.value.is_empty()) continue;
          // As the database layer sends them.
          const uint16_t type = p.value.VarType();
          if (const std::string* bytes = p.value.bytes()) {
            texts[i] = *bytes;
            // Format 1 sends the bytes in binary, with the length taken from lengths. The other
            // values stay in text format, where libpq reads up to the terminating zero.
            formats[i] = 1;
          } else if (type == varBoolean) {
            texts[i] = p.value.to_bool() ? "true" : "false";
          } else if (type == varDate) {
            texts[i] = vx::date_time_text(p.value.to_date());
          } else if (const std::u16string* text = p.value.text()) {
            texts[i] = vx::utf16_to_utf8(*text);
          } else {
            texts[i] = vx::utf16_to_utf8(p.value.to_string());
          }
          // The pointer stays valid until the call because texts got its full size before the loop
          // and is not resized.
          values[i] = texts[i].data();
          lengths[i] = int(texts[i].size());
        }
      result = PQexecPrepared(step.conn, step.name.c_str(), int(values.size()), values.data(), lengths.data(),
                              formats.data(), 0);
    }
    if (!pg_succeeded(result)) note_failure(figures, PQerrorMessage(step.conn) + (" (" + step.statement->sql + ")"));
    for (int row = 0; row < PQntuples(result); ++row)
      for (int col = 0; col < PQnfields(result); ++col) {
        std::string value(PQgetvalue(result, row, col), size_t(PQgetlength(result, row, col)));
        asm volatile("" : : "r"(value.data()) : "memory");
      }
    PQclear(result);
  }
  const double seconds = seconds_since(start);
  for (auto& [connection, conn] : conns) PQfinish(conn);
  return seconds;
}

// --- One engine ------------------------------------------------------------------------

// `copy(n)` gives the connection string of copy n made from the seeded
// database; `replay(n, capture, figures)` replays on copy n, made before.
template <typename CopyFn, typename ReplayFn>
Figures measure(CopyFn copy, ReplayFn replay, int rounds) {
  Figures figures;
  std::vector<vx::CapturedStatement> capture;
  {
    // The manager works on the installation made last, so the installation is built first and, by
    // the reverse order of destruction, outlives the manager.
    vx::bench::BenchInstallation installation("tulmbench1", copy(1));
    TvxTULMManager manager;
    // The capture starts after the manager is constructed, and the timed loops below start their
    // clock at the same point, so the replay stands for the same stretch of work.
    vx::StatementCounter::start_capture();
    figures.documents = give_back_all(manager);
    capture = vx::StatementCounter::stop_capture();
  }
  figures.statements = capture.size();
  for (const vx::CapturedStatement& c : capture)
    if (c.sql.find("vx_log") != std::string::npos || c.sql.find("vx_meta") != std::string::npos)
      ++figures.audit_statements;
  for (int round = 0; round < rounds; ++round) {
    // Copy 1 served the capture, so round 0 takes copies 2 and 3, round 1 takes 4 and 5, and so
    // on. Neither side meets a database that the other has already emptied.
    const int manager_copy = 2 + 2 * round, replay_copy = 3 + 2 * round;
    {
      vx::bench::BenchInstallation installation("tulmbench" + std::to_string(manager_copy), copy(manager_copy));
      TvxTULMManager manager;
      const Clock::time_point start = Clock::now();
      const int handled = give_back_all(manager);
      figures.manager_seconds.push_back(seconds_since(start));
      // The replay repeats the work of the capture run, so a loop that handled another number of
      // documents can't be compared with it.
      if (handled != figures.documents) note_failure(figures, "a timed loop handled another number of documents");
    }
    // The returned connection string isn't needed: the replay finds the copy by its number. The
    // copying itself is not part of the measured time.
    copy(replay_copy);
    figures.replay_seconds.push_back(replay(replay_copy, capture, figures));
  }
  return figures;
}

// Takes the values by copy, so sorting leaves the round order in Figures intact. An even count
// averages the two middle values: 1, 2, 3 and 4 give 2.5. An empty list gives 0.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Prints the figures: rates from the medians of the rounds' times, the
// ratio as the median of the rounds' ratios with its range.
void print(const char* engine, const Figures& f, bool with_goal) {
  std::vector<double> ratios;
  // Both sides handle the same number of documents, so the manager's rate divided by the replay's
  // equals replay time over manager time. With 1.6 s for the replay and 2.0 s for the manager the
  // ratio is 0.8.
  for (size_t i = 0; i < f.manager_seconds.size() && i < f.replay_seconds.size(); ++i)
    ratios.push_back(f.replay_seconds[i] / f.manager_seconds[i]);
  const double manager_seconds = median_of(f.manager_seconds), replay_seconds = median_of(f.replay_seconds);
  const double ratio = median_of(ratios);
  std::printf("%s\n", engine);
  std::printf("  statements per document: %s (audit log %s)\n", fixed(double(f.statements) / f.documents, 2).c_str(),
              fixed(double(f.audit_statements) / f.documents, 2).c_str());
  std::printf("  manager: %s documents/s (%s s, median of %zu rounds)\n",
              fixed(f.documents / manager_seconds, 0).c_str(), fixed(manager_seconds, 3).c_str(),
              f.manager_seconds.size());
  std::printf("  replay:  %s documents/s (%s s)\n", fixed(f.documents / replay_seconds, 0).c_str(),
              fixed(replay_seconds, 3).c_str());
  // The range needs at least one ratio, since min_element and max_element are dereferenced
  // directly; main() keeps the rounds at 1 or more. The goal is tested on the unrounded ratio.
  std::printf("  manager / replay: %s %% [%s-%s]%s\n", fixed(100 * ratio, 1).c_str(),
              fixed(100 * *std::min_element(ratios.begin(), ratios.end()), 1).c_str(),
              fixed(100 * *std::max_element(ratios.begin(), ratios.end()), 1).c_str(),
              with_goal ? (ratio >= kGoal ? " (goal at least 70 %: met)" : " (goal at least 70 %: missed)") : "");
  if (f.failed) std::printf("  %d replayed statements failed (first: %s)\n", f.failed, f.first_failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  // Line buffering shows each line as it is finished, even when the output goes to a pipe or a
  // file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // atoi returns 0 for text that is not a number, so such an argument, like 0 or a negative one,
  // ends up as 1.
  const int documents = std::max(argc > 1 ? std::atoi(argv[1]) : 1000, 1);
  const int rounds = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);
  // Without the trace there would be no captured statements to replay, so the run stops before any
  // database is made.
  if (!vx::StatementCounter::available()) {
    std::printf("the statement trace is not compiled in\n");
    return 1;
  }
  std::printf("TULM next-document listing and give-back: %d documents of 2 blobs, single-document validation, "
              "%d rounds\n",
              documents, rounds);
  int result = 0;
  try {
    vx::bench::BenchInstallation seeded("tulmbench", u"");
    seed(seeded, documents);
    const std::string master = seeded.database_file();
    {
      vx::Connection connection;
      seeded.open(connection);
      // The copies below take only the main database file. The checkpoint moves the seeded rows
      // out of the write-ahead log into it; rows still in the log would be missing from every
      // copy.
      connection.run_script("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    auto sqlite_copy = [&](int n) {
      const std::string file = master + ".copy" + std::to_string(n);
      std::filesystem::copy_file(master, file, std::filesystem::copy_options::overwrite_existing);
      return vx::utf8_to_utf16("Provider=SQLite;Data Source=" + file);
    };
    auto sqlite_replay = [&](int n, const std::vector<vx::CapturedStatement>& capture, Figures& f) {
      // The name must be formed as in sqlite_copy, because the replay opens the file directly
      // instead of using the connection string.
      return replay_sqlite(master + ".copy" + std::to_string(n), capture, f);
    };
    const Figures sqlite = measure(sqlite_copy, sqlite_replay, rounds);
    print("SQLite (WAL, synchronous=FULL), replay through the sqlite3 C interface", sqlite, true);
    if (sqlite.failed) result = 1;
  } catch (const std::exception& e) {
    std::printf("SQLite: failed (%s)\n", e.what());
    result = 1;
  }

  const vx::test::PostgresCluster cluster = vx::test::PostgresCluster::from_environment();
  if (!cluster.skip_reason.empty() || !cluster.failure.empty()) {
    std::printf("PostgreSQL: not measured (no PostgreSQL cluster)\n");
    return result;
  }
  try {
    // The process id keeps the databases of two runs on the same cluster apart.
    const std::string prefix = "vxtulmbench_" + std::to_string(getpid());
    const std::string base = "Provider=PostgreSQL;Host=" + cluster.host + ";Port=" + cluster.port +
                             ";User ID=" + cluster.user + ";SSL Mode=disable;Database=";
    vx::Connection admin;
    vx::open_system_database(admin, vx::utf8_to_utf16(base + "postgres"), vx::OpenOptions{});
    // One copy for the capture and two for each round: 5 rounds make 11. The loops over n also
    // include 0, the seeded database.
    const int copies = 1 + 2 * rounds;
    for (int n = 0; n <= copies; ++n) admin.run_script("DROP DATABASE IF EXISTS " + prefix + "_" + std::to_string(n));
    // template0 is named because PostgreSQL accepts an encoding that differs from the template's
    // only with it.
    admin.run_script("CREATE DATABASE " + prefix + "_0 ENCODING 'UTF8' TEMPLATE template0");
    {
      // The block ends the installation before the first copy, since PostgreSQL refuses to use a
      // database as a template while other sessions are connected to it.
      vx::bench::BenchInstallation seeded("tulmbenchpg", vx::utf8_to_utf16(base + prefix + "_0"));
      seed(seeded, documents);
    }
    auto pg_copy = [&](int n) {
      const std::string name = prefix + "_" + std::to_string(n);
      vx::Connection fresh;
      vx::open_system_database(fresh, vx::utf8_to_utf16(base + "postgres"), vx::OpenOptions{});
      fresh.run_script("CREATE DATABASE " + name + " TEMPLATE " + prefix + "_0");
      return vx::utf8_to_utf16(base + name);
    };
    auto pg_replay = [&](int n, const std::vector<vx::CapturedStatement>& capture, Figures& f) {
      return replay_postgres(cluster.settings(prefix + "_" + std::to_string(n)), capture, f);
    };
    const Figures postgres = measure(pg_copy, pg_replay, rounds);
    print("PostgreSQL, replay through libpq", postgres, false);
    // FORCE ends sessions that are still connected to a database, which would otherwise make the
    // drop fail.
    for (int n = 0; n <= copies; ++n)
      admin.run_script("DROP DATABASE IF EXISTS " + prefix + "_" + std::to_string(n) + " WITH (FORCE)");
  } catch (const std::exception& e) {
    std::printf("PostgreSQL: failed (%s)\n", e.what());
  }
  return result;
}
