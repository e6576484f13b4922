/*
 * Runs the daemon's connections against real test databases and checks their data sets, row
 * limits, log lines and rebuilds. The fixture fills a table with five rows, writes a link file for
 * it and puts a fixed clock and in-memory console tools in place; each parameterised test then
 * calls Open before anything else. Log lines are read through a cursor, so a test first discards
 * the start-up lines and then sees only what its own step logged. On PostgreSQL the traffic passes
 * through a relay, which lets a test break the line. The last test needs no database and covers a
 * missing link file.
 */
#include "daemon/daemon_connections.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemon/loopback_relay_test_util.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_error.h"
#include "platform/db/db_test_support.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// An installation whose link file names a database of the engine (on
// PostgreSQL reached through a relay the test can cut), a fixed clock and
// console tools whose lines the test reads back.
class DaemonConnectionsTest : public InstalledLayoutTest, public ::testing::WithParamInterface<vx::DbEngine> {
 protected:
  // A skip or a failed assertion leaves this method early, and TearDown still runs, so the members
  // created further down may be null there.
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    db_ = std::make_unique<vx::test::TestDatabase>(GetParam());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
    {
      // A connection used only for the set-up, gone at the end of the block before the code under
      // test opens its own. The rows 1 to 5 are the basis of all row counts below.
      vx::Connection connection;
      db_->open(connection);
      connection.run_script("CREATE TABLE numbers (N INTEGER)");
      for (int n = 1; n <= 5; ++n) connection.run_script("INSERT INTO numbers (N) VALUES (" + std::to_string(n) + ")");
    }
    std::u16string link = db_->connection_string();
    if (GetParam() == vx::DbEngine::postgresql) {
      const vx::ConnectionSettings target = db_->settings();
      relay_ = std::make_unique<vx::test::LoopbackRelay>(static_cast<uint16_t>(std::stoi(target.port)));
      // Names the relay's port instead of the server's, so both daemon connections run through the
      // relay.
      link = vx::utf8_to_utf16("Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(relay_->port()) +
                               ";Database=" + target.database + ";User ID=" + target.user + ";SSL Mode=disable");
    }
    install(link, false);
    // With the fixed clock in place the rebuild pause shows as a step of boot_msecs, which the
    // tests measure exactly.
    scoped_clock_ = std::make_unique<vx::ScopedClock>(clock_);
    tools_ = vx::test::make_memory_console_tools();
  }
  void TearDown() override {
    // Users go before what they use: connections_ holds a pointer to the console tools, and its
    // connections run through the relay to the database.
    connections_.reset();
    tools_.reset();
    scoped_clock_.reset();
    relay_.reset();
    db_.reset();
    InstalledLayoutTest::TearDown();
  }

  std::string provider() const { return GetParam() == vx::DbEngine::sqlite ? "SQLite" : "PostgreSQL"; }

  // The texts of the lines logged since the last call, each as "type: text".
  std::vector<std::string> new_lines() {
    // seen_ is the index of the first unread line. After a start-up with two lines the first call
    // returns indexes 0 and 1 and sets seen_ to 2; the next call starts at index 2.
    std::vector<std::string> lines;
    for (int32_t i = seen_; i < tools_->IntLog.Count(); ++i) {
      const TvxLogRecord record = TvxConsoleTools::ParseLogLineW(tools_->IntLog.Get(i));
      lines.push_back(u8(record.LogType) + ": " + u8(record.Text));
    }
    seen_ = tools_->IntLog.Count();
    return lines;
  }

  // Gives the smaller of the table's row count and the data set's limit, so with five rows a limit
  // of 3 gives 3 and no limit gives 5.
  size_t rows(TDaemonDataSet& data_set) { return data_set.Open("SELECT N FROM numbers ORDER BY N", {}).row_count(); }

  // Shared, so the tests can read the same clock that ScopedClock has installed.
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1700000000000, 5000000);
  std::unique_ptr<vx::test::TestDatabase> db_;
  std::unique_ptr<vx::test::LoopbackRelay> relay_;
  std::unique_ptr<vx::ScopedClock> scoped_clock_;
  std::unique_ptr<TvxConsoleTools> tools_;
  std::unique_ptr<TDaemonConnections> connections_ = std::make_unique<TDaemonConnections>();
  int32_t seen_ = 0;
};

TEST_P(DaemonConnectionsTest, OpensBothConnectionsAndPutsTheDeletionsOnTheQueueThreadsConnection) {
  connections_->Open(*tools_, 3);
  const std::vector<std::string> lines = new_lines();
  // Fatal on a wrong count, because the next checks index the lines.
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "startup: successfully connected to " + provider());
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the version text open.
  EXPECT_EQ(lines[1].rfind("startup: " + provider() + " (", 0), 0u) << lines[1];

  auto processing = connections_->PRAdoConnection.Get();
  auto queue = connections_->QUAdoConnection.Get();
  ASSERT_TRUE(processing && queue);
  EXPECT_NE(processing, queue);
  EXPECT_EQ(processing->Name(), "PRAdoConnection");
  EXPECT_EQ(queue->Name(), "QUAdoConnection");
  EXPECT_EQ(connections_->PRAdoQuery.Connection(), processing);
  EXPECT_EQ(connections_->FLAdoQuery.Connection(), processing);
  EXPECT_EQ(connections_->ADOCommand.Connection(), queue);
  EXPECT_EQ(connections_->QUAdoQuery.Connection(), queue);
  EXPECT_EQ(connections_->STAdoQuery.Connection(), queue);

  // The job data sets return at most QueueStackSize rows, and follow a new
  // value; the others have no limit.
  EXPECT_EQ(rows(connections_->STAdoQuery), 3u);
  EXPECT_EQ(rows(connections_->QUAdoQuery), 3u);
  EXPECT_EQ(rows(connections_->PRAdoQuery), 5u);
  // The limit is read at each Open, so the new value works without attaching again.
  connections_->STAdoQuery.SetRowLimit(4);
  EXPECT_EQ(rows(connections_->STAdoQuery), 4u);
  // Only the row 5 is above 4, so one row changes. The count of 4 through FLAdoQuery then shows
  // that the deletion is visible on the other connection.
  EXPECT_EQ(connections_->ADOCommand.Execute("DELETE FROM numbers WHERE N > :N", {{"N", Variant(4)}}), 1);
  EXPECT_EQ(rows(connections_->FLAdoQuery), 4u);
}

TEST_P(DaemonConnectionsTest, PropertyNamesIgnoreCaseAndAConnectionWithoutHandleGivesMinusOne) {
  connections_->Open(*tools_, 1000);
  auto queue = connections_->QUAdoConnection.Get();
  struct Case {
    std::string name, expected;
  };
  // Unknown and empty names give an empty text on an open connection, as distinct from the "-1"
  // for a missing one.
  for (const Case& c : std::vector<Case>{{"Connection Status", "1"},
                                         {"connection status", "1"},
                                         {"CONNECTION STATUS", "1"},
                                         {"Provider Name", provider()},
                                         {"provider NAME", provider()},
                                         {"Connection Timeout", ""},
                                         {"", ""}})
    EXPECT_EQ(TDaemonConnections::GetConnectionProperty(queue, c.name), c.expected) << c.name;
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(nullptr, "Connection Status"), "-1");
  // Provider Name also turns to "-1", although the object still knows its provider: the missing
  // handle is tested first.
  queue->Close();
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(queue, "Connection Status"), "-1");
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(queue, "Provider Name"), "-1");
}

TEST_P(DaemonConnectionsTest, AUsableConnectionIsLeftUntouched) {
  connections_->Open(*tools_, 1000);
  // Discards the start-up lines, so the check at the end sees only what CheckDatabaseConnection
  // logged.
  new_lines();
  auto before = connections_->QUAdoConnection.Get();
  const uint64_t ticks = clock_->boot_msecs();
  EXPECT_TRUE(connections_->CheckDatabaseConnection(connections_->QUAdoConnection));
  EXPECT_EQ(connections_->QUAdoConnection.Get(), before);
  EXPECT_EQ(clock_->boot_msecs(), ticks);  // no pause
  EXPECT_TRUE(new_lines().empty());
}

// A closed connection (status "-1") is rebuilt after the pause; the rebuilt
// queue connection carries the queue thread's data sets, the processing
// thread's stay where they are.
TEST_P(DaemonConnectionsTest, AClosedConnectionIsRebuiltAndTakesOverItsDataSets) {
  // The limit of 2 is there for the row count further down: it must still hold after the data sets
  // have moved to the rebuilt connection.
  connections_->Open(*tools_, 2);
  new_lines();
  auto processing = connections_->PRAdoConnection.Get();
  auto old_queue = connections_->QUAdoConnection.Get();
  old_queue->Close();
  const uint64_t ticks = clock_->boot_msecs();
  EXPECT_TRUE(connections_->CheckDatabaseConnection(connections_->QUAdoConnection));
  EXPECT_EQ(clock_->boot_msecs() - ticks, 1000u);
  auto queue = connections_->QUAdoConnection.Get();
  // Fatal, since the remaining checks mean something only if a new object is in the slot.
  ASSERT_NE(queue, old_queue);
  EXPECT_EQ(queue->Name(), "QUAdoConnection");
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(queue, "Connection Status"), "1");
  EXPECT_EQ(new_lines(), std::vector<std::string>{"info: database connection QUAdoConnection to " + provider() +
                                                  " successfully restored"});
  EXPECT_EQ(connections_->QUAdoQuery.Connection(), queue);
  EXPECT_EQ(connections_->STAdoQuery.Connection(), queue);
  EXPECT_EQ(connections_->ADOCommand.Connection(), queue);
  EXPECT_EQ(connections_->PRAdoQuery.Connection(), processing);
  EXPECT_EQ(connections_->FLAdoQuery.Connection(), processing);
  EXPECT_EQ(rows(connections_->STAdoQuery), 2u);
  // A reader's copy of the old object stays valid and reads "-1".
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(old_queue, "Connection Status"), "-1");
}

VX_INSTANTIATE_DB_ENGINES(DaemonConnectionsTest);

// PostgreSQL through the relay: cutting the line breaks the connection, the
// rebuild goes through the relay again; with the relay gone the rebuild
// fails, the slot holds the new unconnected object and the data sets stay
// on the old one until a later rebuild succeeds.
class DaemonConnectionsRelayTest : public DaemonConnectionsTest {};

TEST_P(DaemonConnectionsRelayTest, ACutLineIsRestoredAndAGoneServerStaysOffline) {
  connections_->Open(*tools_, 1000);
  new_lines();
  EXPECT_EQ(rows(connections_->STAdoQuery), 5u);

  // Cutting breaks the existing line but still lets new connections through, so the rebuild below
  // succeeds.
  relay_->cut();
  // After this failed statement the status is "0" and not "-1": the connection is broken but its
  // handle still exists.
  EXPECT_THROW(rows(connections_->STAdoQuery), vx::EDatabaseError);
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(connections_->QUAdoConnection.Get(), "connection status"), "0");
  const uint64_t ticks = clock_->boot_msecs();
  EXPECT_TRUE(connections_->CheckDatabaseConnection(connections_->QUAdoConnection));
  EXPECT_EQ(clock_->boot_msecs() - ticks, 1000u);
  EXPECT_EQ(new_lines(),
            std::vector<std::string>{"info: database connection QUAdoConnection to PostgreSQL successfully restored"});
  EXPECT_EQ(rows(connections_->STAdoQuery), 5u);

  // From here no new connection gets through, so the rebuild fails and the check returns false.
  relay_->stop();
  // Kept to show two things after the failed check: the slot has moved on to another object, while
  // STAdoQuery still refers to this one.
  auto restored = connections_->QUAdoConnection.Get();
  EXPECT_FALSE(connections_->CheckDatabaseConnection(connections_->QUAdoConnection));
  EXPECT_EQ(new_lines(), std::vector<std::string>{"error: database connection QUAdoConnection to PostgreSQL is "
                                                  "still offline - possible network or database problem"});
  auto offline = connections_->QUAdoConnection.Get();
  EXPECT_NE(offline, restored);
  EXPECT_EQ(TDaemonConnections::GetConnectionProperty(offline, "Connection Status"), "-1");
  EXPECT_EQ(connections_->STAdoQuery.Connection(), restored);
  // The check closed the restored object before its attempt, so the data set raises instead of
  // returning rows.
  EXPECT_THROW(rows(connections_->STAdoQuery), vx::EDatabaseError);
}

// PostgreSQL only: the fixture creates relay_ for no other engine, and the test uses it without a
// null check.
INSTANTIATE_TEST_SUITE_P(Engines, DaemonConnectionsRelayTest, ::testing::Values(vx::DbEngine::postgresql),
                         vx::test::engine_name);

using DaemonConnectionsStartupTest = InstalledLayoutTest;

TEST_F(DaemonConnectionsStartupTest, AMissingLinkFileIsReportedAndTheOpeningRaises) {
  // The cfg folder exists but stays empty, so only the link file is missing.
  std::filesystem::create_directories(root_ + "cfg");
  set_system_value(u"Path", Variant(root()));
  const auto tools = vx::test::make_memory_console_tools();
  // Declared after the console tools and so destroyed before them, as it keeps a pointer to them.
  TDaemonConnections connections;
  EXPECT_THROW(connections.Open(*tools, 1000), vx::EDatabaseError);
  // At least one line, since more may follow. The critical line is the first because Open checks
  // for the file before it asks for the connection string.
  ASSERT_GE(tools->IntLog.Count(), 1);
  const TvxLogRecord record = TvxConsoleTools::ParseLogLineW(tools->IntLog.Get(0));
  EXPECT_EQ(u8(record.LogType), "critical");
  EXPECT_EQ(u8(record.Text), "vxsyscfg.udl connection file not found in " + root_ + "cfg/");
}

}  // namespace
