/*
 * Tests start parameters, named mutexes, the key wait and the console settings of TvxConsoleTools.
 * What depends on arguments or on a second process runs in a fixture program, which is steered by
 * arguments and environment variables and answers with "key=value" lines or a marker file. The
 * remaining checks call the class directly in the test process. Each test gets its own lock folder
 * below base_, and the variables set for it are removed again afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/process/child_process.h"
#include "runtime/console_tools_test_util.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

class ConsoleStartTest : public ConsoleToolsTest {
 protected:
  void SetUp() override {
    ConsoleToolsTest::SetUp();
    // Set after the base set-up, since the path is built from base_.
    setenv("VX_LOCK_DIR", (base_ + "/locks").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VX_LOCK_DIR");
    // Only the INI test sets this one, but it is removed here so that an assertion that ends the
    // test early cannot leave it to the next.
    unsetenv("VX_FIXTURE_INI");
    ConsoleToolsTest::TearDown();
  }

  // The fixture's report with the arguments, key by key.
  std::map<std::string, std::string> report(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VX_CONSOLE_FIXTURE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    uint32_t code = 1;
    std::map<std::string, std::string> lines;
    // A failed or timed-out run gives an empty map, so the comparisons see empty strings.
    if (!vx::run_and_capture(argv, 20000ms, output, code) || code != 0) return lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) lines[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return lines;
  }
};

TEST_F(ConsoleStartTest, StartParameterFromTheCommandLineThenTheIniFile) {
  struct Case {
    std::vector<std::string> args;
    std::string port, text;
  } cases[] = {
      {{"--port=4421"}, "20:4421", "258:4421"},  // converted to the default's kind
      {{"--PORT=1=2"}, "20:-1", "258:1=2"},      // everything after the first separator
      {{"--port"}, "3:4420", "258:none"},        // no separator: no match
  };
  for (const Case& c : cases) {
    auto lines = report(c.args);
    EXPECT_EQ(lines["port"], c.port) << c.args[0];
    EXPECT_EQ(lines["text"], c.text) << c.args[0];
  }
  const std::string ini = base_ + "/params.ini";
  // The byte order mark, the lower-case section name and the blanks around "=" must all be
  // accepted by the reader.
  vx::test::write_file(ini, "\xef\xbb\xbf[parameters]\r\nPort = 4500\r\n");
  setenv("VX_FIXTURE_INI", ini.c_str(), 1);
  auto lines = report({"--other=1"});
  EXPECT_EQ(lines["port"], "3:4500");
  EXPECT_EQ(lines["text"], "258:4500");
  EXPECT_EQ(report({"--port=4421"})["port"], "20:4421");  // the command line goes first
  // Here the section exists but the key does not, so the default has to come back.
  vx::test::write_file(ini, "[Parameters]\r\nhost=x\r\n");
  EXPECT_EQ(report({})["port"], "3:4420");
}

TEST_F(ConsoleStartTest, MutexOfOneNameOncePerProcessAndSeenFromAnother) {
  auto tools = make_tools();
  EXPECT_FALSE(tools->IsMutexActive(u"vxkespsrv-0"));
  EXPECT_TRUE(tools->WaitForMutex(u"vxkespsrv-0", 100));  // none: at once
  EXPECT_TRUE(tools->RegisterMutex(u"vxkespsrv-0"));
  // The same process cannot take the name a second time.
  EXPECT_FALSE(tools->RegisterMutex(u"vxkespsrv-0"));
  EXPECT_TRUE(tools->IsMutexActive(u"vxkespsrv-0"));
  EXPECT_TRUE(tools->CloseMutex(u"vxkespsrv-0"));
  EXPECT_FALSE(tools->IsMutexActive(u"vxkespsrv-0"));
  // Nothing is left to release and nobody holds the name, hence false.
  EXPECT_FALSE(tools->CloseMutex(u"vxkespsrv-0"));

  // The marker file works both ways: its appearance tells the test that the child holds the lock,
  // and its removal lets the child finish.
  const std::string ready = base_ + "/ready";
  std::vector<std::string> env;
  // The child gets a copy of the whole environment, so it also sees VX_LOCK_DIR and uses the same
  // lock folder as the test.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back("VX_FIXTURE_HOLD=Global\\held:" + ready);
  vx::SpawnOptions options;
  options.environment = env;
  vx::ChildProcess child;
  ASSERT_TRUE(vx::start_process({VX_CONSOLE_FIXTURE}, options, child));
  // Looks every 50 ms, at most 200 times, which is about 10 seconds; the assertion after it stops
  // the test if the child never got ready.
  for (int i = 0; i < 200 && ::access(ready.c_str(), F_OK) != 0; ++i) ::usleep(50000);
  ASSERT_EQ(::access(ready.c_str(), F_OK), 0);
  EXPECT_TRUE(tools->IsMutexActive(u"Global\\held"));
  EXPECT_FALSE(tools->RegisterMutex(u"Global\\held"));
  EXPECT_TRUE(tools->WaitForMutex(u"Global\\held", 50));  // a time-out is no failure
  ::unlink(ready.c_str());
  uint32_t code = 1;
  // The child must have ended before the last check, as its lock is gone only then.
  ASSERT_TRUE(child.wait(20000ms, code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(tools->IsMutexActive(u"Global\\held"));
}

TEST_F(ConsoleStartTest, WaitForKeypressedSleepsFiveTimesForTwoSeconds) {
  const int64_t before = clock_->unix_msecs();
  EXPECT_TRUE(TvxConsoleTools::WaitForKeypressed(2));
  // After four sleeps 2000 ms is not yet above the limit of 2000, so a fifth follows.
  EXPECT_EQ(clock_->unix_msecs() - before, 2500);
}

TEST_F(ConsoleStartTest, ConsoleSettingsGoToTheUsersRegistry) {
  auto tools = make_tools();
  ASSERT_TRUE(tools->RegisterConsoleSettings());
  std::u16string path = TvxTools::GetModuleFileName();
  for (char16_t& c : path)
    if (c == u'/') c = u'_';
  const std::u16string key = u"Console\\" + path;
  // The defaults 0 and "" differ from the expected values, so a setting that was not written makes
  // the test fail.
  Variant none(int32_t(0));
  EXPECT_EQ(TvxRegistry::GetValue(HKEY_CURRENT_USER, key, u"ScreenBufferSize", none, false).to_int32(), 65536150);
  Variant empty(std::u16string(u""));
  EXPECT_EQ(TvxRegistry::GetValue(HKEY_CURRENT_USER, key, u"FaceName", empty, false).to_string(), u"Consolas");
  EXPECT_FALSE(tools->SetConsoleTitle());  // standard output is no terminal here
}

}  // namespace
