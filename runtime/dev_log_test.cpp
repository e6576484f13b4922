/*
 * Checks the developer log end to end: each test sets the mode and debug folder in the registry,
 * builds a log, and then compares the buffered text or the files left in that folder. The
 * fixture's clock moves only when a test advances it, which is why whole time stamps and deltas
 * can be compared exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/vx_registry.h"
#include "runtime/console_tools_test_util.h"
#include "runtime/vx_dev_log.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

// Developer mode on or off through the registry; the debug folder in the
// test's folder.
class DevLogTest : public ConsoleToolsTest {
 protected:
  // A failed ASSERT leaves just this helper; the calling test runs on and is marked as failed.
  void set_system(const std::u16string& name, Variant value) {
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", name, value, true));
  }
  // The registry has to be filled first, because the constructor reads both the mode and the path.
  std::unique_ptr<TvxDevLog> make_log(bool dev_mode) {
    set_system(u"Development", Variant(dev_mode));
    set_system(u"DebugPath", Variant(vx::utf8_to_utf16(debug_folder())));
    return std::make_unique<TvxDevLog>();
  }
  std::string debug_folder() const { return base_ + "/debug/"; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(debug_folder())) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them by
    // position.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DevLogTest, OutsideDeveloperModeNothingIsTaken) {
  auto log = make_log(false);
  log->Add(Variant(std::u16string(u"x")), vxLog_Info);
  // The first Add took the instant path; this switches to the buffered one, so both are shown to
  // refuse the entry.
  log->InstantLog = false;
  log->Add(Variant(std::u16string(u"x")), vxLog_Info);
  EXPECT_EQ(log->Text(), u"");
  EXPECT_TRUE(log->Save(false));
  log.reset();
  EXPECT_TRUE(files().empty());
}

TEST_F(DevLogTest, BufferedLinesKeepTheLastMaxLog) {
  auto log = make_log(true);
  log->InstantLog = false;
  log->MaxLog = 3;
  for (int i = 1; i <= 4; ++i) {
    clock_->advance_msecs(42);
    log->Add(Variant(int32_t(i)), vxLog_Info);
  }
  // The clock starts at 09-123 and gains 42 ms before each entry, giving 165, 207, 249 and 291.
  // With MaxLog at 3 the entry from 165 is gone.
  EXPECT_EQ(u8(log->Text()),
            "[14:07:09-207] [      42ms] 2\r\n[14:07:09-249] [      42ms] 3\r\n[14:07:09-291] [      42ms] 4\r\n");
  // Four steps of 42 ms since construction; buffered entries do not restart this ticker.
  EXPECT_EQ(log->GetTicker(), 168u);
  log->ResetTicker();
  EXPECT_EQ(log->GetTicker(), 0u);
}

TEST_F(DevLogTest, InstantEntriesGoToTheThreadsDailyFile) {
  auto log = make_log(true);
  log->ThreadId = 7;
  log->Add(Variant(std::u16string(u"traced")), vxLog_Trace);
  // Destroying the log also ends its ConsoleTools, so the entry is in the file before the test
  // reads it.
  log.reset();
  const std::string file = debug_folder() + "vx_runtime_tests[00007]-20240305.txt";
  EXPECT_EQ(vx::test::read_file(file), "05.03.24 14:07:09-123 localhost       trace.....: traced\r\n");
}

TEST_F(DevLogTest, SaveAndDumpNames) {
  auto log = make_log(true);
  log->InstantLog = false;
  log->ThreadId = 123456;
  log->Add(Variant(std::u16string(u"a")), vxLog_Info);
  ASSERT_TRUE(log->Save(false));
  ASSERT_TRUE(log->Save(false));  // the same millisecond
  // The hyphen sorts before the dot, so the second file, with -2, comes first. Six digits exceed
  // the padding width of five and are kept whole.
  EXPECT_EQ(files(), (std::vector<std::string> {"vx_runtime_tests[123456]-20240305140709123-2.txt",
                                                "vx_runtime_tests[123456]-20240305140709123.txt"}));
  ASSERT_TRUE(log->Save(vx::utf8_to_utf16(debug_folder()) + u"trace-%id.txt", true));
  EXPECT_EQ(log->Text(), u"");
  // The new trace- file sorts ahead of the two vx_ files, hence index 0 below.
  const std::vector<std::string> names = files();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].size(), 42u) << names[0];  // "trace-", 32 hexadecimal digits, ".txt"
  EXPECT_EQ(names[0].substr(6, 32).find_first_not_of("0123456789ABCDEF"), std::string::npos) << names[0];
  EXPECT_EQ(vx::test::read_file(debug_folder() + names[0]), "[14:07:09-123] [       0ms] a\r\n");

  log->ThreadId = 7;
  const std::u16string dump = log->GetDumpFileName(u"PDF");
  EXPECT_EQ(u8(dump), debug_folder() + "vx_runtime_tests[00007]-20240305140709123.pdf");
  EXPECT_EQ(u8(log->GetDumpFileName(u"")), debug_folder() + "vx_runtime_tests[00007]-20240305140709123");
}

}  // namespace
