// Recognitions beside other engine calls on one shared engine manager: a
// single-zone recognition lets other calls run while its scripts run, the
// zone reading keeps them out until it ends, and recognitions run one at a
// time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engines/recognition_test_util.h"
#include "engines/vx_engine_manager.h"
#include "testing/basic_test_util.h"
#include "testing/utf16_test_util.h"

namespace vx::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using RecognitionThreads = RecognitionTest;

class RecognitionLocks : public RecognitionTest {
 protected:
  // Waits until the log has a line that begins with `prefix`.
  bool wait_for_line(const std::string& prefix) const {
    for (int i = 0; i < 2000; ++i) {
      for (const std::string& line : log_lines())
        if (line.rfind(prefix, 0) == 0) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
  }
  // Runs `recognition` on a thread; once the log shows `signal`, a call of
  // a user exit (logging "500|k" to the same log) here. Whether that call
  // ended before the recognition did.
  template <class Run>
  bool call_ends_first(Run recognition, const std::string& signal) {
    TvxEngineManager& m = manager();
    const int32_t exit = add_engine(u"Exit1", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
    EXPECT_GE(exit, 0) << u8(m.Message.get());
    std::atomic<Clock::rep> recognition_end{0};
    std::thread thread([&] {
      EXPECT_TRUE(recognition()) << u8(m.Message.get());
      recognition_end = Clock::now().time_since_epoch().count();
    });
    EXPECT_TRUE(wait_for_line(signal));
    std::u16string answer;
    EXPECT_TRUE(m.ExecEngineFunc(exit, 500, u"k", answer)) << u8(m.Message.get());
    const Clock::rep call_end = Clock::now().time_since_epoch().count();
    thread.join();
    return call_end < recognition_end;
  }
  const TRect area_{1, 2, 3, 4};
};

TEST_F(RecognitionLocks, OtherCallsRunWhileTheScriptsOfOneZoneRun) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Reco1", u"answer200=T", u"Sleep(400);");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  std::u16string text;
  EXPECT_TRUE(call_ends_first([&] { return m.ExecuteRecognition(id, u"img", area_, vxLU_Pixel, "", text); }, "200|"));
  EXPECT_EQ(u8(text), "T");
}

TEST_F(RecognitionLocks, TheZoneReadingKeepsOtherCallsOutUntilItEnds) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Zones", u"answer300=2;zone0=a;zone1=b", u"Sleep(200);");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  TvxSCOZones zones;
  call_ends_first([&] { return m.ExecuteSCORecognition(id, u"img", zones); }, "310|0");
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(u8(zones[1].Text), "b");
  // The call waited through the script of the last zone.
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines.back(), "500|k");
  EXPECT_EQ(lines[lines.size() - 2], "310|1");
}

TEST_F(RecognitionThreads, RecognitionsRunOneAtATime) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Reco1", u"answer200=T", u"Sleep(50); RecoResult := RecoResult + '!';");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  std::atomic<int> failures{0};
  auto recognitions = [&] {
    for (int i = 0; i < 5; ++i) {
      std::u16string text;
      if (!m.ExecuteRecognition(id, u"img", TRect{}, vxLU_Pixel, "RecoResult := RecoResult + '?';", text) ||
          text != u"T!?")
        ++failures;
    }
  };
  const auto start = Clock::now();
  std::thread a(recognitions);
  std::thread b(recognitions);
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  // Ten scripts of 50 ms one after the other; side by side they would take half.
  EXPECT_GE(Clock::now() - start, milliseconds(10 * 50));
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OVERLAP"), 0);
}

}  // namespace
}  // namespace vx::test
