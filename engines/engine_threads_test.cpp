// One engine manager shared by several threads: calls never overlap, a
// thread's sequence of calls is not interleaved, finalization waits for a
// running sequence, and every thread reads its own Message.
#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "testing/basic_test_util.h"

namespace vx::test {
namespace {

using EngineThreads = EngineManagerTest;

TEST_F(EngineThreads, SequencesUnderTheCallLockDoNotInterleave) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Exit1", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
  ASSERT_GE(id, 0) << u8(m.Message.get());
  std::atomic<int> wrong{0};
  std::atomic<bool> done{false};
  auto sequences = [&](const std::u16string& tag) {
    for (int i = 0; i < 500; ++i) {
      const std::u16string value = tag + vx::utf8_to_utf16(std::to_string(i));
      // Held over both calls. Without it the other thread could store its own value under k
      // between this thread's 300 and 500, and the answer would differ from the value sent.
      auto scope = m.ScopeEngineCalls();
      std::u16string answer;
      m.ExecEngineFunc(id, 300, u"k=" + value, answer);
      m.ExecEngineFunc(id, 500, u"k", answer);
      if (answer != value) ++wrong;
    }
  };
  // Refreshes, looks up and downloads the engine while the sequences run; its id has to stay the
  // same throughout, also when looked up in lower case.
  std::thread refresh([&] {
    while (!done) {
      m.ForceUpdate();
      if (m.GetEngineIntId(vxET_UserExit, u"exit1") != id) ++wrong;
      if (!m.DownloadEngine(u"Exit1", vxET_UserExit)) ++wrong;
    }
  });
  std::thread a(sequences, u"a");
  std::thread b(sequences, u"b");
  a.join();
  b.join();
  // Set only after both sequences have ended, so that refreshing goes on during the whole run, and
  // before the join, which would otherwise never return.
  done = true;
  refresh.join();
  EXPECT_EQ(wrong, 0);
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OVERLAP"), 0);
  // Two threads with 500 rounds each and one code-500 call per round make 1000 lines.
  EXPECT_EQ(count_log("500|"), 1000);
  // A single code-100 call shows that the repeated updates and downloads did not cause another.
  EXPECT_EQ(count_log("100|"), 1);
}

TEST_F(EngineThreads, FinalizationWaitsForARunningSequence) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Exit1", u"sleep=300:200", u"", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
  ASSERT_GE(id, 0) << u8(m.Message.get());
  std::latch holding(1);
  std::thread sequence([&] {
    auto scope = m.ScopeEngineCalls();
    // Released only once the scope is held, so the main thread cannot start finalizing before the
    // sequence owns the calls.
    holding.count_down();
    std::u16string answer;
    m.ExecEngineFunc(id, 300, u"k=1", answer);
    m.ExecEngineFunc(id, 500, u"k", answer);
  });
  holding.wait();
  EXPECT_TRUE(m.FinalizeEngines(false));
  sequence.join();
  const std::vector<std::string> lines = log_lines();
  // The log order is the proof: the sequence's last call has to stand before the 900 line. The two
  // asserts keep a missing line, found as end(), from passing the comparison.
  const auto last = std::find(lines.begin(), lines.end(), "500|k");
  const auto finalize = std::find(lines.begin(), lines.end(), "900|");
  ASSERT_NE(last, lines.end());
  ASSERT_NE(finalize, lines.end());
  EXPECT_LT(last, finalize);
}

TEST_F(EngineThreads, EachThreadReadsItsOwnMessage) {
  TvxEngineManager& m = manager();
  const int32_t failing = add_engine(u"Failing", u"fail=600");
  const int32_t working = add_engine(u"Working", u"msg=fine");
  ASSERT_GE(failing, 0);
  ASSERT_GE(working, 0);
  std::latch called(2);
  std::u16string failed_text, worked_text;
  std::thread one([&] {
    std::u16string answer;
    m.ExecEngineFunc(failing, 600, u"v", answer);
    // Both calls are finished before either thread reads Message. If the text were shared, one of
    // the threads would now see the other's.
    called.arrive_and_wait();
    failed_text = m.Message.get();
  });
  std::thread two([&] {
    std::u16string answer;
    m.ExecEngineFunc(working, 600, u"v", answer);
    called.arrive_and_wait();
    worked_text = m.Message.get();
  });
  one.join();
  two.join();
  EXPECT_EQ(failed_text, u"Exception - engine library returned an error (600 - fake failure 600)");
  EXPECT_EQ(worked_text, u"fine");
}

}  // namespace
}  // namespace vx::test
