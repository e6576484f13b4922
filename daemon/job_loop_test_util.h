// Fixture of the job-loop tests (tests only): an installed layout over a
// fresh database of the engine (SQLite, or one of the PostgreSQL test
// cluster for JobLoopEngineTest) with the system tables, a fixed clock on
// Monday 14 December 2026, 08:30 local time (pauses and the queue manager's
// retry waits pass at once), a test key ring, and the context of one
// instance: memory log at trace level (emptied once the context is made),
// config store, queue manager, the two connections, a process queue of ten
// slots, registered. A fake primary on loopback answers the job exchange
// of a secondary context. Helpers put jobs into slots, rows into vx_queue,
// and a trigger that refuses the deletion of one id.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/fake_instance_test_util.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/process_queue.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_registry.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "runtime/config_tools.h"
#include "runtime/database_link.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace vx::test {

// One entry of a job: its id and whether it is active.
struct JobDoc {
  std::string id;
  bool active = true;
};

class JobLoopTest : public InstalledLayoutTest {
 protected:
  static constexpr char kToken[] = "INSTANCETOKEN0123456789ABCDEF012";

  virtual DbEngine engine() const { return DbEngine::sqlite; }

  void SetUp() override {
    InstalledLayoutTest::SetUp();
    db_ = std::make_unique<TestDatabase>(engine());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
    install(db_->connection_string(), true);
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_data_home_ = value;
    setenv("XDG_DATA_HOME", (base_ + "/data-home/").c_str(), 1);
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
    set_local_time(EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
    context_ = make_context(0);
  }
  void TearDown() override {
    context_.reset();
    scoped_clock_.reset();
    if (saved_data_home_)
      setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    db_.reset();
    InstalledLayoutTest::TearDown();
  }

  bool postgres() const { return engine() == DbEngine::postgresql; }

  // The context of instance `id` as start-up leaves it for the processing
  // thread (a secondary's PrimaryUrl is the fake primary).
  std::unique_ptr<TDaemonContext> make_context(int32_t id) {
    TDaemonOptions options;
    options.InstanceId = id;
    auto context = std::make_unique<TDaemonContext>(options);
    context->InstanceId = id;
    context->ConsoleTools = make_memory_console_tools();
    context->ConsoleTools->SetLogSettings(u"", false, 5, 1000);
    context->ConsoleTools->InstanceToken = kToken;
    context->ConfigManager = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
    context->QueueManager = std::make_unique<TvxQueueManager>();
    context->Connections.Open(*context->ConsoleTools, 1000);
    configure(*context, [this](TDaemonSettings& s) {
      s.QueueStackSize = 10;
      s.PrimaryUrl = primary_.url();
    });
    context->Registered = true;
    PrepareProcessQueue(*context);
    context->ConsoleTools->ClearIntLog();
    return context;
  }

  static void configure(TDaemonContext& context, const std::function<void(TDaemonSettings&)>& change) {
    auto settings = std::make_shared<TDaemonSettings>(*context.Settings.Get());
    change(*settings);
    context.Settings.Publish(settings);
  }
  void configure(const std::function<void(TDaemonSettings&)>& change) { configure(*context_, change); }

  // Moves the clock so that Now() reads `local`.
  void set_local_time(TDateTime local) {
    clock_->set_unix_msecs(FixedClock::at_utc(local)->unix_msecs());
    const TDateTime offset = Now() - NowUTC();
    clock_->set_unix_msecs(FixedClock::at_utc(local - offset)->unix_msecs());
  }

  // Puts a job into slot `slot` of the primary's process queue, as the
  // queue thread's filling does.
  void queue_job(int32_t slot, const std::string& job_id, const std::string& stack_id,
                 const std::vector<JobDoc>& docs) {
    std::lock_guard<TDaemonLock> guard(context_->ProcessQueueLock);
    TProcessQueueEntry& entry = context_->ProcessQueue.at(static_cast<size_t>(slot));
    entry = TProcessQueueEntry{};
    entry.Active = true;
    entry.JobId = job_id;
    entry.StackId = stack_id;
    entry.TimeStamp = Now();
    for (const JobDoc& doc : docs) entry.Records.push_back({doc.active, TIdType(doc.id), TIdType("KH")});
  }
  // "free", "queued" or "in process".
  std::string slot_state(int32_t slot) {
    std::lock_guard<TDaemonLock> guard(context_->ProcessQueueLock);
    const TProcessQueueEntry& entry = context_->ProcessQueue.at(static_cast<size_t>(slot));
    if (!entry.Active) return "free";
    return entry.InProcess ? "in process" : "queued";
  }

  std::vector<std::string> lines() const { return logged_texts(*context_->ConsoleTools); }
  int count(const std::string& text) const {
    int found = 0;
    for (const std::string& line : lines()) found += line == text ? 1 : 0;
    return found;
  }
  int count_prefix(const std::string& prefix) const {
    int found = 0;
    for (const std::string& line : lines()) found += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return found;
  }

  // Statements on a connection of the test's own.
  void run(const std::string& sql) { db_->run_script(sql); }
  ResultSet rows(const std::string& sql) { return db_->query(sql); }
  // An IDLE export document's header row.
  void insert_row(const std::string& id) {
    const std::u16string date = utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now() - 0.01, false));
    Connection connection;
    db_->open(connection);
    Statement(connection,
              "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, CHANGEDATE) "
              "VALUES (:ID, 0, :ID, 'IDLE', 'EXPORT', 0, :DATE, :DATE, :DATE)")
        .bind("ID", Variant(utf8_to_utf16(id)))
        .bind("DATE", Variant(date))
        .execute();
  }
  // The header row's STATE, "-" when the document is gone.
  std::string state_of(const std::string& id) {
    const ResultSet set = rows("SELECT STATE FROM vx_queue WHERE ID = '" + id + "' AND SUBID = 0");
    return set.row_count() == 0 ? "-" : utf16_to_utf8(set.text(0, "STATE"));
  }
  // The audit texts of a document, oldest first.
  std::vector<std::string> audit(const std::string& id) {
    std::vector<std::string> texts;
    const ResultSet set = rows("SELECT LOGTEXT FROM vx_log WHERE DOCID = '" + id + "' ORDER BY ID");
    for (size_t row = 0; row < set.row_count(); ++row) texts.push_back(utf16_to_utf8(set.text(row, "LOGTEXT")));
    return texts;
  }
  // A trigger that refuses the deletion of the rows of `id`; drop_refusal
  // removes it.
  void refuse_deletion(const std::string& id) {
    if (postgres()) {
      run("CREATE FUNCTION vx_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF OLD.ID = '" + id +
          "' THEN RAISE EXCEPTION 'deletion refused'; END IF; RETURN OLD; END $$");
      run("CREATE TRIGGER vx_refuse BEFORE DELETE ON vx_queue FOR EACH ROW EXECUTE FUNCTION vx_refuse()");
    } else {
      run("CREATE TRIGGER vx_refuse BEFORE DELETE ON vx_queue WHEN OLD.ID = '" + id +
          "' BEGIN SELECT RAISE(ABORT, 'deletion refused'); END");
    }
  }
  void drop_refusal() { run(postgres() ? "DROP TRIGGER vx_refuse ON vx_queue" : "DROP TRIGGER vx_refuse"); }

  // The registry value "UnfinishedDocId" of the context's instance, "-"
  // when there is none.
  std::string registry_value(TDaemonContext& context) {
    if (!TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, context.InstanceRegistryKey(), u"UnfinishedDocId")) return "-";
    Variant none(std::u16string{});
    return utf16_to_utf8(
        TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, context.InstanceRegistryKey(), u"UnfinishedDocId", none, false)
            .to_string());
  }
  // What the pipeline does when it cannot delete a finished document.
  static void leave_unfinished(TDaemonContext& context, const std::string& id) {
    context.UnfinishedDocId = id;
    Variant value(utf8_to_utf16(id));
    TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, context.InstanceRegistryKey(), u"UnfinishedDocId", value, false);
  }

  // A job description as the primary sends it.
  static std::string job_answer(const std::string& job_id, const std::vector<std::string>& docs) {
    TvxConfigTools config;
    config.AddConfigParam(u"JobId", Variant(utf8_to_utf16(job_id)), false, false);
    config.AddConfigParam(u"StackId", Variant(utf8_to_utf16(job_id.empty() ? "" : "S-" + job_id)), false, false);
    for (const std::string& doc_id : docs) {
      const int32_t index = config.AddConfigParam(u"DocId", Variant(utf8_to_utf16(doc_id)), false, false);
      config.AddAttribute(index, u"KeyHash", Variant(u"KH"));
    }
    return config.BuiltConfigString(u"vxJob", false, false, false);
  }
  // The documents and "jobid" values of the fake primary's requests, as
  // "vxgetjobid" and "vxfinishjobid J".
  std::vector<std::string> exchange() {
    std::vector<std::string> seen;
    for (const FakeInstanceRequest& request : primary_.requests()) {
      std::string line = request.document.substr(1);
      if (request.param(u"JobId") != "-") line += " " + request.param(u"JobId");
      seen.push_back(line);
    }
    return seen;
  }

  ScopedTestKeyRing key_ring_;
  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(1700000000000, 5000000);
  FakeInstance primary_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<TDaemonContext> context_;

 private:
  std::unique_ptr<ScopedClock> scoped_clock_;
  std::optional<std::string> saved_data_home_;
};

class JobLoopEngineTest : public JobLoopTest, public ::testing::WithParamInterface<DbEngine> {
 protected:
  DbEngine engine() const override { return GetParam(); }
};

}  // namespace vx::test
