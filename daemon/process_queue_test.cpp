#include "daemon/process_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "daemon/daemon_context.h"
#include "daemon/daemon_threads.h"
#include "daemon/instance_cluster.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/process_queue_statements.h"
#include "daemon/queue_failure_log.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_error.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

constexpr double kSecond = 1.0 / 86400;
constexpr double kHour = 1.0 / 24;

// One header row (or blob row) of vx_queue; dates relative to now in days.
struct QueueRow {
  std::string id{};
  std::string stack_id{};
  std::string state = "IDLE";
  int32_t retries = 0;
  double retry_date = -kHour;
  double creation_date = -kHour;
  double change_date = -kHour;
  int32_t priority = 0;
  std::string task = "EXPORT";
  int32_t sub_id = 0;
};

// A primary's context on an installation whose database is a fresh one of
// the engine (the system tables included): memory log, the job data sets
// on their connections, an empty process queue of QueueStackSize slots and
// a fixed clock on Monday 14 December 2026, 08:59:00 local time.
class ProcessQueueTest : public InstalledLayoutTest, public ::testing::WithParamInterface<vx::DbEngine> {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    db_ = std::make_unique<vx::test::TestDatabase>(GetParam());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
    install(db_->connection_string(), true);
    scoped_clock_ = std::make_unique<vx::ScopedClock>(clock_);
    set_local_time(EncodeDateTime(2026, 12, 14, 8, 59, 0, 0));
    db_->open(writer_);

    TDaemonOptions options;
    options.InstanceId = 0;
    context_ = std::make_unique<TDaemonContext>(options);
    context_->ConsoleTools = vx::test::make_memory_console_tools();
    context_->Connections.Open(*context_->ConsoleTools, 1000);
    PrepareProcessQueue(*context_);
    ASSERT_EQ(context_->ProcessQueue.size(), 1000u);
    context_->Connections.QUAdoConnection.Get()->Use([this](vx::Connection& connection) {
      connection.observe_statements(
          [this](const std::string& sql, std::span<const vx::NamedValue>) { statements_.push_back(sql); });
      return 0;
    });
    new_lines();
  }
  void TearDown() override {
    context_.reset();
    writer_.close();
    scoped_clock_.reset();
    db_.reset();
    InstalledLayoutTest::TearDown();
  }

  // Moves the clock so that Now() reads `local`.
  void set_local_time(TDateTime local) {
    clock_->set_unix_msecs(vx::FixedClock::at_utc(local)->unix_msecs());
    const TDateTime offset = Now() - NowUTC();
    clock_->set_unix_msecs(vx::FixedClock::at_utc(local - offset)->unix_msecs());
  }

  void configure(const std::function<void(TDaemonSettings&)>& change) {
    auto settings = std::make_shared<TDaemonSettings>(*context_->Settings.Get());
    change(*settings);
    context_->Settings.Publish(settings);
  }

  static std::u16string queue_date(TDateTime value) {
    return vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(value, false));
  }

  void insert(const QueueRow& row) {
    const TDateTime now = Now();
    vx::Statement(writer_,
                  "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, "
                  "CHANGEDATE, PRIORITY, KEYHASH, APPLICATION, ORIGIN, USERNAME, CLIENT, PROJECT, SUBJECT) VALUES "
                  "(:ID, :SUBID, :STACKID, :STATE, :TASK, :RETRIES, :RETRYDATE, :CREATIONDATE, :CHANGEDATE, "
                  ":PRIORITY, :KEYHASH, :APPLICATION, :ORIGIN, :USERNAME, :CLIENT, :PROJECT, :SUBJECT)")
        .bind("ID", Variant(vx::utf8_to_utf16(row.id)))
        .bind("SUBID", Variant(row.sub_id))
        .bind("STACKID", Variant(vx::utf8_to_utf16(row.stack_id)))
        .bind("STATE", Variant(vx::utf8_to_utf16(row.state)))
        .bind("TASK", Variant(vx::utf8_to_utf16(row.task)))
        .bind("RETRIES", Variant(row.retries))
        .bind("RETRYDATE", Variant(queue_date(now + row.retry_date)))
        .bind("CREATIONDATE", Variant(queue_date(now + row.creation_date)))
        .bind("CHANGEDATE", Variant(queue_date(now + row.change_date)))
        .bind("PRIORITY", Variant(row.priority))
        .bind("KEYHASH", Variant(vx::utf8_to_utf16(" KH" + row.id + " ")))
        .bind("APPLICATION", Variant(u"CAPTURE"))
        .bind("ORIGIN", Variant(u"scanner"))
        .bind("USERNAME", Variant(u"anna"))
        .bind("CLIENT", Variant(u"host7"))
        .bind("PROJECT", Variant(u"invoices"))
        .bind("SUBJECT", Variant(vx::utf8_to_utf16("subject " + row.id)))
        .execute();
  }

  // The job ids of the active slots, in slot order.
  std::vector<std::string> queued() const {
    std::vector<std::string> ids;
    for (const TProcessQueueEntry& slot : context_->ProcessQueue)
      if (slot.Active) ids.push_back(slot.JobId);
    return ids;
  }
  // Marks the first n slots active with jobs the table does not hold.
  void occupy(int n) {
    for (int i = 0; i < n; ++i) {
      TProcessQueueEntry& slot = context_->ProcessQueue[static_cast<size_t>(i)];
      slot.Active = true;
      slot.JobId = "OTHER" + std::to_string(i);
      slot.TimeStamp = Now();
    }
  }

  // How many statements the queue connection ran since the last call that
  // begin with `sql`.
  int ran(const char* sql) {
    const int count =
        static_cast<int>(std::count_if(statements_.begin() + static_cast<ptrdiff_t>(seen_[sql]), statements_.end(),
                                       [sql](const std::string& s) { return s.rfind(sql, 0) == 0; }));
    seen_[sql] = statements_.size();
    return count;
  }

  // The lines logged since the last call, each as "type: text".
  std::vector<std::string> new_lines() {
    std::vector<std::string> lines;
    const TvxConsoleTools& tools = *context_->ConsoleTools;
    for (int32_t i = lines_seen_; i < tools.IntLog.Count(); ++i) {
      const TvxLogRecord record = TvxConsoleTools::ParseLogLineW(tools.IntLog.Get(i));
      lines.push_back(u8(record.LogType) + ": " + u8(record.Text));
    }
    lines_seen_ = tools.IntLog.Count();
    return lines;
  }

  // STATE, STACKID and CHANGEDATE of a header row; "missing" without one.
  std::string row_of(const std::string& id) {
    const vx::ResultSet rows = vx::Statement(writer_,
                                             "SELECT STATE, STACKID, CHANGEDATE FROM vx_queue WHERE ID = :ID "
                                             "AND SUBID = 0")
                                   .bind("ID", Variant(vx::utf8_to_utf16(id)))
                                   .query();
    if (rows.empty()) return "missing";
    return u8(rows.text(0, "STATE")) + " " + u8(rows.text(0, "STACKID")) + " " + u8(rows.text(0, "CHANGEDATE"));
  }
  int64_t count_rows(const std::string& id) {
    return vx::Statement(writer_, "SELECT COUNT(*) AS N FROM vx_queue WHERE ID = :ID")
        .bind("ID", Variant(vx::utf8_to_utf16(id)))
        .query()
        .value(0, "N")
        .to_int64();
  }
  // "type text stackid" of each audit entry of the document.
  std::vector<std::string> audit_of(const std::string& id) {
    const vx::ResultSet rows = vx::Statement(writer_, "SELECT LOGTYPE, LOGTEXT, STACKID FROM vx_log WHERE DOCID = :ID")
                                   .bind("ID", Variant(vx::utf8_to_utf16(id)))
                                   .query();
    std::vector<std::string> entries;
    for (size_t i = 0; i < rows.row_count(); ++i)
      entries.push_back(u8(rows.text(i, "LOGTYPE")) + " " + u8(rows.text(i, "LOGTEXT")) + " " +
                        u8(rows.text(i, "STACKID")));
    return entries;
  }

  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(0);
  std::unique_ptr<vx::test::TestDatabase> db_;
  std::unique_ptr<vx::ScopedClock> scoped_clock_;
  vx::Connection writer_;
  std::unique_ptr<TDaemonContext> context_;
  std::vector<std::string> statements_;
  std::map<std::string, size_t> seen_;
  int32_t lines_seen_ = 0;
};

TEST_P(ProcessQueueTest, TakesEligibleDocumentsHighestPriorityFirstThenOldest) {
  // ExportRetries is 10.
  insert({.id = "RETRIES9", .retries = 9, .creation_date = -3 * kHour});
  insert({.id = "RETRIES10", .retries = 10, .creation_date = -3 * kHour});
  insert({.id = "LATER", .retry_date = kHour, .creation_date = -3 * kHour});
  insert({.id = "OLDPRIO1", .creation_date = -2 * kHour, .priority = 1});
  insert({.id = "NEWPRIO5", .stack_id = "STACK5", .creation_date = -kHour, .priority = 5});
  insert({.id = "ERRORED", .state = "ERROR", .creation_date = -kHour});
  insert({.id = "WARNED", .state = "WARNING", .creation_date = -2 * kHour});
  insert({.id = "RUNNING", .state = "PROCESSING"});
  insert({.id = "IMPORTED", .state = "IMPORT"});
  insert({.id = "OTHERTASK", .task = "DREVA"});
  insert({.id = "NEWPRIO5", .stack_id = "STACK5", .priority = 5, .sub_id = 1});

  FillProcessQueue(*context_);
  EXPECT_EQ(queued(), (std::vector<std::string>{"NEWPRIO5", "OLDPRIO1", "RETRIES9", "WARNED", "ERRORED"}));
  EXPECT_EQ(ran(kDocumentCandidatesSql), 1);
  EXPECT_EQ(ran(kDocumentRecordsSql), 5);

  const TProcessQueueEntry& slot = context_->ProcessQueue[0];
  EXPECT_FALSE(slot.InProcess);
  EXPECT_EQ(slot.TimeStamp, Now());
  EXPECT_EQ(slot.StackId, "STACK5");
  ASSERT_EQ(slot.Records.size(), 1u);
  EXPECT_TRUE(slot.Records[0].Active);
  EXPECT_EQ(slot.Records[0].DocId.str(), "NEWPRIO5");
  EXPECT_EQ(slot.Records[0].KeyHash.str(), "KHNEWPRIO5");
  EXPECT_EQ(slot.MetaInfos.Priority, 5);
  EXPECT_EQ(u8(slot.MetaInfos.Application + u"|" + slot.MetaInfos.Origin + u"|" + slot.MetaInfos.User + u"|" +
               slot.MetaInfos.Host + u"|" + slot.MetaInfos.Project + u"|" + slot.MetaInfos.Subject),
            "CAPTURE|scanner|anna|host7|invoices|subject NEWPRIO5");
  EXPECT_EQ(ActiveQueueEntryCount(*context_), 5);
  EXPECT_TRUE(HasActiveQueueEntry(*context_));
  EXPECT_TRUE(IsJobQueued(*context_, "WARNED"));
  EXPECT_FALSE(IsJobQueued(*context_, "LATER"));

  // A second filling queries no record of a job already queued.
  FillProcessQueue(*context_);
  EXPECT_EQ(ran(kDocumentRecordsSql), 0);
  EXPECT_EQ(queued().size(), 5u);
  EXPECT_TRUE(new_lines().empty());
}

// A full queue stops the filling at the first job without a slot; a freed
// slot takes the next job, and the jobs still queued cost no record query.
TEST_P(ProcessQueueTest, AFullQueueStopsTheFillingAtTheFirstJobWithoutASlot) {
  configure([](TDaemonSettings& s) { s.QueueStackSize = 3; });
  PrepareProcessQueue(*context_);
  for (int i = 1; i <= 5; ++i) insert({.id = "DOC" + std::to_string(i), .creation_date = -i * kHour});
  FillProcessQueue(*context_);
  EXPECT_EQ(queued(), (std::vector<std::string>{"DOC5", "DOC4", "DOC3"}));
  EXPECT_EQ(ran(kDocumentRecordsSql), 4);
  EXPECT_EQ(FindFreeQueueSlot(*context_), -1);

  // DOC4 was processed: its record is no longer eligible and its slot free.
  writer_.run_script("UPDATE vx_queue SET STATE = 'PROCESSING' WHERE ID = 'DOC4'");
  ClearQueueEntry(*context_, 1);
  EXPECT_EQ(FindFreeQueueSlot(*context_), 1);
  const TProcessQueueEntry& cleared = context_->ProcessQueue[1];
  EXPECT_TRUE(!cleared.Active && !cleared.InProcess && cleared.JobId.empty() && cleared.StackId.empty() &&
              cleared.Records.empty() && cleared.MetaInfos.Priority == 0 && cleared.MetaInfos.Subject.empty());
  FillProcessQueue(*context_);
  EXPECT_EQ(queued(), (std::vector<std::string>{"DOC5", "DOC2", "DOC3"}));
  EXPECT_EQ(ran(kDocumentRecordsSql), 2);  // DOC2 taken, DOC1 found the queue full
}

// Two ids that differ only by blanks make one job: a job id is in at most
// one active slot.
TEST_P(ProcessQueueTest, IdsThatTrimToOneTextMakeOneJob) {
  insert({.id = "TWIN", .creation_date = -2 * kHour});
  insert({.id = "TWIN ", .creation_date = -kHour});
  insert({.id = " TWIN", .stack_id = " S ", .creation_date = -kHour / 2});
  FillProcessQueue(*context_);
  EXPECT_EQ(queued(), std::vector<std::string>{"TWIN"});
  EXPECT_EQ(context_->ProcessQueue[0].StackId, "");
  configure([](TDaemonSettings& s) { s.StackProcessing = true; });
  PrepareProcessQueue(*context_);
  insert({.id = "OTHER", .stack_id = "S", .creation_date = -kHour / 4});
  FillProcessQueue(*context_);
  EXPECT_EQ(queued(), std::vector<std::string>{"S"});
}

// With StackProcessing on a job is a stack; records without stack id wait
// until the maintenance gives each a stack of its own.
TEST_P(ProcessQueueTest, StacksAreJobsAndTheMaintenanceGivesStacklessRecordsAStack) {
  configure([](TDaemonSettings& s) { s.StackProcessing = true; });
  insert({.id = "LONE", .creation_date = -5 * kHour});
  insert({.id = "A2", .stack_id = "STACKA", .creation_date = -kHour, .priority = 2});
  insert({.id = "A1", .stack_id = "STACKA", .creation_date = -2 * kHour});
  insert({.id = "A3", .stack_id = "STACKA", .retries = 10});
  insert({.id = "B1", .stack_id = "STACKB", .creation_date = -4 * kHour, .priority = 1});
  insert({.id = "A2", .stack_id = "STACKA", .priority = 2, .sub_id = 1});

  FillProcessQueue(*context_);
  ASSERT_EQ(queued(), (std::vector<std::string>{"STACKA", "STACKB"}));
  const TProcessQueueEntry& stack = context_->ProcessQueue[0];
  EXPECT_EQ(stack.StackId, "STACKA");
  ASSERT_EQ(stack.Records.size(), 2u);
  EXPECT_EQ(stack.Records[0].DocId.str(), "A2");
  EXPECT_EQ(stack.Records[1].DocId.str(), "A1");
  EXPECT_EQ(stack.MetaInfos.Priority, 0);  // from the last record read
  EXPECT_EQ(u8(stack.MetaInfos.Subject), "subject A1");
  FillProcessQueue(*context_);
  EXPECT_EQ(queued().size(), 2u);

  CheckDatabaseProcessQueue(*context_);
  const std::string row = row_of("LONE");
  ASSERT_EQ(row.size(), std::string("IDLE ").size() + 32 + 1 + 18) << row;
  const std::string stack_id = row.substr(5, 32);
  EXPECT_EQ(stack_id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stack_id;
  EXPECT_EQ(new_lines(), (std::vector<std::string>{"warning: correcting stackid of record LONE"}));
  EXPECT_EQ(audit_of("LONE"), (std::vector<std::string>{"warning correcting stackid " + stack_id}));

  FillProcessQueue(*context_);
  ASSERT_EQ(queued(), (std::vector<std::string>{"STACKA", "STACKB", stack_id}));
  ASSERT_EQ(context_->ProcessQueue[2].Records.size(), 1u);
  EXPECT_EQ(context_->ProcessQueue[2].Records[0].DocId.str(), "LONE");
  EXPECT_EQ(context_->ProcessQueue[2].StackId, stack_id);
}

TEST_P(ProcessQueueTest, TheMaintenanceResetsStuckRecordsAndDeletesStaleImports) {
  // ResetExportStateTime is 1440 minutes.
  insert({.id = "STUCK", .stack_id = "S1", .state = "PROCESSING", .change_date = -1441.0 / 1440});
  insert({.id = "UNKNOWN", .stack_id = "S5", .state = "UNKNOWN", .change_date = -2});
  insert({.id = "BUSY", .state = "PROCESSING", .change_date = -1439.0 / 1440});
  insert({.id = "STUCKIMPORT", .state = "PROCESSING", .change_date = -2, .task = "DREVA"});
  insert({.id = "OLDIMPORT", .stack_id = "S2", .state = "IMPORT", .change_date = -25 * kHour});
  insert({.id = "OLDIMPORT", .state = "IMPORT", .change_date = -25 * kHour, .sub_id = 1});
  insert({.id = "OLDIMPORT", .state = "IMPORT", .change_date = -25 * kHour, .sub_id = 2});
  insert({.id = "OLDDREVA", .stack_id = "S3", .state = "IMPORT", .change_date = -25 * kHour, .task = "DREVA"});
  insert({.id = "NEWIMPORT", .stack_id = "S4", .state = "IMPORT", .change_date = -23 * kHour});
  const std::string now = u8(queue_date(Now()));

  CheckDatabaseProcessQueue(*context_);
  EXPECT_EQ(row_of("STUCK"), "IDLE S1 " + now);
  EXPECT_EQ(row_of("UNKNOWN").substr(0, 5), "IDLE ");
  EXPECT_EQ(row_of("BUSY").substr(0, 11), "PROCESSING ");
  EXPECT_EQ(row_of("STUCKIMPORT").substr(0, 11), "PROCESSING ");
  EXPECT_EQ(count_rows("OLDIMPORT"), 0);
  EXPECT_EQ(count_rows("OLDDREVA"), 0);
  EXPECT_EQ(count_rows("NEWIMPORT"), 1);
  std::vector<std::string> lines = new_lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"warning: deleting invalid import queue record OLDDREVA",
                                             "warning: deleting invalid import queue record OLDIMPORT",
                                             "warning: resetting queue state of record STUCK",
                                             "warning: resetting queue state of record UNKNOWN"}));
  EXPECT_EQ(audit_of("STUCK"), (std::vector<std::string>{"warning queue state resetted S1"}));
  EXPECT_TRUE(audit_of("OLDIMPORT").empty());
}

TEST_P(ProcessQueueTest, SlotsInProcessTooLongAreFreed) {
  // MaxProcessingTime is 43200 seconds.
  occupy(4);
  auto& slots = context_->ProcessQueue;
  slots[0].InProcess = true;
  slots[0].TimeStamp = Now() - 43200.5 * kSecond;
  slots[1].InProcess = true;
  slots[1].TimeStamp = Now() - 43199 * kSecond;
  slots[2].TimeStamp = Now() - 2;  // waiting, never handed out
  slots[3].InProcess = true;
  slots[3].TimeStamp = Now() - 3;
  ResetTimedOutQueueEntries(*context_);
  EXPECT_EQ(queued(), (std::vector<std::string>{"OTHER1", "OTHER2"}));
  EXPECT_EQ(new_lines(),
            (std::vector<std::string>{
                "warning: resetting internal process queue record with id OTHER0 - max. process time of 43200sec "
                "exceeded!",
                "warning: resetting internal process queue record with id OTHER3 - max. process time of 43200sec "
                "exceeded!"}));
}

// The queue is refilled while at most LowWaterMark (100 of 1000) slots are
// active, and the registered secondaries are triggered after a filling (the
// one here listens nowhere, so its trigger fails and deactivates it).
TEST_P(ProcessQueueTest, TheQueueThreadFillsOnlyALowQueueAndThenTriggersTheSecondaries) {
  insert({.id = "WAITING"});
  for (int active : {101, 100}) {
    SCOPED_TRACE(active);
    PrepareProcessQueue(*context_);
    occupy(active);
    context_->Instances.clear();
    RegisterInstance(*context_, 1, 1, "SECONDARYTOKEN", "127.0.0.1");
    new_lines();
    TQueueThread thread(*context_, tpNormal);
    thread.CycleCounter = 10;
    thread.Cycle();
    EXPECT_EQ(IsJobQueued(*context_, "WAITING"), active == 100);
    EXPECT_EQ(context_->Instances[0].Active, active == 101);
    const std::vector<std::string> lines = new_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.rfind("note: deactivating server instance 1 on host 127.0.0.1 (", 0) == 0;
                            }),
              active == 100 ? 1 : 0)
        << ::testing::PrintToString(lines);
  }
}

// With ProcessInterval 7 the filling runs every seventh cycle and the
// maintenance in the first cycle and again in the first due cycle 3600
// cycles later, whether the queue is low or not.
TEST_P(ProcessQueueTest, TheHourlyMaintenanceRunsAfter3600CyclesWhateverTheIntervalAndTheQueue) {
  configure([](TDaemonSettings& s) { s.ProcessInterval = 7; });
  for (bool low : {true, false}) {
    SCOPED_TRACE(low ? "low queue" : "full queue");
    PrepareProcessQueue(*context_);
    if (!low) occupy(101);
    TQueueThread thread(*context_, tpNormal);
    ran(kStuckRecordsSql);
    ran(kDocumentCandidatesSql);
    std::vector<uint32_t> maintenance;
    int fillings = 0;
    for (uint32_t cycle = 0; cycle <= 7300; ++cycle) {
      thread.CycleCounter = cycle;
      thread.Cycle();
      if (ran(kStuckRecordsSql)) maintenance.push_back(cycle);
      fillings += ran(kDocumentCandidatesSql);
    }
    EXPECT_EQ(maintenance, (std::vector<uint32_t>{0, 3605, 7210}));
    EXPECT_EQ(fillings, low ? 7300 / 7 + 1 : 0);
  }
}

TEST_P(ProcessQueueTest, OperatingTimeGatesTheScheduleButNotTheTrigger) {
  configure([](TDaemonSettings& s) {
    s.ManageOperatingTime = true;
    s.OperatingTime = u"MO08";
  });
  insert({.id = "DOC1"});
  TQueueThread thread(*context_, tpNormal);
  thread.CycleCounter = 20;
  thread.Cycle();  // Monday 08:59
  EXPECT_EQ(queued(), (std::vector<std::string>{"DOC1"}));

  PrepareProcessQueue(*context_);
  set_local_time(EncodeDateTime(2026, 12, 14, 9, 0, 0, 0));
  thread.Cycle();
  EXPECT_TRUE(queued().empty());
  context_->QueueTrigger = true;
  thread.Cycle();
  EXPECT_EQ(queued(), (std::vector<std::string>{"DOC1"}));
  EXPECT_FALSE(context_->QueueTrigger);

  struct Case {
    TDateTime when;
    std::u16string operating_time;
    bool managed, within;
  };
  for (const Case& c : std::vector<Case>{
           {EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), u"MO08", true, true},
           {EncodeDateTime(2026, 12, 14, 9, 30, 0, 0), u"MO08;MO09,TU08", true, true},
           {EncodeDateTime(2026, 12, 15, 8, 30, 0, 0), u"MO08;MO09,TU08", true, true},
           {EncodeDateTime(2026, 12, 15, 9, 0, 0, 0), u"MO08;MO09,TU08", true, false},
           {EncodeDateTime(2026, 12, 13, 8, 0, 0, 0), u"MO08", true, false},  // Sunday
           {EncodeDateTime(2026, 12, 19, 23, 59, 0, 0), u"SA23", true, true},
           {EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), u"mo08", true, false},
           {EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), u"", true, false},
           {EncodeDateTime(2026, 12, 14, 8, 0, 0, 0), u"", false, true},
       }) {
    configure([&](TDaemonSettings& s) {
      s.ManageOperatingTime = c.managed;
      s.OperatingTime = c.operating_time;
    });
    set_local_time(c.when);
    EXPECT_EQ(IsWithinOperatingTime(*context_), c.within)
        << u8(c.operating_time) << " " << u8(TvxDateTime::DateTimeToISO8601Str(c.when));
  }
}

// A lock conflict or a deadlock message is logged at debug level, any other
// failure as an error; the connection, still usable, stays as it is.
TEST_P(ProcessQueueTest, FailuresAreLoggedByKind) {
  const auto connection = context_->Connections.QUAdoConnection.Get();
  struct Case {
    vx::EDatabaseError error;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {vx::EDatabaseError("database is locked", vx::EDatabaseError::Kind::lock_conflict),
            "debug: filling process queue problem (database is locked)"},
           {vx::EDatabaseError("ERROR:  deadlock detected"),
            "debug: filling process queue problem (ERROR:  deadlock detected)"},
           {vx::EDatabaseError("Deadlock"), "error: filling process queue exception (Deadlock)"},
           {vx::EDatabaseError("no such table"), "error: filling process queue exception (no such table)"},
       }) {
    LogQueueDatabaseFailure(*context_, c.error, u"filling process queue problem (",
                            u"filling process queue exception (");
    EXPECT_EQ(new_lines(), std::vector<std::string>{c.line});
  }

  writer_.run_script("DROP TABLE vx_queue");
  FillProcessQueue(*context_);
  CheckDatabaseProcessQueue(*context_);
  const std::vector<std::string> lines = new_lines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("error: filling process queue exception (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("error: database process queue check exception (", 0), 0u) << lines[1];
  EXPECT_EQ(context_->Connections.QUAdoConnection.Get(), connection);
}

VX_INSTANTIATE_DB_ENGINES(ProcessQueueTest);

}  // namespace
