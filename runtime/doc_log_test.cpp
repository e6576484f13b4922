// The document audit log on SQLite and PostgreSQL: the installation's link
// file names the case's database; the store's four settings come from a
// fake reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_test_support.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "runtime/doc_log_connection.h"
#include "runtime/doc_log_settings.h"
#include "runtime/vx_console_tools.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

class DocLogTest : public vx::test::DbEngineTest {
 protected:
  void SetUp() override {
    vx::test::DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    saver_ = std::make_unique<vx::test::ProcessSettingsSaver>();
    if (const char* velmosys = getenv("VELMOSYS")) saved_velmosys_ = velmosys;
    unsetenv("VELMOSYS");
    registry_ = std::make_unique<vx::test::ScopedRegistryFolder>(temp_.folder() + "registry/");
    const std::string root = temp_.folder() + "velmo/";
    std::filesystem::create_directories(root + "cfg");
    Variant path(vx::utf8_to_utf16(root));
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Path", path, true));
    ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(root + "cfg/vxsyscfg.udl"), db().connection_string()));
    db().open(connection_);
    vx::create_database_tables(connection_, {&vx::schema_part_runtime()});
    connection_.run_script("ALTER TABLE vx_log ADD COLUMN META_INVOICENO VARCHAR(64)");
    clock_ = std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)));
    vx::doc_log_settings_reader_setting().set([this](const std::u16string&) {
      ++settings_reads_;
      return std::optional<vx::DocLogSettings>(settings_);
    });
    tools_ = std::make_unique<TvxConsoleTools>(false);
    tools_->LogToFile = false;
    tools_->AsService = true;
    tools_->ServerTechName = u"VxKespSrv";
  }
  void TearDown() override {
    vx::AuditConnection::close_kept();
    tools_.reset();
    clock_.reset();
    connection_.close();
    registry_.reset();
    if (saved_velmosys_) setenv("VELMOSYS", saved_velmosys_->c_str(), 1);
    saver_.reset();
    vx::test::DbEngineTest::TearDown();
  }

  bool log(const std::u16string& text, const TvxMetaData& meta = {}) {
    return tools_->DocLog(vxLog_Modify, text, TIdType("D"), TIdType(""), u"", u"", u"", meta);
  }
  int64_t count(const std::string& sql) { return vx::Statement(connection_, sql).query().value(0, 0).to_int64(); }
  void insert_old_row() {
    vx::Statement(connection_, "INSERT INTO vx_log (DOCID, CREATIONDATE) VALUES ('OLD', :D)")
        .bind("D", Variant::FromDate(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)))
        .execute();
  }
  TvxMetaData metadata() {
    TvxMetaField invoice;
    invoice.IntField = u"INVNO";
    invoice.ExtField = u"InvoiceNo";
    invoice.Value = u"R-17";
    invoice.VarValue = Variant(std::u16string(u"R-17"));
    TvxMetaField other;
    other.IntField = u"CUSTOMER";
    other.ExtField = u"Customer";
    other.Value = u"ACME";
    other.VarValue = Variant(std::u16string(u"ACME"));
    return {invoice, other};
  }

  vx::test::TempDir temp_ {"vx_doclog_"};
  vx::Connection connection_;
  vx::DocLogSettings settings_;
  int settings_reads_ = 0;
  std::unique_ptr<TvxConsoleTools> tools_;

 private:
  std::unique_ptr<vx::test::ProcessSettingsSaver> saver_;
  std::unique_ptr<vx::test::ScopedRegistryFolder> registry_;
  std::unique_ptr<vx::ScopedClock> clock_;
  std::optional<std::string> saved_velmosys_;
};

TEST_P(DocLogTest, RowWithDefaultsAndMetaColumns) {
  ASSERT_TRUE(tools_->DocLog(vxLog_Create, u"Created", TIdType("D1"), TIdType("S1"), u"", u"", u"Scanner",
                             metadata()));
  const vx::ResultSet rows = vx::Statement(connection_,
      "SELECT DOCID, STACKID, USERNAME, SERVICE, APPLICATION, HOST, LOGTYPE, LOGTEXT, META_INVOICENO, CREATIONDATE "
      "FROM vx_log").query();
  ASSERT_EQ(rows.row_count(), 1u);
  const char* expected[] = {"D1", "S1", "system", "vxkespsrv", "scanner", "localhost", "create", "Created", "R-17"};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(vx::utf16_to_utf8(rows.value(0, i).to_string()), expected[i]) << i;
  EXPECT_DOUBLE_EQ(rows.value(0, 9).to_date(), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_EQ(tools_->DocLogMetaFields.Text(), u"META_INVOICENO\r\n");
  EXPECT_EQ(tools_->DocLogCount.load(), 1u);

  // Filtered by DocLogLevel: nothing written, true.
  EXPECT_TRUE(tools_->DocLog(vxLog_Trace, u"t", TIdType("D1"), TIdType(""), u"h", u"u", u"a", {}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 1);
  // With the audit rows off the result is false.
  settings_.doc_log_create = false;
  tools_->WriteDocMetaDatabase = true;  // so that the settings are read again
  EXPECT_FALSE(tools_->DocLog(vxLog_Info, u"i", TIdType("D1"), TIdType(""), u"", u"", u"", {}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 1);
}

TEST_P(DocLogTest, RetentionRunsAtTheFirstAndEveryThousandthRow) {
  insert_old_row();
  ASSERT_TRUE(tools_->DocLog(vxLog_Info, u"first", TIdType("D"), TIdType(""), u"", u"", u"", {}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log WHERE DOCID = 'OLD'"), 0);
  EXPECT_EQ(settings_reads_, 2);  // read until the first row is written
  tools_->DocLog(vxLog_Info, u"second", TIdType("D"), TIdType(""), u"", u"", u"", {});
  EXPECT_EQ(settings_reads_, 2);

  insert_old_row();
  tools_->DocLogCount = 998;
  tools_->DocLog(vxLog_Info, u"999th", TIdType("D"), TIdType(""), u"", u"", u"", {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log WHERE DOCID = 'OLD'"), 1);
  tools_->DocLog(vxLog_Info, u"1000th", TIdType("D"), TIdType(""), u"", u"", u"", {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log WHERE DOCID = 'OLD'"), 0);

  insert_old_row();
  tools_->DocLogCount = 1999;
  tools_->DocLogRetention = 0;
  tools_->DocLog(vxLog_Info, u"2000th", TIdType("D"), TIdType(""), u"", u"", u"", {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log WHERE DOCID = 'OLD'"), 1);
}

TEST_P(DocLogTest, MetaRowsFollowCreateModifyAndDelete) {
  settings_.doc_meta_create = true;
  const TvxMetaData meta = metadata();
  ASSERT_TRUE(tools_->DocLog(vxLog_Create, u"c", TIdType("D2"), TIdType(""), u"", u"", u"", meta));
  ASSERT_TRUE(tools_->DocLog(vxLog_Create, u"c", TIdType("D2"), TIdType(""), u"", u"", u"", meta));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_meta WHERE DOCID = 'D2'"), 4);  // create adds
  ASSERT_TRUE(tools_->DocLog(vxLog_Modify, u"m", TIdType("D2"), TIdType(""), u"", u"", u"", {meta[0]}));
  const vx::ResultSet rows = vx::Statement(connection_, "SELECT FIELDNAME, FIELDVALUE FROM vx_meta").query();
  ASSERT_EQ(rows.row_count(), 1u);  // modify replaces
  EXPECT_EQ(rows.value(0, 0).to_string(), u"INVNO");
  EXPECT_EQ(rows.value(0, 1).to_string(), u"R-17");
  ASSERT_TRUE(tools_->DocLog(vxLog_Info, u"i", TIdType("D2"), TIdType(""), u"", u"", u"", meta));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_meta"), 1);  // other types change nothing
  ASSERT_TRUE(tools_->DocLog(vxLog_Delete, u"d", TIdType("D2"), TIdType(""), u"", u"", u"", meta));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_meta"), 0);
  EXPECT_GE(settings_reads_, 10);  // with DocMetaCreate on, read at every call
}

TEST_P(DocLogTest, MetaValueTheColumnCannotTakeLeavesItEmpty) {
  connection_.run_script("ALTER TABLE vx_log ADD COLUMN META_AMOUNT INTEGER");
  TvxMetaData meta = metadata();
  meta[1].ExtField = u"amount";
  meta[1].VarValue = Variant(std::u16string(u"not a number"));
  ASSERT_TRUE(tools_->DocLog(vxLog_Info, u"i", TIdType("D"), TIdType(""), u"", u"", u"", meta));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 1);
  if (GetParam() == vx::DbEngine::postgresql) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log WHERE META_AMOUNT IS NULL"), 1);
  }
}

TEST_P(DocLogTest, MissingTableGivesFalse) {
  connection_.run_script("DROP TABLE vx_log");
  EXPECT_FALSE(tools_->DocLog(vxLog_Info, u"i", TIdType("D"), TIdType(""), u"", u"", u"", {}));
}

TEST_P(DocLogTest, CallsOnOneThreadShareOneConnectionUntilOneFails) {
  settings_.doc_meta_create = true;  // every step of a call: shape, insert, clean-up, meta rows
  const uint64_t opened = vx::AuditConnection::opened();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(log(u"m" + vx::utf8_to_utf16(std::to_string(i)), metadata())) << i;
  EXPECT_EQ(vx::AuditConnection::opened() - opened, 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 20);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_meta"), 2);

  // A failed call closes its connection; the next one opens a new one.
  connection_.run_script("ALTER TABLE vx_meta RENAME TO vx_meta_away");
  EXPECT_FALSE(log(u"fails at the meta rows", metadata()));
  connection_.run_script("ALTER TABLE vx_meta_away RENAME TO vx_meta");
  EXPECT_TRUE(log(u"again", metadata()));
  EXPECT_TRUE(log(u"and again", metadata()));
  EXPECT_EQ(vx::AuditConnection::opened() - opened, 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 23);  // the failed call's row stays
}

TEST_P(DocLogTest, ColumnAddedWhileRunningIsSeenOnTheKeptConnection) {
  ASSERT_TRUE(log(u"before", metadata()));
  connection_.run_script("ALTER TABLE vx_log ADD COLUMN META_CUSTOMER VARCHAR(64)");
  ASSERT_TRUE(log(u"after", metadata()));
  EXPECT_EQ(tools_->DocLogMetaFields.Text(), u"META_INVOICENO\r\nMETA_CUSTOMER\r\n");
  const vx::ResultSet rows =
      vx::Statement(connection_, "SELECT LOGTEXT, META_CUSTOMER FROM vx_log ORDER BY LOGTEXT").query();
  ASSERT_EQ(rows.row_count(), 2u);
  EXPECT_EQ(rows.value(0, 0).to_string(), u"after");
  EXPECT_EQ(rows.value(0, 1).to_string(), u"ACME");
  EXPECT_TRUE(rows.is_null(1, 1));
}

// The columns are worked out once per list of columns: columns dropped and
// added again while the program runs are seen at the next call.
TEST_P(DocLogTest, ColumnsDroppedAndAddedAgainAreSeenAtTheNextCall) {
  ASSERT_TRUE(log(u"first", metadata()));
  connection_.run_script("ALTER TABLE vx_log DROP COLUMN META_INVOICENO");
  connection_.run_script("ALTER TABLE vx_log DROP COLUMN HOST");
  ASSERT_TRUE(log(u"second", metadata()));
  EXPECT_EQ(tools_->DocLogMetaFields.Text(), u"");
  connection_.run_script("ALTER TABLE vx_log ADD COLUMN HOST VARCHAR(64)");
  ASSERT_TRUE(log(u"third", metadata()));
  const vx::ResultSet rows = vx::Statement(connection_, "SELECT LOGTEXT, HOST FROM vx_log ORDER BY LOGTEXT").query();
  ASSERT_EQ(rows.row_count(), 3u);
  EXPECT_EQ(rows.value(0, 0).to_string(), u"first");
  EXPECT_TRUE(rows.is_null(1, 1)) << "second";
  EXPECT_EQ(rows.value(2, 1).to_string(), u"localhost");
}

// PostgreSQL: the server ends the kept connection's session; SQLite: the
// database file is deleted and created again under its name. The next call
// writes on a fresh connection into the database as it is now.
TEST_P(DocLogTest, KeptConnectionThatNoLongerServesIsReplaced) {
  ASSERT_TRUE(log(u"first"));
  const uint64_t opened = vx::AuditConnection::opened();
  if (GetParam() == vx::DbEngine::postgresql) {
    const vx::ResultSet ended = vx::Statement(connection_,
        "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()").query();
    ASSERT_EQ(ended.row_count(), 1u);
    ASSERT_TRUE(ended.value(0, 0).to_bool());
  } else {
    connection_.close();
    const std::string file = db().settings().file;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    db().open(connection_);
    vx::create_database_tables(connection_, {&vx::schema_part_runtime()});
  }
  ASSERT_TRUE(log(u"second"));
  EXPECT_EQ(vx::AuditConnection::opened() - opened, 1u);
  const vx::ResultSet rows = vx::Statement(connection_, "SELECT LOGTEXT FROM vx_log WHERE DOCID = 'D'").query();
  ASSERT_EQ(rows.row_count(), GetParam() == vx::DbEngine::postgresql ? 2u : 1u);
  EXPECT_EQ(rows.value(rows.row_count() - 1, 0).to_string(), u"second");
}

// In a check scope (a document's run) the kept connection is checked at
// its first call only; every line is still written, a failed call still
// closes the connection and the next one checks a new one, and after the
// scope each call checks again.
TEST_P(DocLogTest, CheckScopeChecksTheKeptConnectionOnceUntilACallFails) {
  ASSERT_TRUE(log(u"before"));
  uint64_t checks = vx::AuditConnection::checks();
  {
    vx::AuditCheckScope scope;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(log(u"in " + vx::utf8_to_utf16(std::to_string(i)))) << i;
    EXPECT_EQ(vx::AuditConnection::checks() - checks, 1u);
    {
      vx::AuditCheckScope nested;
      ASSERT_TRUE(log(u"nested"));
    }
    ASSERT_TRUE(log(u"after nested"));
    EXPECT_EQ(vx::AuditConnection::checks() - checks, 1u);

    const uint64_t opened = vx::AuditConnection::opened();
    connection_.run_script("ALTER TABLE vx_log RENAME TO vx_log_away");
    EXPECT_FALSE(log(u"fails"));
    connection_.run_script("ALTER TABLE vx_log_away RENAME TO vx_log");
    checks = vx::AuditConnection::checks();
    ASSERT_TRUE(log(u"again"));
    ASSERT_TRUE(log(u"and again"));
    EXPECT_EQ(vx::AuditConnection::checks() - checks, 1u);
    EXPECT_EQ(vx::AuditConnection::opened() - opened, 2u);  // the failed call's and the one after it
  }
  checks = vx::AuditConnection::checks();
  ASSERT_TRUE(log(u"after"));
  ASSERT_TRUE(log(u"after again"));
  EXPECT_EQ(vx::AuditConnection::checks() - checks, 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 27);
}

// A database replaced between two scopes is seen at the next scope's first call.
TEST_P(DocLogTest, ReplacedSqliteFileIsSeenInTheNextScope) {
  if (GetParam() != vx::DbEngine::sqlite) GTEST_SKIP() << "SQLite only";
  {
    vx::AuditCheckScope scope;
    ASSERT_TRUE(log(u"first"));
  }
  connection_.close();
  const std::string file = db().settings().file;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
  db().open(connection_);
  vx::create_database_tables(connection_, {&vx::schema_part_runtime()});
  {
    vx::AuditCheckScope scope;
    ASSERT_TRUE(log(u"second"));
  }
  const vx::ResultSet rows = vx::Statement(connection_, "SELECT LOGTEXT FROM vx_log").query();
  ASSERT_EQ(rows.row_count(), 1u);
  EXPECT_EQ(rows.value(0, 0).to_string(), u"second");
}

TEST_P(DocLogTest, IdleKeptSqliteConnectionHoldsNoReadLock) {
  if (GetParam() != vx::DbEngine::sqlite) GTEST_SKIP() << "SQLite only";
  ASSERT_TRUE(log(u"kept"));
  // A checkpoint that must wait for no reader: its first column is 1 when
  // a reader held it back.
  const vx::ResultSet checkpoint = vx::Statement(connection_, "PRAGMA wal_checkpoint(TRUNCATE)").query();
  ASSERT_EQ(checkpoint.row_count(), 1u);
  EXPECT_EQ(checkpoint.value(0, 0).to_int64(), 0);
  connection_.set_command_timeout(1);
  connection_.begin(true);
  connection_.run_script("DELETE FROM vx_log");
  connection_.commit();
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 0);
}

TEST_P(DocLogTest, ThreadsWriteConcurrentlyEachOnItsOwnConnection) {
  constexpr int kThreads = 3, kCalls = 40;
  const uint64_t opened = vx::AuditConnection::opened();
  std::vector<std::thread> threads;
  std::vector<int> written(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) written[t] += log(u"t" + vx::utf8_to_utf16(std::to_string(t))) ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(written[t], kCalls) << t;
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), kThreads * kCalls);
  EXPECT_EQ(vx::AuditConnection::opened() - opened, static_cast<uint64_t>(kThreads));
  if (GetParam() == vx::DbEngine::postgresql) {
    // The threads' connections ended with them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"), 0);
  }
}

// A stop while another session holds vx_log: the line that waits gives up
// at the stop's grace and answers false; from then on every call, on any
// thread, answers false without touching the database (no check, no new
// connection, no statement to cancel) until the stop is taken back.
TEST_P(DocLogTest, AfterAWaitGivenUpForTheStopCallsAnswerFalseWithoutTheDatabase) {
  ASSERT_TRUE(log(u"before"));
  connection_.run_script(GetParam() == vx::DbEngine::sqlite ? "BEGIN EXCLUSIVE"
                                                            : "BEGIN; LOCK TABLE vx_log IN ACCESS EXCLUSIVE MODE");
  vx::abandon_database_waits();
  const bool waited = log(u"waits for the lock");
  const uint64_t opened = vx::AuditConnection::opened();
  const uint64_t checks = vx::AuditConnection::checks();
  std::vector<bool> later;
  for (int i = 0; i < 3; ++i) later.push_back(log(u"later"));
  std::thread([&] { later.push_back(log(u"another thread")); }).join();
  later.push_back(tools_->DocLog(u"INFO", u"by its text", TIdType("D"), TIdType(""), u"", u"", u"", {}, vxLog_Info));
  const uint64_t opened_later = vx::AuditConnection::opened() - opened;
  const uint64_t checks_later = vx::AuditConnection::checks() - checks;
  vx::resume_database_waits();
  connection_.run_script("ROLLBACK");
  EXPECT_FALSE(waited);
  EXPECT_EQ(later, std::vector<bool>(5, false));
  EXPECT_EQ(opened_later, 0u);
  EXPECT_EQ(checks_later, 0u);
  EXPECT_TRUE(log(u"after"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_log"), 2);
}

VX_INSTANTIATE_DB_ENGINES(DocLogTest);

}  // namespace
