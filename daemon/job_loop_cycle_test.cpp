// The cycle of the processing thread and the job loop of a secondary: when
// a cycle runs the loop (an active slot on the primary; every 60 cycles or
// at once after a trigger on a secondary; never in distributor mode,
// outside the operating time or after a stop), and on a secondary against
// a fake primary the job exchange of one loop: each job released once,
// after its last entry, and a job taken but not processed released at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/daemon_threads.h"
#include "daemon/job_loop.h"
#include "daemon/job_loop_test_util.h"

namespace {

using vx::test::JobLoopTest;

TEST_F(JobLoopTest, OnThePrimaryACycleRunsTheLoopOnlyWhenItMayWork) {
  struct Case {
    const char* name;
    std::function<void(TDaemonSettings&)> settings;
    bool stop;
    bool queued;
    bool runs;
  } cases[] = {
      {"a job is queued", [](TDaemonSettings&) {}, false, true, true},
      {"nothing queued", [](TDaemonSettings&) {}, false, false, false},
      {"distributor mode", [](TDaemonSettings& s) { s.DistributorMode = true; }, false, true, false},
      {"outside the operating time",
       [](TDaemonSettings& s) {
         s.ManageOperatingTime = true;
         s.OperatingTime = u"MO09";
       },
       false, true, false},
      {"within the operating time",
       [](TDaemonSettings& s) {
         s.ManageOperatingTime = true;
         s.OperatingTime = u"MO08";
       },
       false, true, true},
      {"stop requested", [](TDaemonSettings&) {}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_ = make_context(0);
    configure(c.settings);
    context_->StopRequested = c.stop;
    // Its one entry is inactive: the pipeline is not part of this test.
    if (c.queued) queue_job(0, "J1", "S1", {{"D1", false}});
    context_->ProcessTrigger = true;
    TProcessThread thread(*context_, tpLower);
    // A multiple of 60: the primary does not poll.
    thread.CycleCounter = 120;
    thread.Cycle();
    EXPECT_EQ(thread.CycleCounter, c.runs ? 0u : 120u);
    EXPECT_EQ(context_->ProcessTrigger.load(), !c.runs);
    // A loop that ran took the job and released it.
    if (c.queued) {
      EXPECT_EQ(slot_state(0), c.runs ? "free" : "queued");
    }
  }
}

TEST_F(JobLoopTest, ASecondaryAsksEvery60CyclesAndAtOnceWhenTriggered) {
  context_ = make_context(1);
  primary_.answer(200, job_answer("", {}));
  TProcessThread thread(*context_, tpLower);
  int asked = 0;
  auto cycle = [&](uint32_t counter) {
    thread.CycleCounter = counter;
    thread.Cycle();
    const int now = static_cast<int>(primary_.requests().size());
    const bool did = now > asked;
    asked = now;
    return did;
  };
  for (uint32_t counter = 1; counter < 60; ++counter) ASSERT_FALSE(cycle(counter)) << counter;
  EXPECT_TRUE(cycle(60));
  EXPECT_EQ(thread.CycleCounter, 0u);
  EXPECT_FALSE(cycle(1));
  // The trigger of /VXTRIGGER or of a registration: the next cycle asks.
  context_->ProcessTrigger = true;
  EXPECT_TRUE(cycle(7));
  EXPECT_FALSE(context_->ProcessTrigger);
  EXPECT_FALSE(cycle(8));
  EXPECT_EQ(exchange(), (std::vector<std::string>{"vxgetjobid", "vxgetjobid"}));
  // Not registered: the loop runs and takes nothing.
  context_->Registered = false;
  context_->ConsoleTools->ClearIntLog();
  EXPECT_FALSE(cycle(120));
  EXPECT_EQ(thread.CycleCounter, 0u);
  EXPECT_EQ(lines(), std::vector<std::string>{"instance is not registered"});
}

TEST_F(JobLoopTest, ASecondaryReleasesEachJobOnceAfterItsLastEntry) {
  context_ = make_context(1);
  primary_.answer(200, job_answer("J7", {"D1", "D2", "D3"}));
  std::vector<std::string> runs;
  ProcessJobs(*context_, [&](TProcessQueueEntry& job, int32_t index) {
    runs.push_back(job.JobId + ":" + std::to_string(index) + " after " + std::to_string(exchange().size()));
    if (index == 0) {
      // The pipeline merged the second document into the first.
      job.Records[1].Active = false;
      primary_.answer(200, job_answer("", {}));
    }
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"J7:0 after 1", "J7:2 after 1"}));
  EXPECT_EQ(exchange(), (std::vector<std::string>{"vxgetjobid", "vxfinishjobid J7", "vxgetjobid"}));
}

TEST_F(JobLoopTest, ASecondaryReleasesAJobItTookButDidNotProcessAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> during_first_job;
    std::vector<std::string> exchange;
  } cases[] = {
      {"stop requested",
       [this] { context_->StopRequested = true; },
       {"vxgetjobid", "vxfinishjobid J7", "vxgetjobid", "vxfinishjobid J7"}},
      {"unfinished deletion failing",
       [this] {
         insert_row("D1");
         refuse_deletion("D1");
         leave_unfinished(*context_, "D1");
       },
       // The first job is cut short after the entry; the second is not run.
       {"vxgetjobid", "vxfinishjobid J7", "vxgetjobid", "vxfinishjobid J7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_ = make_context(1);
    primary_.clear_requests();
    primary_.answer(200, job_answer("J7", {"D1"}));
    int runs = 0;
    ProcessJobs(*context_, [&](TProcessQueueEntry&, int32_t) {
      if (++runs == 1) c.during_first_job();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(exchange(), c.exchange);
  }
}

}  // namespace
