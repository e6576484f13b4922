/*
 * Checks the log path from Log to the file and the console. Log counts a line, formats it in the
 * layout of CreateLogTextW, keeps it in memory and returns it, or returns an empty text when the
 * level drops it; the file gets the line in a cycle of the log thread. Tests that read a file
 * first run WriteLogCycle or destroy the tools, because until then the line may still be queued.
 * The fixture's clock stands still unless a test moves it, which makes stamps, file names and day
 * changes exact.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text_convert.h"
#include "runtime/console_tools_test_util.h"
#include "runtime/log_thread.h"
#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"

namespace {

using vx::test::u8;

// The moment the fixture's clock is set to, so a line built here and one returned by Log begin
// with the same stamp.
const TDateTime kStamp = EncodeDateTime(2024, 3, 5, 14, 7, 9, 123);

// The stamp is passed in, so this test needs no fixture. The columns before the message add up to
// 50 characters: 21 for the stamp, a space, 15 for the address, a space, 10 for the type, then the
// colon and a space. An address of 16 characters pushes the rest one place to the right unless it
// is shortened to 12 characters and three dots.
TEST(LogLine, LayoutFillsAddressAndTypeAndFlattensLineBreaks) {
  struct Case {
    std::u16string type, msg, address;
    bool shorten;
    // In the message a CR LF pair and a single LF each become one space, while a CR on its own
    // stays.
    std::u16string line;
  } cases[] = {
      {u"info", u"abc", u"localhost", false, u"05.03.24 14:07:09-123 localhost       info......: abc"},
      {u"importantly", u"x", u"a", false, u"05.03.24 14:07:09-123 a               importantl: x"},
      {u"registerxx", u"x", u"a", false, u"05.03.24 14:07:09-123 a               registerxx: x"},
      {u"info", u"x", u"fe80::1234:5678a", false, u"05.03.24 14:07:09-123 fe80::1234:5678a info......: x"},
      {u"info", u"x", u"fe80::1234:5678a", true, u"05.03.24 14:07:09-123 fe80::1234:5... info......: x"},
      {u"info", u"x", u"fe80::1234:567", true, u"05.03.24 14:07:09-123 fe80::1234:567  info......: x"},
      {u"info", u"a\r\nb\nc\rd", u"h", false, u"05.03.24 14:07:09-123 h               info......: a b c\rd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u8(TvxConsoleTools::CreateLogTextW(c.type, c.msg, kStamp, c.address, c.shorten)), u8(c.line))
        << u8(c.type) << " " << u8(c.address);
  EXPECT_EQ(TvxConsoleTools::CreateLogTextW(vxLog_Success, u"x", kStamp, u"h", false),
            TvxConsoleTools::CreateLogTextW(u"success", u"x", kStamp, u"h", false));
  // The 8-bit line: the message in UTF-8.
  EXPECT_EQ(TvxConsoleTools::CreateLogText(u"info", u"\u00e4", kStamp, u"localhost", false),
            "05.03.24 14:07:09-123 localhost       info......: \xc3\xa4");
}

TEST_F(ConsoleToolsTest, LevelsCountersAndInMemoryLines) {
  auto tools = make_tools();
  EXPECT_EQ(tools->GetServiceUpTime(), 1u);

  // The message decides here: an error that reports an access violation is raised to critical and
  // counted there, not among the errors.
  const std::u16string critical = tools->Log(u"Error", u"an Access Violation at 0", u"localhost", 0, vxLOT_System);
  EXPECT_EQ(u8(critical), "05.03.24 14:07:09-123 localhost       critical..: an Access Violation at 0");
  EXPECT_EQ(tools->SysCriticals(), 1u);
  EXPECT_EQ(tools->SysErrors(), 0u);
  EXPECT_EQ(tools->IntErrorLog.Count(), 1);

  tools->LogLevel = 1;
  // The level drops only the text: the warning still raises the total and the day's count.
  EXPECT_EQ(tools->Log(u"warning", u"w", u"localhost", 0, vxLOT_System), u"");
  EXPECT_EQ(tools->SysWarnings(), 1u);
  EXPECT_EQ(tools->SysWarningsToday(), 1u);
  EXPECT_EQ(tools->Log(u"error", u"e", u"localhost", 0, vxLOT_System).empty(), false);
  tools->LogLevel = 4;

  EXPECT_NE(tools->Log(vxLog_Success, u"s", u"localhost", 0, vxLOT_System).find(u"success...:"), std::u16string::npos);
  // The type is matched without regard to case. At level 4 a trace is dropped, but an unknown type
  // passes and is printed under its own name.
  EXPECT_NE(tools->Log(u"SUCCESS", u"s", u"localhost", 0, vxLOT_System).find(u"success...:"), std::u16string::npos);
  EXPECT_EQ(tools->Log(vxLog_Trace, u"t", u"localhost", 0, vxLOT_System), u"");
  EXPECT_NE(tools->Log(u"whatever", u"u", u"localhost", 0, vxLOT_System).find(u"whatever..:"), std::u16string::npos);

  // A long address stays whole in the returned line and IntLog.
  const std::u16string whole = tools->Log(u"info", u"x", u"fe80::1234:5678a", 0, vxLOT_System);
  EXPECT_NE(whole.find(u"fe80::1234:5678a "), std::u16string::npos);
  EXPECT_EQ(tools->IntLog.Get(tools->IntLog.Count() - 1), whole);

  // 501 lines meet a limit of 500: the earlier lines and n0 are pushed out, so index 0 holds n1
  // and index 499 holds n500.
  for (int i = 0; i < 501; ++i) tools->Log(u"info", u"n" + vx::utf8_to_utf16(std::to_string(i)), u"h", 0, vxLOT_System);
  EXPECT_EQ(tools->IntLog.Count(), 500);
  EXPECT_NE(tools->IntLog.Get(0).find(u": n1"), std::u16string::npos);
  EXPECT_NE(tools->IntLog.Get(499).find(u": n500"), std::u16string::npos);

  // The next day: the day counters start again, the totals stay.
  clock_->advance_msecs(24 * 3600 * 1000);
  // Nothing is logged between the clock step and these reads, so the day counters must be zero
  // without waiting for a new line.
  EXPECT_EQ(tools->SysCriticalsToday(), 0u);
  EXPECT_EQ(tools->SysWarningsToday(), 0u);
  EXPECT_EQ(tools->SysErrorsToday(), 0u);
  EXPECT_EQ(tools->SysCriticals(), 1u);
  EXPECT_EQ(tools->SysWarnings(), 1u);
  EXPECT_EQ(tools->SysErrors(), 1u);
  EXPECT_GE(tools->GetServiceUpTime(), 86400u);
  EXPECT_TRUE(tools->ClearIntLog());
  EXPECT_EQ(tools->IntLog.Count(), 0);
}

TEST_F(ConsoleToolsTest, LogFileNumbersAndTheDayChange) {
  std::filesystem::create_directories(base_ + "/log");
  auto tools = make_tools();
  EXPECT_EQ(tools->GetLastLogFileNumber(), 0);
  vx::test::write_file(log_stem() + "-20240305.txt", "");
  // The unnumbered file counts as 0, the same answer as for a day without any file.
  EXPECT_EQ(tools->GetLastLogFileNumber(), 0);
  for (const char* n : {"-1", "-2", "-3"}) vx::test::write_file(log_stem() + "-20240305" + n + ".txt", "");
  EXPECT_EQ(tools->GetLastLogFileNumber(), 3);
  std::filesystem::remove(log_stem() + "-20240305-2.txt");
  std::filesystem::remove(log_stem() + "-20240305-3.txt");

  // A new object goes on with the newest file of the day.
  tools->Log(u"info", u"abc", u"fe80::1234:5678a", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  EXPECT_EQ(tools->LogFileNumber, 1);
  EXPECT_EQ(vx::test::read_file(log_stem() + "-20240305-1.txt"),
            "05.03.24 14:07:09-123 fe80::1234:5... info......: abc\r\n");

  // The first cycle after midnight starts the new day's unnumbered file.
  clock_->set_unix_msecs(DateTimeToUnixMSecs(EncodeDateTime(2024, 3, 6, 0, 0, 1, 0)));
  tools->Log(u"info", u"next", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  // Date and number change in the same cycle: the 1 of the day before must not carry over into the
  // new name.
  EXPECT_EQ(tools->LogFileNumber, 0);
  EXPECT_EQ(u8(tools->ActiveLogFile), log_stem() + "-20240306.txt");
  EXPECT_NE(vx::test::read_file(log_stem() + "-20240306.txt").find("next\r\n"), std::string::npos);
}

TEST_F(ConsoleToolsTest, SizeTestMovesToTheNextNumberAtOneHundredMebibytes) {
  std::filesystem::create_directories(base_ + "/log");
  struct Case {
    // 104857600 is 100 * 1024 * 1024. At one byte less the number stays 0 although the added line
    // takes the file past the limit, so the size that counts is the one before the write.
    off_t size;
    int32_t number;
  } cases[] = {{104857600, 1}, {104857599, 0}};
  for (const Case& c : cases) {
    // A numbered file left by the first case would make the second go on with 1 instead of 0.
    std::filesystem::remove_all(base_ + "/log");
    std::filesystem::create_directories(base_ + "/log");
    const std::string full = log_stem() + "-20240305.txt";
    ASSERT_TRUE(vx::test::write_file(full, ""));
    std::filesystem::resize_file(full, static_cast<uintmax_t>(c.size));  // sparse
    auto tools = make_tools();
    tools->Log(u"info", u"abc", u"localhost", 0, vxLOT_System);
    tools->LogThread->WriteLogCycle();
    EXPECT_EQ(tools->LogFileNumber, c.number) << c.size;
  }
}

TEST_F(ConsoleToolsTest, ConsoleLinesAreCutAndServiceModeOnlyReportsFailures) {
  auto tools = make_tools();
  tools->AsService = false;
  const std::u16string text(100, u'x');  // after 50 characters of stamp, address and type
  {
    CapturedStdout out(base_ + "/stdout");
    const std::u16string line = tools->Log(u"info", text + u"\x1b[2J", u"localhost", 0, vxLOT_System);
    ASSERT_EQ(line.size(), 154u);
    tools->Log(u"info", text, u"localhost", 0, vxLOT_System);
    const std::u16string peer = tools->Log(u"info", u"a\x1b]0;b\rc\x9b", u"localhost", 0, vxLOT_System);
    // The cycle has to run before text(), which puts the saved standard output back.
    tools->LogThread->WriteLogCycle();
    const std::string shown = out.text();
    // The first line has 50 + 100 + 4 = 154 characters and the second 150; both are cut to the
    // same 146 and three dots, hence cut appears twice below.
    const std::string cut = vx::utf16_to_utf8(line.substr(0, 146)) + "...\n";
    // Escape, carriage return and 0x9b each become one space on the console, so a logged text
    // cannot steer a terminal.
    const std::string blanked = vx::utf16_to_utf8(peer.substr(0, 50)) + "a ]0;b c \n";
    EXPECT_EQ(shown, cut + cut + blanked) << shown;  // not a terminal: plain lines
  }
  // The file keeps the full text, control characters included; cutting and blanking apply to the
  // console alone.
  EXPECT_NE(vx::test::read_file(log_stem() + "-20240305.txt").find(vx::utf16_to_utf8(text) + "\x1b[2J\r\n"),
            std::string::npos);

  tools->AsService = true;
  tools->LogFile = vx::utf8_to_utf16(base_ + "/log/test-20240305.txt/sub/x");  // below a file: cannot be created
  CapturedStdout out(base_ + "/stdout2");
  tools->Log(u"info", u"lost", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  const std::string shown = out.text();
  // In service mode the line that could not be written is not shown either; only the two failure
  // reports reach standard output.
  EXPECT_EQ(shown.find("lost"), std::string::npos) << shown;
  EXPECT_NE(shown.find("rewrite file exception ("), std::string::npos) << shown;
  EXPECT_NE(shown.find("EXCEPTION: writing logfile exception ("), std::string::npos) << shown;
}

TEST_F(ConsoleToolsTest, DestructionWritesWhatIsStillQueued) {
  auto tools = make_tools();
  for (int i = 0; i < 3; ++i) tools->Log(u"info", u"queued", u"localhost", 0, vxLOT_System);
  // No cycle is run here, so the three lines can be relied on only once the destructor has
  // finished.
  tools.reset();
  const std::string text = vx::test::read_file(log_stem() + "-20240305.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// More lines than wake the log thread early: every one is written once,
// through the record lists the thread hands back to the queue.
TEST_F(ConsoleToolsTest, ManyThreadsLogThroughOneObject) {
  auto tools = make_tools();
  constexpr int kPerThread = 2500;
  // Keeps the test meaningful if the constant grows: the 10000 lines must stay above twice the
  // early-wake count.
  static_assert(4 * kPerThread > 2 * TvxConsoleTools::TvxLogThread::kWakeEarlyRecords);
  std::vector<std::thread> threads;
  // Each thread captures t by value, since the loop goes on changing it while the threads run.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&tools, t] {
      for (int i = 0; i < kPerThread; ++i)
        tools->Log(u"warning", vx::utf8_to_utf16("w" + std::to_string(t) + "." + std::to_string(i)), u"localhost", 0,
                   vxLOT_System);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(tools->SysWarnings(), 4u * kPerThread);
  EXPECT_EQ(tools->LogCount.load(), 4u * kPerThread);
  tools.reset();
  const std::string text = vx::test::read_file(log_stem() + "-20240305.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 * kPerThread);
  // The line count alone would not show whose lines arrived, so the last one of each thread is
  // looked up, such as "w0.2499".
  for (int t = 0; t < 4; ++t)
    EXPECT_NE(text.find(": w" + std::to_string(t) + "." + std::to_string(kPerThread - 1) + "\r\n"), std::string::npos);
}

}  // namespace
