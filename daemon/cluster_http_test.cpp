// The cluster over real HTTP, on SQLite and on the PostgreSQL test cluster:
// a primary and a secondary daemon context side by side in this process
// (two loopback ports, one store), and fake secondaries that record the
// primary's triggers. Registration (once per slot, the masked line), the
// secondary's first registration and its renewal at an up-time of 1800 s,
// a registration while the primary is down, the job hand-out and release
// from the secondary's side, the trigger rule with three secondaries, the
// deactivation of a secondary whose trigger fails, and the answer 500 of a
// job request that meets a filter line that does not compile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daemon/daemon_context_test_util.h"
#include "daemon/fake_instance_test_util.h"
#include "daemon/http_get_test_util.h"
#include "daemon/instance_cluster.h"
#include "daemon/process_queue.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "runtime/database_link.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

using namespace std::chrono_literals;
using vx::test::eventually;
using vx::test::http_get;
using vx::test::RunningDaemon;

// The system clock, moved by an offset or held at one instant by the
// test; waits take their real time, so the daemons' loops keep their pace.
class SteeredClock : public vx::Clock {
 public:
  int64_t unix_msecs() const override {
    const int64_t held = held_.load();
    return held >= 0 ? held : system_msecs() + offset_.load();
  }
  // Holds the clock at `msecs` until resume().
  void hold(int64_t msecs) { held_.store(msecs); }
  // Runs on from `msecs`.
  void resume(int64_t msecs) {
    offset_.store(msecs - system_msecs());
    held_.store(-1);
  }

 private:
  static int64_t system_msecs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<int64_t> held_{-1};
  std::atomic<int64_t> offset_{0};
};

class ClusterOverHttp : public vx::test::DaemonContextEngineTest {
 protected:
  void SetUp() override {
    DaemonContextEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    primary_options_ = daemon_options(0);
    secondary_options_ = daemon_options(1);
    write_cluster_urls(primary_options_, secondary_options_);
  }

  // One waiting record in the queue table, queued by the primary's start-up.
  void put_waiting_record(const std::string& id, const std::string& key_hash, const std::string& application = "") {
    vx::Connection connection;
    vx::open_system_database(connection, TvxVelmo::GetConnectionString(false), vx::OpenOptions{});
    const std::u16string date = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now() - 0.01, false));
    vx::Statement(connection,
                  "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, "
                  "CHANGEDATE, KEYHASH, APPLICATION) VALUES (:ID, 0, :ID, 'IDLE', 'EXPORT', 0, :DATE, :DATE, :DATE, "
                  ":KEYHASH, :APPLICATION)")
        .bind("ID", Variant(vx::utf8_to_utf16(id)))
        .bind("APPLICATION", Variant(vx::utf8_to_utf16(application)))
        .bind("DATE", Variant(date))
        .bind("KEYHASH", Variant(vx::utf8_to_utf16(key_hash)))
        .execute();
  }

  static std::string registration_line(int32_t slot, int32_t id, const std::string& token, int32_t port) {
    return "server instance successfully registered on slot " + std::to_string(slot) + " with id " +
           std::to_string(id) + ", token " + token.substr(0, 4) + "... and port " + std::to_string(port) + ")";
  }
  static std::string register_url(const RunningDaemon& primary, int32_t id, const std::string& token, int32_t port,
                                  const std::string& command = "VXREGISTER") {
    return primary.base_url() + "/" + command + "?instanceid=" + std::to_string(id) + "&instancetoken=" + token +
           "&instanceport=" + std::to_string(port);
  }
  // Sends /VXTRIGGER to the primary and waits until its queue thread has
  // served it (filling, then the triggers to the secondaries).
  static void trigger_filling(RunningDaemon& primary) {
    ASSERT_EQ(http_get(primary.base_url() + "/VXTRIGGER?application=test").code, 200);
    ASSERT_TRUE(eventually([&] { return !primary.context().QueueTrigger.load(); }, 10s));
  }

  // A started daemon whose processing thread runs no job loop, so the
  // queued jobs stay for the test.
  std::unique_ptr<vx::test::RunningDaemon> start_without_processing(const TDaemonOptions& options) const {
    std::unique_ptr<vx::test::RunningDaemon> daemon = make_daemon(options);
    daemon->context().TestCycleBodies.Process = [] {};
    EXPECT_TRUE(daemon->start()) << "instance " << options.InstanceId.value_or(0) << " did not come up";
    return daemon;
  }

  TDaemonOptions primary_options_;
  TDaemonOptions secondary_options_;
};

TEST_P(ClusterOverHttp, ASecondaryRegistersAndTakesAndFinishesAJobOfThePrimary) {
  put_waiting_record("JOB1", "KH1");
  auto primary = start_without_processing(primary_options_);
  auto secondary = start_without_processing(secondary_options_);
  const std::string secondary_token = *secondary_options_.InstanceToken;
  const int32_t secondary_port = secondary->port();

  // Its first tasks cycle registers it; the primary logs the line once,
  // with the token masked and the peer as the line's address.
  ASSERT_TRUE(secondary->wait_for("registration successful", 1, 10s));
  EXPECT_TRUE(secondary->context().Registered);
  ASSERT_TRUE(primary->wait_for(registration_line(0, 1, secondary_token, secondary_port), 1, 5s));
  TvxLogRecord line;
  ASSERT_TRUE(primary->find(registration_line(0, 1, secondary_token, secondary_port), line));
  EXPECT_EQ(vx::utf16_to_utf8(line.Address), "127.0.0.1");
  EXPECT_EQ(line.LogInfoType, vxLog_Success);

  // The job queued at the primary's start-up comes over HTTP with its record.
  TProcessQueueEntry job;
  TakeProcessJob(secondary->context(), job, 1, secondary_token);
  ASSERT_TRUE(job.Active);
  EXPECT_TRUE(job.InProcess);
  EXPECT_EQ(job.JobId, "JOB1");
  EXPECT_EQ(job.StackId, "JOB1");
  ASSERT_EQ(job.Records.size(), 1u);
  EXPECT_EQ(job.Records[0].DocId.str(), "JOB1");
  EXPECT_EQ(job.Records[0].KeyHash.str(), "KH1");
  {
    std::lock_guard<TDaemonLock> guard(primary->context().ProcessQueueLock);
    ASSERT_FALSE(primary->context().ProcessQueue.empty());
    EXPECT_TRUE(primary->context().ProcessQueue[0].InProcess);
  }
  // Nothing more to take.
  TProcessQueueEntry none;
  TakeProcessJob(secondary->context(), none, 1, secondary_token);
  EXPECT_FALSE(none.Active);
  EXPECT_TRUE(secondary->wait_for("no jobs available", 1, 5s));

  EXPECT_TRUE(FinishProcessJob(secondary->context(), "JOB1"));
  EXPECT_EQ(ActiveQueueEntryCount(primary->context()), 0);

  // The secondary's job requests kept its slot: still one line.
  EXPECT_EQ(primary->count(registration_line(0, 1, secondary_token, secondary_port)), 1);
  // Two registrations from one address and id: 200 twice, one line.
  const std::string other = register_url(*primary, 7, "OTHERTOKEN", 4999);
  EXPECT_EQ(http_get(other).code, 200);
  EXPECT_EQ(http_get(other).code, 200);
  EXPECT_TRUE(primary->wait_for(registration_line(1, 7, "OTHERTOKEN", 4999), 1, 5s));
  std::this_thread::sleep_for(300ms);  // the log thread writes every 100 ms
  EXPECT_EQ(primary->count(registration_line(1, 7, "OTHERTOKEN", 4999)), 1);
  // No whole token of a secondary reaches the primary's log.
  for (const std::string& text : primary->texts()) {
    EXPECT_EQ(text.find(secondary_token), std::string::npos) << text;
    EXPECT_EQ(text.find("OTHERTOKEN"), std::string::npos) << text;
  }
}

TEST_P(ClusterOverHttp, TriggersFollowTheQueueAndAFailedTriggerDeactivatesUntilTheNextRequest) {
  set_basics_value(u"ProcessInterval", Variant(int32_t{3600}));  // fillings only when triggered
  put_waiting_record("JOB1", "KH1");
  auto primary = start_without_processing(primary_options_);
  vx::test::FakeInstance fakes[3];
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(http_get(register_url(*primary, i + 1, "FAKETOKEN" + std::to_string(i + 1), fakes[i].port())).code, 200);
  auto triggers = [&] {
    std::string counts;
    for (vx::test::FakeInstance& fake : fakes) counts += std::to_string(fake.requests().size());
    return counts;
  };

  // One job queued, three secondaries: no trigger.
  trigger_filling(*primary);
  EXPECT_EQ(ActiveQueueEntryCount(primary->context()), 1);
  EXPECT_EQ(triggers(), "000");

  // In distributor mode one job is enough.
  set_basics_value(u"DistributorMode", Variant(true));
  ASSERT_EQ(http_get(primary->base_url() + "/VXREFRESH").code, 200);
  ASSERT_TRUE(eventually([&] { return primary->context().Settings.Get()->DistributorMode; }, 10s));
  trigger_filling(*primary);
  EXPECT_EQ(triggers(), "111");
  const vx::test::FakeInstanceRequest trigger = fakes[1].requests().at(0);
  EXPECT_EQ(trigger.document, "/vxtrigger");
  EXPECT_EQ(trigger.encoding, vxENC_Mega);
  EXPECT_EQ(trigger.param(u"authcode"), "FAKETOKEN2");
  EXPECT_EQ(trigger.param(u"application"), "vxkespsrv");
  EXPECT_TRUE(primary->wait_for("trigger daemon on http://127.0.0.1:" + std::to_string(fakes[2].port()), 1, 5s));

  // A trigger answered 500 deactivates that secondary; the others stay.
  fakes[0].answer(500);
  trigger_filling(*primary);
  const std::string note = "deactivating server instance 1 on host 127.0.0.1 (HTTP response code 500 - Failed)";
  ASSERT_TRUE(primary->wait_for(note, 1, 5s));
  TvxLogRecord line;
  ASSERT_TRUE(primary->find(note, line));
  EXPECT_EQ(line.LogInfoType, vxLog_Note);
  trigger_filling(*primary);
  EXPECT_EQ(triggers(), "233");  // no trigger to the inactive one

  // Its next job request reactivates the slot with the registration line.
  EXPECT_EQ(primary->count(registration_line(0, 1, "FAKETOKEN1", fakes[0].port())), 1);
  const auto job = http_get(register_url(*primary, 1, "FAKETOKEN1", fakes[0].port(), "VXGETJOBID"));
  EXPECT_EQ(job.code, 200);
  EXPECT_NE(job.body.find("JOB1"), std::string::npos) << job.body;
  EXPECT_TRUE(primary->wait_for(registration_line(0, 1, "FAKETOKEN1", fakes[0].port()), 2, 5s));
  fakes[0].answer(200);
  trigger_filling(*primary);
  EXPECT_EQ(triggers(), "344");
}

TEST_P(ClusterOverHttp, AFilterLineThatDoesNotCompileAnswers500AndLeavesBothLocksFree) {
  const std::u16string task = u"/velmo/Software/velmo kesp daemon/Tasks/Broken";
  set_store_value(task, u"Active", Variant(true));
  set_store_value(task, u"InstanceId", Variant(int32_t{1}));
  set_store_value(task, u"Application", Variant(u"CAPTURE\r\n("));
  put_waiting_record("JOB1", "KH1", "SCAN");
  auto primary = start_without_processing(primary_options_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto answer = http_get(register_url(*primary, 1, "T1", 4421, "VXGETJOBID"));
    EXPECT_EQ(answer.code, 500);
    EXPECT_EQ(answer.body, "internal server error (missing closing parenthesis at offset 1)");
  }
  EXPECT_TRUE(primary->wait_for("internal server error (missing closing parenthesis at offset 1)", 2, 5s));
  TDaemonContext& context = primary->context();
  ASSERT_TRUE(context.ProcessQueueLock.try_lock());
  context.ProcessQueueLock.unlock();
  ASSERT_TRUE(context.InstanceTaskLock.try_lock());
  context.InstanceTaskLock.unlock();
  // The job is still there for an instance without filter.
  const auto taken = http_get(register_url(*primary, 2, "T2", 4422, "VXGETJOBID"));
  EXPECT_EQ(taken.code, 200);
  EXPECT_NE(taken.body.find("KH1"), std::string::npos) << taken.body;
}

TEST_P(ClusterOverHttp, ASecondaryRetriesEveryCycleWhileThePrimaryIsDown) {
  auto secondary = start_daemon(secondary_options_);
  ASSERT_TRUE(secondary->wait_for("registration failed", 2, 10s));
  const auto counted = std::chrono::steady_clock::now();
  const int before = secondary->count("registration failed");
  std::this_thread::sleep_for(3s);
  const int per_cycle = secondary->count("registration failed") - before;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - counted);
  EXPECT_GE(per_cycle, 1);
  EXPECT_LE(per_cycle, seconds.count() + 1);  // at most once per cycle of a second
  EXPECT_FALSE(secondary->context().Registered);

  auto primary = start_daemon(primary_options_);
  ASSERT_TRUE(secondary->wait_for("registration successful", 1, 10s));
  const int failed = secondary->count("registration failed");
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(secondary->count("registration failed"), failed);
  EXPECT_EQ(secondary->count("registration successful"), 1);
  EXPECT_TRUE(secondary->context().Registered);
}

TEST_P(ClusterOverHttp, ARegisteredSecondaryRenewsItsRegistrationAtAnUpTimeOf1800Seconds) {
  auto clock = std::make_shared<SteeredClock>();
  vx::ScopedClock scoped_clock(clock);
  auto primary = start_daemon(primary_options_);
  auto secondary = start_daemon(secondary_options_);
  const std::string line = registration_line(0, 1, *secondary_options_.InstanceToken, secondary->port());
  ASSERT_TRUE(secondary->wait_for("registration successful", 1, 10s));
  ASSERT_TRUE(primary->wait_for(line, 1, 5s));

  // Hold the clock in the second of an up-time of 1800 s.
  TvxConsoleTools& tools = *secondary->context().ConsoleTools;
  int64_t at = clock->unix_msecs() + (1800 - static_cast<int64_t>(tools.GetServiceUpTime())) * 1000;
  clock->hold(at);
  for (int step = 0; step < 3 && tools.GetServiceUpTime() != 1800; ++step) {
    at += (1800 - static_cast<int64_t>(tools.GetServiceUpTime())) * 1000;
    clock->hold(at);
  }
  ASSERT_EQ(tools.GetServiceUpTime(), 1800u);
  ASSERT_TRUE(secondary->wait_for("registration successful", 2, 5s));
  clock->resume(at + 1000);
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(secondary->count("registration successful"), 2);
  EXPECT_EQ(secondary->count("registration failed"), 0);
  // Same slot, still active: the primary logs no registration line.
  EXPECT_EQ(primary->count(line), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClusterOverHttp, ::testing::Values(vx::DbEngine::sqlite, vx::DbEngine::postgresql),
                         vx::test::engine_name);

}  // namespace
