// The loop frame of the four worker threads: the start value of the cycle
// counter, the error line of a failed cycle (the loop goes on), the end on
// StopRequested or a terminate request, and the end notice queued for the
// main thread.
#include "daemon/daemon_threads.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"

namespace {

class DaemonThreadsTest : public ::testing::Test {
 protected:
  DaemonThreadsTest() { context_.ConsoleTools = vx::test::make_memory_console_tools(); }
  std::vector<std::string> logged() const { return vx::test::logged_texts(*context_.ConsoleTools); }

  vx::test::ProcessSettingsSaver saver_;
  // The pauses pass at once.
  vx::ScopedClock clock_{std::make_shared<vx::FixedClock>(1700000000000)};
  TDaemonContext context_;
};

TEST_F(DaemonThreadsTest, FailedCycleIsLoggedAndTheLoopGoesOn) {
  struct Case {
    std::function<std::unique_ptr<TDaemonWorkerThread>(TDaemonContext&)> make;
    std::function<void()> TDaemonTestCycleBodies::*body;
    std::string class_name;
    uint32_t first_cycle;
    std::string error;
  } cases[] = {
      {[](TDaemonContext& c) { return std::make_unique<TTasksThread>(c, tpNormal); }, &TDaemonTestCycleBodies::Tasks,
       "TTasksThread", 0, "tasks thread exception (boom)"},
      {[](TDaemonContext& c) { return std::make_unique<TProcessThread>(c, tpLower); }, &TDaemonTestCycleBodies::Process,
       "TProcessThread", 1, "process thread exception (boom)"},
      {[](TDaemonContext& c) { return std::make_unique<TQueueThread>(c, tpNormal); }, &TDaemonTestCycleBodies::Queue,
       "TQueueThread", 0, "queue thread exception (boom)"},
      {[](TDaemonContext& c) { return std::make_unique<THotFolderThread>(c, tpIdle); },
       &TDaemonTestCycleBodies::HotFolder, "THotFolderThread", 0, "hot folder thread exception (boom)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    context_.ConsoleTools->ClearIntLog();
    context_.StopRequested = false;
    context_.TestCycleBodies = {};
    std::unique_ptr<TDaemonWorkerThread> thread = c.make(context_);
    TDaemonWorkerThread* running = thread.get();
    std::vector<uint32_t> counters;
    context_.TestCycleBodies.*c.body = [&] {
      counters.push_back(running->CycleCounter);
      if (counters.size() == 1) throw Exception("boom");
      if (counters.size() == 3) context_.StopRequested = true;
    };
    std::string notice;
    thread->Start(context_.MainThreadQueue, [&](TWorkerThread& sender) { notice = sender.ClassName(); });
    thread->WaitFor();
    EXPECT_EQ(counters, (std::vector<uint32_t>{c.first_cycle, c.first_cycle + 1, c.first_cycle + 2}));
    EXPECT_EQ(logged(), std::vector<std::string>{c.error});
    // The end notice waits for the main thread.
    EXPECT_EQ(notice, "");
    EXPECT_TRUE(context_.MainThreadQueue.CheckSynchronize());
    EXPECT_EQ(notice, c.class_name);
  }
}

TEST_F(DaemonThreadsTest, TerminateRequestEndsTheLoop) {
  TQueueThread thread(context_, tpNormal);
  std::atomic<int> cycles{0};
  context_.TestCycleBodies.Queue = [&] {
    if (++cycles == 2) thread.Terminate();
  };
  thread.Start(context_.MainThreadQueue, nullptr);
  thread.WaitFor();
  EXPECT_EQ(cycles, 2);
  EXPECT_FALSE(context_.MainThreadQueue.CheckSynchronize());
}

}  // namespace
