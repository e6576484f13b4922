// The log settings changed while the program runs (a settings reload):
// SetLogSettings takes effect for the next lines, the log thread writes
// them to the new file, and threads that log meanwhile see the old or the
// new values, never a torn text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console_tools_test_util.h"
#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"

namespace {

using vx::test::u8;

TEST_F(ConsoleToolsTest, SetLogSettingsTakesEffectForTheNextLines) {
  auto tools = make_tools();
  tools->Log(u"info", u"before", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  EXPECT_EQ(u8(tools->GetActiveLogFile()), log_stem() + "-20240305.txt");

  tools->SetLogSettings(vx::utf8_to_utf16(base_ + "/log/other"), true, 1, 2);
  EXPECT_EQ(tools->GetLogLevel(), 1);
  tools->Log(u"debug", u"dropped", u"localhost", 0, vxLOT_System);
  for (const char16_t* text : {u"e1", u"e2", u"e3"}) tools->Log(u"error", text, u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  EXPECT_EQ(u8(tools->GetActiveLogFile()), base_ + "/log/other-20240305.txt");
  const std::string other = vx::test::read_file(base_ + "/log/other-20240305.txt");
  EXPECT_EQ(std::count(other.begin(), other.end(), '\n'), 3) << other;
  EXPECT_EQ(other.find("dropped"), std::string::npos) << other;
  // The in-memory lines keep the new maximum.
  const std::vector<std::u16string> lines = tools->IntLogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(u8(lines[1]).find(": e3"), std::string::npos) << u8(lines[1]);

  tools->SetLogSettings(vx::utf8_to_utf16(log_stem()), false, 4, 100);
  tools->Log(u"info", u"not written", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  EXPECT_EQ(vx::test::read_file(log_stem() + "-20240305.txt").find("not written"), std::string::npos);
}

TEST_F(ConsoleToolsTest, SettingsChangeWhileOtherThreadsLog) {
  auto tools = make_tools();
  // The log thread names the file it writes in its next cycle.
  const std::string first = u8(tools->GetActiveLogFile());
  std::atomic<int> running{3};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t)
    loggers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) tools->Log(u"info", u"line", u"localhost", 0, vxLOT_System);
      --running;
    });
  for (int i = 0; running > 0 || i < 20; ++i) {
    const std::string stem = base_ + (i % 2 == 0 ? "/log/a" : "/log/b");
    tools->SetLogSettings(vx::utf8_to_utf16(stem), true, 3 + i % 2, 50 + i % 7);
    tools->LogThread->WriteLogCycle();
    const std::string active = u8(tools->GetActiveLogFile());
    EXPECT_TRUE(active == first || active == base_ + "/log/a-20240305.txt" || active == base_ + "/log/b-20240305.txt")
        << active;
  }
  for (std::thread& t : loggers) t.join();
  EXPECT_EQ(tools->LogCount.load(), 1500u);
}

}  // namespace
