// The primary's side of the cluster on a context without services: the
// instance table (RegisterInstance), the hand-out and release of jobs with
// the instance task filters, and the trigger sent to fake secondaries.
#include "daemon/instance_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "daemon/cluster_messages.h"
#include "daemon/daemon_context.h"
#include "daemon/fake_instance_test_util.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

class PrimaryClusterTest : public ::testing::Test {
 protected:
  PrimaryClusterTest() {
    context_.ConsoleTools = vx::test::make_memory_console_tools();
    context_.ProcessQueue.resize(8);
  }

  std::vector<std::string> lines() const { return vx::test::logged_texts(*context_.ConsoleTools); }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines())
      if (line == text) ++n;
    return n;
  }
  void settings(bool distributor_mode) {
    auto s = std::make_shared<TDaemonSettings>(*context_.Settings.Get());
    s->DistributorMode = distributor_mode;
    context_.Settings.Publish(s);
  }
  // Fills slot `slot` with a waiting job.
  void queue(size_t slot, const std::string& job_id, int32_t priority, const std::u16string& application = u"") {
    TProcessQueueEntry& entry = context_.ProcessQueue[slot];
    entry = TProcessQueueEntry();
    entry.Active = true;
    entry.JobId = job_id;
    entry.StackId = "S" + job_id;
    entry.MetaInfos.Priority = priority;
    entry.MetaInfos.Application = application;
    entry.Records.push_back({true, TIdType(job_id), TIdType("K" + job_id)});
  }
  // Adds a filter as the loader makes it (texts compiled).
  TvxInstanceTask& add_task(int32_t instance_id, const std::u16string& token = u"", int32_t priority = -1,
                            const std::u16string& application = u"", bool active = true) {
    context_.InstanceTasks.push_back(filter_task(instance_id, token, priority, application, active));
    return context_.InstanceTasks.back();
  }
  static TvxInstanceTask filter_task(int32_t instance_id, const std::u16string& token, int32_t priority,
                                     const std::u16string& application, bool active = true) {
    TvxInstanceTask task;
    task.Active = active;
    task.InstanceId = instance_id;
    task.InstanceToken = token;
    task.Priority = priority;
    task.Application = application;
    CompileInstanceTaskFilters(task);
    return task;
  }
  std::string take(int32_t instance_id, const std::string& token = "TOKEN") {
    TProcessQueueEntry job;
    TakeProcessJob(context_, job, instance_id, token);
    return job.Active ? job.JobId : "-";
  }

  vx::test::ScopedTestKeyRing key_ring_;  // the mega encoding of the messages
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1700000000000, 5000000);
  vx::ScopedClock scoped_clock_{clock_};
  TDaemonContext context_;
};

TEST_F(PrimaryClusterTest, RegistrationKeepsOneSlotPerAddressAndIdAndLogsOnlyNewOrInactiveSlots) {
  const std::string line0 = "server instance successfully registered on slot 0 with id 1, token ABCD... and port 4421)";
  EXPECT_TRUE(RegisterInstance(context_, 1, 4421, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456", "127.0.0.1"));
  EXPECT_TRUE(RegisterInstance(context_, 1, 4431, "ABCDNEWTOKEN", "127.0.0.1"));
  ASSERT_EQ(context_.Instances.size(), 1u);
  EXPECT_EQ(count(line0), 1u);
  EXPECT_EQ(context_.Instances[0].InstanceToken, "ABCDNEWTOKEN");  // token and port follow
  EXPECT_EQ(context_.Instances[0].InstancePort, 4431);
  // The whole token never reaches the log; the line carries the peer's address.
  for (int32_t i = 0; i < context_.ConsoleTools->IntLog.Count(); ++i)
    EXPECT_EQ(u8(context_.ConsoleTools->IntLog[i]).find("EFGH"), std::string::npos);
  EXPECT_NE(u8(context_.ConsoleTools->IntLog[0]).find(" 127.0.0.1 "), std::string::npos);

  // Same id from another address: a further slot; the first stays active.
  RegisterInstance(context_, 1, 4421, "ABCDEFGH", "127.0.0.2");
  ASSERT_EQ(context_.Instances.size(), 2u);
  EXPECT_TRUE(context_.Instances[0].Active);
  EXPECT_EQ(count("server instance successfully registered on slot 1 with id 1, token ABCD... and port 4421)"), 1u);

  // An inactive slot logs again when its instance comes back, and is the
  // first free slot for a newcomer.
  context_.Instances[0].Active = false;
  RegisterInstance(context_, 1, 4431, "ABCDNEWTOKEN", "127.0.0.1");
  EXPECT_EQ(count("server instance successfully registered on slot 0 with id 1, token ABCD... and port 4431)"), 1u);
  context_.Instances[1].Active = false;
  RegisterInstance(context_, 3, 4423, "WXYZ", "127.0.0.3");
  ASSERT_EQ(context_.Instances.size(), 2u);
  EXPECT_EQ(context_.Instances[1].InstanceIP, "127.0.0.3");
  EXPECT_EQ(count("server instance successfully registered on slot 1 with id 3, token WXYZ... and port 4423)"), 1u);
}

TEST_F(PrimaryClusterTest, AnInstanceWithoutFilterTakesTheFirstWaitingSlot) {
  queue(1, "A", 3);
  queue(2, "B", 5);
  queue(4, "C", 1);
  context_.ProcessQueue[1].InProcess = true;
  add_task(7);  // names another instance
  clock_->advance_msecs(60000);
  TProcessQueueEntry job;
  TakeProcessJob(context_, job, 1, "TOKEN");
  ASSERT_TRUE(job.Active);
  EXPECT_EQ(job.JobId, "B");
  EXPECT_EQ(job.StackId, "SB");
  EXPECT_TRUE(job.InProcess);
  EXPECT_EQ(job.TimeStamp, Now());  // the time of hand-out
  EXPECT_EQ(job.MetaInfos.Priority, 5);
  ASSERT_EQ(job.Records.size(), 1u);
  EXPECT_EQ(job.Records[0].KeyHash.str(), "KB");
  EXPECT_TRUE(context_.ProcessQueue[2].InProcess);
  EXPECT_EQ(context_.ProcessQueue[2].TimeStamp, Now());
  EXPECT_EQ(take(1), "C");
  EXPECT_EQ(take(1), "-");
  // A job that was taken before leaves no old job behind.
  job.JobId = "OLD";
  TakeProcessJob(context_, job, 1, "TOKEN");
  EXPECT_FALSE(job.Active);
  EXPECT_TRUE(job.JobId.empty());
  EXPECT_TRUE(job.Records.empty());
}

TEST_F(PrimaryClusterTest, FiltersChooseTheJobsOfTheInstancesTheyName) {
  struct Case {
    const char* name;
    std::vector<TvxInstanceTask> tasks;
    int32_t instance_id;
    std::string token;
    std::string expected;  // job ids taken one after the other, "-" for none
  };
  const std::vector<Case> cases = {
      {"priority 5 skips the priority-3 job first in the queue", {filter_task(1, u"", 5, u"")}, 1, "T", "B -"},
      {"CAPTURE and SCAN accept either, not an empty application",
       {filter_task(1, u"", -1, u"CAPTURE\r\nSCAN")},
       1,
       "T",
       "A C -"},
      {"a filter of instance 2 serves instance 2",
       {filter_task(2, u"", -1, u"SCAN"), filter_task(-1, u"TK", -1, u"CAPTURE")},
       2,
       "OTHER",
       "C -"},
      {"a filter naming a token serves another id with that token",
       {filter_task(2, u"", -1, u"SCAN"), filter_task(-1, u"TK", -1, u"CAPTURE")},
       9,
       "TK",
       "A -"},
      {"the filters of others leave every job", {filter_task(2, u"", -1, u"SCAN")}, 9, "TK", "A B C D"},
      {"an inactive filter does not count", {filter_task(1, u"", 5, u"", false)}, 1, "T", "A B C D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.ProcessQueue.assign(8, TProcessQueueEntry());
    queue(0, "A", 3, u"CAPTURE");
    queue(1, "B", 5, u"");
    queue(2, "C", 3, u"SCAN");
    queue(3, "D", 3, u"");
    context_.InstanceTasks = c.tasks;
    std::string taken;
    for (size_t i = 0; i < 4; ++i) {
      const std::string id = take(c.instance_id, c.token);
      taken += (taken.empty() ? "" : " ") + id;
      if (id == "-") break;
    }
    EXPECT_EQ(taken, c.expected);
  }
  // The table questions on their own.
  context_.InstanceTasks = {filter_task(2, u"", -1, u"SCAN"), filter_task(-1, u"TK", -1, u"CAPTURE")};
  EXPECT_TRUE(HasInstanceTask(context_, 2, "X"));
  EXPECT_TRUE(HasInstanceTask(context_, 9, "TK"));
  EXPECT_FALSE(HasInstanceTask(context_, 9, "X"));
  EXPECT_TRUE(MatchesInstanceTask(context_, 2, 2, "X"));
  EXPECT_FALSE(MatchesInstanceTask(context_, 2, 0, "X"));
  EXPECT_TRUE(MatchesInstanceTask(context_, 9, 0, "TK"));
}

TEST_F(PrimaryClusterTest, AFilterLineThatDoesNotCompileFailsTheRequestAndFreesBothLocks) {
  queue(0, "A", 3, u"CAPTURE");
  TvxInstanceTask& task = add_task(1, u"", -1, u"(");
  TProcessQueueEntry job;
  EXPECT_THROW(TakeProcessJob(context_, job, 1, "TOKEN"), Exception);
  EXPECT_FALSE(job.Active);
  EXPECT_FALSE(context_.ProcessQueue[0].InProcess);
  ASSERT_TRUE(context_.ProcessQueueLock.try_lock());
  context_.ProcessQueueLock.unlock();
  ASSERT_TRUE(context_.InstanceTaskLock.try_lock());
  context_.InstanceTaskLock.unlock();
  // Filled in place without compiling: the text is compiled for the match.
  task = TvxInstanceTask();
  task.Active = true;
  task.InstanceId = 1;
  task.Priority = -1;
  task.Application = u"(";
  EXPECT_THROW(TakeProcessJob(context_, job, 1, "TOKEN"), Exception);
}

TEST_F(PrimaryClusterTest, FinishingFreesTheSlotOfTheJob) {
  queue(0, "A", 3);
  queue(1, "B", 3);
  EXPECT_FALSE(FinishProcessJob(context_, ""));
  EXPECT_TRUE(FinishProcessJob(context_, "NONE"));
  EXPECT_TRUE(FinishProcessJob(context_, "B"));
  EXPECT_TRUE(context_.ProcessQueue[0].Active);
  EXPECT_FALSE(context_.ProcessQueue[1].Active);
  EXPECT_TRUE(context_.ProcessQueue[1].JobId.empty());
  EXPECT_TRUE(context_.ProcessQueue[1].Records.empty());
  EXPECT_EQ(context_.ProcessQueue[1].MetaInfos.Priority, 0);
}

TEST_F(PrimaryClusterTest, TriggersGoToEveryActiveSecondaryOnlyWhenTheQueueHoldsEnough) {
  vx::test::FakeInstance secondaries[3];
  for (int32_t i = 0; i < 3; ++i)
    RegisterInstance(context_, i + 1, secondaries[i].port(), "TOKEN" + std::to_string(i + 1), "127.0.0.1");
  auto sent = [&] {
    std::string counts;
    for (vx::test::FakeInstance& s : secondaries) counts += std::to_string(s.requests().size());
    return counts;
  };
  queue(0, "A", 3);
  TriggerRegisteredInstances(context_);
  EXPECT_EQ(sent(), "000");  // one active slot
  settings(true);
  TriggerRegisteredInstances(context_);
  EXPECT_EQ(sent(), "111");  // enough in distributor mode
  settings(false);
  queue(1, "B", 3);
  TriggerRegisteredInstances(context_);
  EXPECT_EQ(sent(), "222");

  ASSERT_EQ(secondaries[1].requests().size(), 2u);
  const vx::test::FakeInstanceRequest request = secondaries[1].requests().back();
  EXPECT_EQ(request.document, "/vxtrigger");
  EXPECT_EQ(request.encoding, vxENC_Mega);
  EXPECT_EQ(request.param(u"authcode"), "TOKEN2");
  EXPECT_EQ(request.param(u"application"), "vxkespsrv");
  EXPECT_EQ(count("trigger daemon on http://127.0.0.1:" + std::to_string(secondaries[2].port())), 2u);
  for (const TInstance& instance : context_.Instances) EXPECT_TRUE(instance.Active);
}

TEST_F(PrimaryClusterTest, ASecondaryWhoseTriggerFailsIsDeactivatedUntilItComesBack) {
  vx::test::FakeInstance secondaries[3];
  secondaries[0].answer(500);
  secondaries[1].answer(204);
  const uint16_t down_port = secondaries[2].port();
  secondaries[2].stop();
  for (int32_t i = 0; i < 3; ++i) RegisterInstance(context_, i + 1, secondaries[i].port(), "TOKEN", "127.0.0.1");
  queue(0, "A", 3);
  queue(1, "B", 3);
  TriggerRegisteredInstances(context_);
  for (const TInstance& instance : context_.Instances) EXPECT_FALSE(instance.Active);
  EXPECT_EQ(count("deactivating server instance 1 on host 127.0.0.1 (HTTP response code 500 - Failed)"), 1u);
  EXPECT_EQ(count("deactivating server instance 2 on host 127.0.0.1 (server instance returns http code 204)"), 1u);
  size_t down = 0;
  for (const std::string& line : lines())
    if (line.rfind("deactivating server instance 3 on host 127.0.0.1 (", 0) == 0) ++down;
  EXPECT_EQ(down, 1u) << down_port;

  // Inactive secondaries get no trigger; a job request brings one back
  // (the handler registers it) with its registration line.
  secondaries[0].clear_requests();
  TriggerRegisteredInstances(context_);
  EXPECT_TRUE(secondaries[0].requests().empty());
  RegisterInstance(context_, 1, secondaries[0].port(), "TOKEN", "127.0.0.1");
  EXPECT_EQ(count("server instance successfully registered on slot 0 with id 1, token TOKE... and port " +
                  std::to_string(secondaries[0].port()) + ")"),
            2u);
  EXPECT_TRUE(context_.Instances[0].Active);
}

TEST(InstanceRootUrl, SchemeFollowsTheOwnServerAndIPv6AddressesGetBrackets) {
  EXPECT_EQ(u8(InstanceRootUrl(false, "127.0.0.1", 4421)), "http://127.0.0.1:4421");
  EXPECT_EQ(u8(InstanceRootUrl(true, "127.0.0.1", 4421)), "https://127.0.0.1:4421");
  EXPECT_EQ(u8(InstanceRootUrl(false, "::1", 4421)), "http://[::1]:4421");
}

}  // namespace
