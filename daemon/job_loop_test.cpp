// The job loop on the primary, on SQLite and on the PostgreSQL test
// cluster: the pipeline runs on the active entries of each job in turn and
// each job is released after its last entry; the stack line; every job
// taken but not processed (stop, end of the operating time, a failing
// unfinished deletion) is released at once; an exception of the loop is
// logged and releases the job in hand; and the retry of a finished
// document's deletion that the database refused (kept across a restart,
// done once the database allows it, forgotten when the record is gone,
// kept when the lookup itself fails). The pipeline is a stand-in here.
#include "daemon/job_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/daemon_startup.h"
#include "daemon/job_loop_test_util.h"
#include "platform/rtl/exception.h"

namespace {

using vx::test::JobLoopEngineTest;

class JobLoopPrimaryTest : public JobLoopEngineTest {
 protected:
  // The pipeline stand-in: notes "job:index" and whether the job's slot is
  // still in process at that moment.
  TJobEntryRunner note_runs(std::vector<std::string>& runs) {
    return [this, &runs](TProcessQueueEntry& job, int32_t index) {
      const bool in_process = in_process_job(job.JobId);
      runs.push_back(job.JobId + ":" + std::to_string(index) + (in_process ? "" : " (released)"));
    };
  }
  bool in_process_job(const std::string& job_id) {
    std::lock_guard<TDaemonLock> guard(context_->ProcessQueueLock);
    for (const TProcessQueueEntry& slot : context_->ProcessQueue)
      if (slot.Active && slot.InProcess && slot.JobId == job_id) return true;
    return false;
  }
};

TEST_P(JobLoopPrimaryTest, RunsTheActiveEntriesOfEachJobAndReleasesItAfterItsLastEntry) {
  struct Case {
    bool stack_processing;
    std::vector<std::string> stack_lines;
  } cases[] = {
      {false, {}},
      {true, {"processing stack with id S1 and 3 records", "processing stack with id S2 and 1 record"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack_processing);
    context_->ConsoleTools->ClearIntLog();
    configure([&](TDaemonSettings& s) { s.StackProcessing = c.stack_processing; });
    queue_job(0, "J1", "S1", {{"D1"}, {"D2", false}, {"D3"}});
    queue_job(1, "J2", "S2", {{"D4"}});
    std::vector<std::string> runs;
    ProcessJobs(*context_, note_runs(runs));
    EXPECT_EQ(runs, (std::vector<std::string>{"J1:0", "J1:2", "J2:0"}));
    EXPECT_EQ(slot_state(0), "free");
    EXPECT_EQ(slot_state(1), "free");
    EXPECT_EQ(count_prefix("processing stack with id "), static_cast<int>(c.stack_lines.size()));
    for (const std::string& line : c.stack_lines) EXPECT_EQ(count(line), 1) << line;
  }
}

// A job the loop takes and then does not process is released at once
// (the queue thread would otherwise keep its slot until MaxProcessingTime);
// a job not taken stays queued for the next cycle.
TEST_P(JobLoopPrimaryTest, AJobTakenButNotProcessedIsReleasedAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> during_first_job;
    std::string second_slot;
  } cases[] = {
      {"stop requested", [this] { context_->StopRequested = true; }, "free"},
      // The next job is not taken at all.
      {"operating time over", [this] { set_local_time(EncodeDateTime(2026, 12, 14, 9, 0, 0, 0)); }, "queued"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_->StopRequested = false;
    set_local_time(EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
    configure([](TDaemonSettings& s) {
      s.ManageOperatingTime = true;
      s.OperatingTime = u"MO07,MO08";
    });
    PrepareProcessQueue(*context_);
    queue_job(0, "J1", "S1", {{"D1"}});
    queue_job(1, "J2", "S2", {{"D2"}});
    std::vector<std::string> runs;
    ProcessJobs(*context_, [&](TProcessQueueEntry& job, int32_t index) {
      note_runs(runs)(job, index);
      c.during_first_job();
    });
    EXPECT_EQ(runs, std::vector<std::string>{"J1:0"});
    EXPECT_EQ(slot_state(0), "free");
    EXPECT_EQ(slot_state(1), c.second_slot);
  }
}

TEST_P(JobLoopPrimaryTest, OutsideTheOperatingTimeNoJobIsTaken) {
  configure([](TDaemonSettings& s) {
    s.ManageOperatingTime = true;
    s.OperatingTime = u"TU08";
  });
  queue_job(0, "J1", "S1", {{"D1"}});
  std::vector<std::string> runs;
  ProcessJobs(*context_, note_runs(runs));
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(slot_state(0), "queued");
}

TEST_P(JobLoopPrimaryTest, AnExceptionOfTheLoopIsLoggedAndReleasesTheJob) {
  queue_job(0, "J1", "S1", {{"D1"}, {"D2"}});
  queue_job(1, "J2", "S2", {{"D3"}});
  std::vector<std::string> runs;
  ProcessJobs(*context_, [&](TProcessQueueEntry& job, int32_t index) {
    note_runs(runs)(job, index);
    throw Exception("boom");
  });
  EXPECT_EQ(runs, std::vector<std::string>{"J1:0"});
  EXPECT_EQ(slot_state(0), "free");
  EXPECT_EQ(slot_state(1), "queued");  // taken in the next cycle
  EXPECT_EQ(lines(), std::vector<std::string>{"processing exception (Exception - boom)"});
}

TEST_P(JobLoopPrimaryTest, AnUnregisteredInstanceTakesNothing) {
  context_->Registered = false;
  queue_job(0, "J1", "S1", {{"D1"}});
  std::vector<std::string> runs;
  ProcessJobs(*context_, note_runs(runs));
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(slot_state(0), "queued");
  EXPECT_EQ(lines(), std::vector<std::string>{"instance is not registered"});
}

// The database refuses to delete D1 after its export. Until it allows it,
// no document is processed and every job taken is released at once, also
// after a restart, which retries D1 first; then D1 goes and D2 follows.
TEST_P(JobLoopPrimaryTest, ARefusedDeletionHoldsTheLoopUntilItSucceeds) {
  insert_row("D1");
  insert_row("D2");
  refuse_deletion("D1");
  std::vector<std::string> runs;
  // The pipeline's end: the row is marked exported, then deleted; a
  // refused deletion leaves the id for the loop.
  auto pipeline = [&](TDaemonContext& context) {
    return [&](TProcessQueueEntry& job, int32_t index) {
      const std::string id = job.Records[static_cast<size_t>(index)].DocId.str();
      runs.push_back(id);
      run("UPDATE vx_queue SET STATE = 'POSTSCRIPT' WHERE ID = '" + id + "' AND SUBID = 0");
      if (!context.QueueManager->DeleteQueueRecord(id, u"")) leave_unfinished(context, id);
    };
  };
  const std::string refused = "cannot delete document from processing queue (error deleting queue record with id D1 (";

  // First cycle: D1 is exported and stays; J2, taken next, is released.
  queue_job(0, "J1", "D1", {{"D1"}});
  queue_job(1, "J2", "D2", {{"D2"}});
  ProcessJobs(*context_, pipeline(*context_));
  EXPECT_EQ(runs, std::vector<std::string>{"D1"});
  EXPECT_EQ(state_of("D1"), "POSTSCRIPT");
  EXPECT_EQ(state_of("D2"), "IDLE");
  EXPECT_EQ(context_->UnfinishedDocId, "D1");
  EXPECT_EQ(registry_value(*context_), "D1");
  EXPECT_EQ(count_prefix(refused), 2);  // after D1, and before J2
  EXPECT_EQ(slot_state(0), "free");
  EXPECT_EQ(slot_state(1), "free");

  // Second cycle: J2 again (the filling queued it anew), released unprocessed.
  context_->ConsoleTools->ClearIntLog();
  queue_job(1, "J2", "D2", {{"D2"}});
  ProcessJobs(*context_, pipeline(*context_));
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(lines().at(0), "deleting unfinished queue record with id D1");
  EXPECT_EQ(count_prefix(refused), 1);
  EXPECT_EQ(slot_state(1), "free");

  // A restart reads the id back and tries it before anything else.
  context_.reset();
  context_ = make_context(0);
  InitializeContextValues(*context_);
  ASSERT_EQ(context_->UnfinishedDocId, "D1");
  context_->ConsoleTools->ClearIntLog();
  queue_job(0, "J2", "D2", {{"D2"}});
  ProcessJobs(*context_, pipeline(*context_));
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(lines().at(0), "deleting unfinished queue record with id D1");
  EXPECT_EQ(count_prefix(refused), 1);
  EXPECT_EQ(slot_state(0), "free");

  // The database allows it again: D1 goes, the loop goes on with D2.
  drop_refusal();
  context_->ConsoleTools->ClearIntLog();
  queue_job(0, "J2", "D2", {{"D2"}});
  ProcessJobs(*context_, pipeline(*context_));
  EXPECT_EQ(runs, (std::vector<std::string>{"D1", "D2"}));
  const std::vector<std::string> expected = {"deleting unfinished queue record with id D1",
                                             "queue record successfully finished and deleted from database"};
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(state_of("D1"), "-");
  EXPECT_EQ(state_of("D2"), "-");
  EXPECT_EQ(context_->UnfinishedDocId, "");
  EXPECT_EQ(registry_value(*context_), "-");
  EXPECT_EQ(slot_state(0), "free");
  // The audit trail: one line per attempt, then the success.
  const std::vector<std::string> trail = audit("D1");
  ASSERT_FALSE(trail.empty());
  EXPECT_EQ(trail.back(), "queue record successfully finished and deleted from database");
  int attempts = 0;
  for (const std::string& text : trail) attempts += text == "deleting unfinished queue record" ? 1 : 0;
  EXPECT_EQ(attempts, 5);
}

TEST_P(JobLoopPrimaryTest, AnUnfinishedRecordThatIsGoneIsForgottenAndProcessingGoesOn) {
  leave_unfinished(*context_, "GONE");
  queue_job(0, "J1", "S1", {{"D1"}});
  std::vector<std::string> runs;
  ProcessJobs(*context_, note_runs(runs));
  EXPECT_EQ(runs, std::vector<std::string>{"J1:0"});
  const std::vector<std::string> expected = {"deleting unfinished queue record with id GONE",
                                             "unfinished queue record not found in database"};
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(context_->UnfinishedDocId, "");
  EXPECT_EQ(registry_value(*context_), "-");
  EXPECT_EQ(audit("GONE"), (std::vector<std::string>{"deleting unfinished queue record",
                                                     "unfinished queue record not found in database"}));
}

// A lookup that fails (here: the table is gone) is no proof that the record
// is gone: the id is kept and nothing is processed.
TEST_P(JobLoopPrimaryTest, AFailedLookupCountsAsAFailedDeletion) {
  leave_unfinished(*context_, "D1");
  run("DROP TABLE vx_queue");
  queue_job(0, "J1", "S1", {{"D2"}});
  std::vector<std::string> runs;
  ProcessJobs(*context_, note_runs(runs));
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(slot_state(0), "free");
  const std::vector<std::string> logged = lines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "deleting unfinished queue record with id D1");
  EXPECT_EQ(logged[1].rfind("cannot delete document from processing queue (error checking record existence (", 0), 0u)
      << logged[1];
  EXPECT_EQ(context_->UnfinishedDocId, "D1");
  EXPECT_EQ(registry_value(*context_), "D1");
}

INSTANTIATE_TEST_SUITE_P(Engines, JobLoopPrimaryTest, ::testing::Values(vx::DbEngine::sqlite, vx::DbEngine::postgresql),
                         vx::test::engine_name);

}  // namespace
