#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/vx_tools.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/system_paths_test_util.h"
#include "testing/process_test_util.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using vx::test::read_file;
using vx::test::read_lines;
using vx::test::TempDir;
using vx::test::write_file;
using vx::test::zombie_children;
namespace fs = std::filesystem;

const std::u16string kFixture = vx::utf8_to_utf16(VX_PROCESS_FIXTURE);

// The process id behind a pidfd, from its fdinfo.
pid_t pid_of_handle(uintptr_t handle) {
  std::string info = read_file("/proc/self/fdinfo/" + std::to_string(handle));
  size_t pos = info.find("\nPid:\t");
  return pos == std::string::npos ? 0 : static_cast<pid_t>(atoi(info.c_str() + pos + 6));
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

TEST(ExecAndWait, ReturnsExitCodeAndRunsInWorkingFolderWithQuotedArguments) {
  TempDir temp;
  uint32_t exit_code = 99;
  ASSERT_TRUE(TvxTools::ExecAndWait(kFixture, u"7 0 out.txt \"a b\" c", 0, exit_code,
                                    vx::utf8_to_utf16(temp.path())));
  EXPECT_EQ(exit_code, 7u);
  EXPECT_EQ(read_lines(temp / "out.txt"), (std::vector<std::string>{temp.path(), "a b", "c"}));
  EXPECT_TRUE(zombie_children().empty());
}

TEST(ExecAndWait, EmptyWorkDirectoryKeepsTheCallersFolder) {
  TempDir temp;
  ASSERT_TRUE(TvxTools::ExecAndWait(kFixture, vx::utf8_to_utf16("0 0 " + (temp / "out.txt")), 1, u""));
  EXPECT_EQ(read_lines(temp / "out.txt").at(0), fs::current_path().string());
}

TEST(Starters, MissingProgramGivesFalse) {
  uint32_t exit_code = 5;
  EXPECT_FALSE(TvxTools::ExecAndWait(u"/nonexistent/vx-no-program", u"", 0, exit_code, u""));
  EXPECT_EQ(exit_code, 0u);
  EXPECT_FALSE(TvxTools::ExecAndWait(u"vx-no-such-program-on-path", u"", 0, u""));
  EXPECT_FALSE(RunProcessAndWait(u"/nonexistent/vx-no-program", u"x", 0, u""));
  EXPECT_FALSE(TvxTools::ExecProcess(u"/nonexistent/vx-no-program", u"", 0, u""));
  uintptr_t handle = 77;
  EXPECT_FALSE(TvxTools::ExecProcess(u"/nonexistent/vx-no-program", u"", 0x20, 0, handle, u""));
  EXPECT_EQ(handle, 0u);
  EXPECT_FALSE(TvxTools::ExecProcess(u"/nonexistent/vx-no-program a b", 0));
  EXPECT_FALSE(TvxTools::ExecAndWait(u"", u"", 0, u""));
}

TEST(ExecProcess, StartedChildrenLeaveNoZombie) {
  TempDir temp;
  ASSERT_TRUE(TvxTools::ExecProcess(kFixture, u"3 0 -", 0, vx::utf8_to_utf16(temp.path())));
  ASSERT_TRUE(TvxTools::ExecProcess(u"\"" + kFixture + u"\" 4 0 " + vx::utf8_to_utf16(temp / "cmd.txt") + u" \"x y\"",
                                    0));
  EXPECT_TRUE(eventually([&] { return fs::exists(temp / "cmd.txt"); }));
  EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
  EXPECT_TRUE(RunProcessAndWait(kFixture, u"0 0 -", 0, u""));
  EXPECT_TRUE(zombie_children().empty());
}

TEST(ExecProcess, HandleEndsTheChildAndZeroHandleGivesFalse) {
  uintptr_t handle = 0;
  ASSERT_TRUE(TvxTools::ExecProcess(kFixture, u"0 30000 -", 0x20, 0, handle, u""));
  ASSERT_GT(handle, 0u);
  EXPECT_TRUE(TvxTools::KillProcess(static_cast<uint32_t>(handle)));
  EXPECT_TRUE(vx::wait_process_end(static_cast<int>(handle), 5000ms));
  vx::close_process_handle(static_cast<int>(handle));
  EXPECT_FALSE(TvxTools::KillProcess(0u));
  EXPECT_FALSE(TvxTools::KillProcess(0));
  EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
}

TEST(KillProcess, EndsAUniquelyNamedProgramByName) {
  TempDir temp;
  const std::string name = "vxfix" + std::to_string(getpid()) + "x";
  fs::copy_file(VX_PROCESS_FIXTURE, temp / name);
  fs::permissions(temp / name, fs::perms::owner_all);
  const std::u16string path = vx::utf8_to_utf16(temp / name);
  uintptr_t handle = 0;
  ASSERT_TRUE(TvxTools::ExecProcess(path, u"0 30000 -", 0x20, 0, handle, u""));
  const uint32_t pid = static_cast<uint32_t>(pid_of_handle(handle));
  ASSERT_TRUE(eventually([&] { return TvxTools::ProcessExists(vx::utf8_to_utf16(name)); }));
  // A path elsewhere and another letter case still name the same program.
  EXPECT_TRUE(TvxTools::ProcessExists(u"/elsewhere/" + vx::utf8_to_utf16(name)));
  EXPECT_TRUE(TvxTools::ProcessExists(pid));
  EXPECT_TRUE(TvxTools::ProcessExists(pid, vx::utf8_to_utf16(name)));
  EXPECT_FALSE(TvxTools::ProcessExists(pid, u"other-program"));
  EXPECT_FALSE(TvxTools::ProcessExists(0u));
  EXPECT_FALSE(TvxTools::ProcessExists(0u, vx::utf8_to_utf16(name)));
  EXPECT_GT(TvxTools::GetProcessMemoryUsage(pid), 0u);

  EXPECT_TRUE(TvxTools::KillProcess(u"C:\\Programs\\" + vx::utf8_to_utf16(name)));
  EXPECT_TRUE(vx::wait_process_end(static_cast<int>(handle), 5000ms));
  vx::close_process_handle(static_cast<int>(handle));
  EXPECT_TRUE(eventually([&] { return !TvxTools::ProcessExists(vx::utf8_to_utf16(name)); }));
  EXPECT_FALSE(TvxTools::KillProcess(vx::utf8_to_utf16(name)));
  EXPECT_EQ(TvxTools::GetProcessMemoryUsage(0), 0u);
}

TEST(ShellExecute, BlankCommandAndBadUrl) {
  EXPECT_FALSE(TvxTools::ShellExecute(u"   ", 1, false, false));
  EXPECT_THROW(TvxTools::ShellExecute(u"ftp://example.org", 1, true, false), Exception);
  try {
    TvxTools::ShellExecute(u"www.example.org", 1, true, true);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid url");
  }
}

TEST(ShellExecute, CheckSplitsProgramFromParameters) {
  TempDir temp;
  const std::u16string out = vx::utf8_to_utf16(temp / "shell out.txt");
  // With Check the parameters follow the first blank; a quoted path with a
  // blank stays one argument.
  ASSERT_TRUE(TvxTools::ShellExecute(kFixture + u" 0 0 \"" + out + u"\" p", 0, false, true));
  EXPECT_TRUE(eventually([&] { return read_lines(vx::utf16_to_utf8(out)).size() == 2; }));
  EXPECT_EQ(read_lines(vx::utf16_to_utf8(out)).at(1), "p");
}

// A fake service manager: it logs its arguments and knows one unit, whose
// stop it carries out while exiting 1 (as when a job reports a failure);
// it refuses every shutdown request with exit code 1.
class FakeServices : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = temp_ / "systemctl";
    write_file(temp_ / "state", "active\n");
    write_file(script,
               "#!/bin/sh\n"
               "cd '" + temp_.path() + "'\n"
               "echo \"$*\" >> log\n"
               "for a; do unit=$a; done\n"
               "case \"$*\" in\n"
               "  *show*) case $unit in\n"
               "      known) echo LoadState=loaded; echo ActiveState=$(cat state) ;;\n"
               "      *) echo LoadState=not-found; echo ActiveState=inactive ;;\n"
               "    esac ;;\n"
               "  *stop*) echo inactive > state; exit 1 ;;\n"
               "  *start*) echo active > state ;;\n"
               "  *) exit 1 ;;\n"
               "esac\n");
    fs::permissions(script, fs::perms::owner_all);
    vx::SystemPaths paths = vx::system_paths();
    paths.systemctl = script;
    paths.services_file = temp_ / "services";
    paths_.emplace(paths);
  }
  std::string log() { return read_file(temp_ / "log"); }

  TempDir temp_;
  std::optional<vx::test::ScopedSystemPaths> paths_;
};

TEST_F(FakeServices, UnknownUnitIsStateZeroAndNothingIsStopped) {
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"known"), 4u);
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"nosuch"), 0u);
  EXPECT_FALSE(TvxTools::StopService(u"nosuch"));
  EXPECT_FALSE(TvxTools::StartService(u"nosuch"));
  EXPECT_EQ(log().find("stop"), std::string::npos) << log();
  EXPECT_EQ(log().find("start"), std::string::npos) << log();
}

TEST_F(FakeServices, UnitNamesThatCouldBeOptionsAreRefused) {
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"--help"), 0u);
  EXPECT_FALSE(TvxTools::StopService(u"-H root@elsewhere"));
  EXPECT_FALSE(TvxTools::StartService(u"a\" && reboot \""));
  EXPECT_EQ(log(), "");  // nothing ran
}

TEST_F(FakeServices, RemoteMachineIsNotReached) {
  EXPECT_EQ(TvxTools::GetServiceStatus(u"otherhost.example", u"known"), 0u);
  EXPECT_EQ(TvxTools::GetServiceStatus(u"localhost", u"known"), 4u);
}

TEST_F(FakeServices, StopAndStartPollUntilTheUnitReachesItsState) {
  EXPECT_TRUE(TvxTools::StopService(u"known"));  // the control program exits 1, the unit is stopped
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"known"), 1u);
  EXPECT_TRUE(TvxTools::StartService(u"known"));
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"known"), 4u);
  EXPECT_NE(log().find("stop -- known\n"), std::string::npos) << log();
}

// The request counts once it was made, even when the service manager refuses it.
TEST_F(FakeServices, ShutdownRequestsGoToTheServiceManager) {
  EXPECT_TRUE(TvxTools::SystemShutDown(false, true, true, false));
  EXPECT_TRUE(TvxTools::SystemShutDown(false, false, true, false));
  EXPECT_TRUE(TvxTools::SystemShutDown(true, false, false, false));
  EXPECT_FALSE(TvxTools::SystemShutDown(true, false, false, true));  // log-off
  EXPECT_EQ(log(), "reboot\npoweroff\nhalt\n");
}

TEST_F(FakeServices, ServicesFilePortLookup) {
  write_file(temp_ / "services",
             "# comment line\n"
             "ftp\t\t21/tcp\n"
             "ftp\t\t21/udp   fsp fspd\n"
             "bad   21x/tcp\n"
             "nothing  /tcp\n"
             "pct   4%7/tcp # note\n");
  struct Case {
    std::u16string name;
    int32_t port;
  } cases[] = {{u"ftp", 21}, {u"FTP", 21}, {u"Ftp", 21}, {u"bad", -1}, {u"nothing", 0},
               {u"pct", 47}, {u"absent", -1}};
  for (const Case& c : cases) EXPECT_EQ(TvxTools::GetServicesPort(c.name), c.port) << vx::utf16_to_utf8(c.name);
}

TEST_F(FakeServices, EmptyServiceNameMatchesTheFirstOneWordOrEmptyLine) {
  write_file(temp_ / "services", "ftp 21/tcp\nlonely\n\n");
  EXPECT_EQ(TvxTools::GetServicesPort(u""), -1);  // "lonely": a word and no port
  write_file(temp_ / "services", "ftp 21/tcp\n\nlonely\n");
  EXPECT_EQ(TvxTools::GetServicesPort(u""), 0);
}

TEST_F(FakeServices, MissingServicesFileRaises) {
  EXPECT_THROW(TvxTools::GetServicesPort(u"ftp"), EInOutError);
}

TEST_F(FakeServices, SetServiceSettingsWritesTheColumnLayoutAndReplacesTheNamedLine) {
  write_file(temp_ / "services", "# services\nSVC   1/udp #old\nother 2/tcp\n");
  ASSERT_TRUE(TvxTools::SetServiceSettings(u"svc", u"4420", u"tcp", u"note"));
  const std::string entry = "svc" + std::string(15, ' ') + "4420/tcp" + std::string(24, ' ') + "#note";
  EXPECT_EQ(read_file(temp_ / "services"), "# services\n" + entry + "\nother 2/tcp\n");
  EXPECT_EQ(TvxTools::GetServicesPort(u"svc"), 4420);

  ASSERT_TRUE(TvxTools::SetServiceSettings(u"newservice", u"7", u"udp", u""));
  EXPECT_EQ(read_lines(temp_ / "services").back(), "newservice        7/udp" + std::string(24, ' ') + "#");
  // A name of 18 characters or more is followed by the port directly.
  ASSERT_TRUE(TvxTools::SetServiceSettings(u"averyveryverylongname", u"9", u"tcp", u"x"));
  EXPECT_EQ(read_lines(temp_ / "services").back(), "averyveryverylongname9/tcp" + std::string(24, ' ') + "#x");
}

TEST_F(FakeServices, SetServiceSettingsRefusesValuesThatWouldAddLines) {
  const std::string before = "ftp 21/tcp\n";
  write_file(temp_ / "services", before);
  struct Case {
    std::u16string name, port, type, comment;
  } cases[] = {{u"a b", u"1", u"tcp", u""},          {u"a\tb", u"1", u"tcp", u""},
               {u"", u"1", u"tcp", u""},             {u"svc", u"1\n", u"tcp", u""},
               {u"svc", u"1", u"tcp\r", u""},        {u"svc", u"1", u"tcp", u"x\nevil 9/tcp"},
               {u"svc", u"1", u"tcp", u"x\0y"s}};
  for (const Case& c : cases)
    EXPECT_FALSE(TvxTools::SetServiceSettings(c.name, c.port, c.type, c.comment)) << vx::utf16_to_utf8(c.comment);
  EXPECT_EQ(read_file(temp_ / "services"), before);
}

TEST_F(FakeServices, SetServiceSettingsOnMissingFileGivesFalse) {
  EXPECT_FALSE(TvxTools::SetServiceSettings(u"svc", u"1", u"tcp", u""));
  EXPECT_FALSE(fs::exists(temp_ / "services"));
}

TEST(StrToInt64Percent, Cases) {
  struct Case {
    std::string text;
    int64_t expected;
  } cases[] = {{"", 0},          {"42", 42},   {"4%2", 42},  {"%", -1},  {"  7", 7},   {"-5", -5},
               {"$1F", 31},      {"0x10", 16}, {"21x", -1},  {"7 ", -1}, {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", -1},    {"-9223372036854775808", INT64_MIN}};
  for (const Case& c : cases) EXPECT_EQ(StrToInt64Percent(c.text, -1, 0), c.expected) << c.text;
}

TEST(PadRight, PadsShortTextsOnly) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcd", 2), "abcd");
}

}  // namespace
