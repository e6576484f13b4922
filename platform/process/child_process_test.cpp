/*
 * Runs real programs through the process functions and checks what a caller can observe of them:
 * exit codes, files the child wrote, its entries under /proc, and zombies left behind. A typical
 * test fills a SpawnOptions, starts a child, waits for it with a time limit and only then reads
 * its output, because the exit marks the point where that output is complete. Tests that must look
 * at a living child give it a long run time and end it themselves. Where another process has to
 * reach some state first, a bounded polling loop takes the place of a fixed sleep.
 */
#include "platform/process/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/command_line.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::read_file;
using test::read_lines;
using test::TempDir;
using test::write_file;
using test::zombie_children;

// Helper program whose path comes from the build. As the tests use it, its arguments are the exit
// code, a run time in milliseconds and a report file, with "-" where no report is wanted. The
// report holds the working folder on its first line and then one line for each further argument.
const std::string kFixture = VX_PROCESS_FIXTURE;

TEST(StartProcess, ReturnsExitCodeAndRunsInWorkingFolder) {
  TempDir temp;
  SpawnOptions options;
  options.working_folder = temp.path();
  ChildProcess child;
  // The report path is relative, so it turns up under the temporary folder only if the child
  // changed folder before the program opened it.
  ASSERT_TRUE(start_process({kFixture, "7", "0", "out.txt"}, options, child));
  EXPECT_GT(child.pid(), 0);
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(-1ms, code));
  EXPECT_EQ(code, 7u);
  // A successful wait reaps the child and empties the object, so the same object can take another
  // child afterwards.
  EXPECT_FALSE(child.valid());
  auto lines = read_lines(temp.path() + "/out.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], temp.path());
}

TEST(StartProcess, QuotedArgumentWithBlanksArrivesAsOne) {
  TempDir temp;
  // After the C++ escapes are resolved, the third quoted argument reads "say \"hi\"": the single
  // backslash before each inner quote makes that quote literal. The line splits into eight words,
  // the program, three fixture arguments and four extra ones, which gives the five report lines
  // expected below.
  std::u16string line = u"\"" + utf8_to_utf16(kFixture) + u"\" 0 0 \"" +
                        utf8_to_utf16(temp.path()) +
                        u"/args.txt\" \"two words\" plain \"say \\\"hi\\\"\" \u00E4";
  std::vector<std::string> argv;
  for (const auto& arg : split_command_line(line)) argv.push_back(utf16_to_utf8(arg));
  ChildProcess child;
  ASSERT_TRUE(start_process(argv, SpawnOptions(), child));
  uint32_t code = 99;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 0u);
  auto lines = read_lines(temp.path() + "/args.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "two words");
  EXPECT_EQ(lines[2], "plain");
  EXPECT_EQ(lines[3], "say \"hi\"");
  // U+00E4 becomes the two bytes C3 A4 in UTF-8, so this also covers the conversion of text
  // outside ASCII.
  EXPECT_EQ(lines[4], "\xC3\xA4");
}

TEST(StartProcess, MissingProgramGivesFalse) {
  TempDir temp;
  // Three different lookups must fail: a path with a slash, a bare name searched along PATH, and
  // an empty name.
  for (std::string program : {temp.path() + "/no-such-program", std::string("vx-no-such-program-4711"),
                              std::string()}) {
    ChildProcess child;
    EXPECT_FALSE(start_process({program, "x"}, SpawnOptions(), child)) << program;
    EXPECT_FALSE(child.valid());
  }
  // The program exists here and only the folder is missing. The start must fail as a whole and not
  // run the child in the caller's folder.
  SpawnOptions missing_folder;
  missing_folder.working_folder = temp.path() + "/missing";
  ChildProcess child;
  EXPECT_FALSE(start_process({kFixture, "0", "0", "-"}, missing_folder, child));
  EXPECT_TRUE(zombie_children().empty());
}

TEST(StartProcess, FindsProgramAlongPathWithoutSlash) {
  ChildProcess child;
  ASSERT_TRUE(start_process({"true"}, SpawnOptions(), child));
  uint32_t code = 99;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 0u);
}

TEST(StartProcess, OutputFileGetsStandardOutputAndErrorAppended) {
  TempDir temp;
  const std::string out = temp / "console.txt";
  // Text that is there beforehand shows that the children append: it has to survive both starts as
  // the first line.
  write_file(out, "before\n");
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = out;
  // The first command writes to stdout and the second, through its complaint about a missing path,
  // to stderr. The exit codes are not compared, since ls is meant to fail.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"echo", "to stdout"}, std::vector<std::string>{"ls", temp / "missing"}}) {
    ChildProcess child;
    ASSERT_TRUE(start_process(argv, options, child)) << argv[0];
    uint32_t code = 0;
    ASSERT_TRUE(child.wait(10s, code)) << argv[0];
  }
  const std::vector<std::string> lines = read_lines(out);
  ASSERT_EQ(lines.size(), 3u) << read_file(out);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], "to stdout");
  EXPECT_NE(lines[2].find("missing"), std::string::npos) << lines[2];
}

TEST(StartProcess, InputAndErrorFilesReplaceTheStandardHandles) {
  TempDir temp;
  const std::string input = temp / "in.xml";
  const std::string error = temp / "err.log";
  write_file(input, "line one\nline two\n");
  // The old text is 27 bytes and the new one 18, so if the file were not emptied, 9 old bytes
  // would remain at the end and the comparison would fail.
  write_file(error, "an older text that must go\n");
  ::chmod(error.c_str(), 0644);
  SpawnOptions options;
  options.std_handles = StdHandles::input_and_error_files;
  options.input_file = input;
  options.error_file = error;
  // stdin is copied to stderr; stdout must not reach the caller's handle.
  ChildProcess child;
  ASSERT_TRUE(start_process({"sh", "-c", "cat >&2; echo visible"}, options, child));
  uint32_t code = 1;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(read_file(error), "line one\nline two\n");

  // A new error file is created private to the owner.
  const std::string fresh = temp / "fresh.log";
  options.error_file = fresh;
  ASSERT_TRUE(start_process({"sh", "-c", "echo bad login >&2; exit 1"}, options, child));
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(read_file(fresh), "bad login\n");
  // The mask drops the set-id and sticky bits, so exactly mode 0600 is compared.
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A missing input file fails the start; a link in place of the error
  // file is not followed.
  options.input_file = temp / "missing.xml";
  EXPECT_FALSE(start_process({"true"}, options, child));
  options.input_file = input;
  const std::string target = temp / "target";
  write_file(target, "keep");
  fs::create_symlink(target, temp / "link.log");
  options.error_file = temp / "link.log";
  EXPECT_FALSE(start_process({"true"}, options, child));
  // The intact content shows that the link was refused before the file behind it could be emptied.
  EXPECT_EQ(read_file(target), "keep");
}

TEST(StartProcess, OptionsReachTheChild) {
  SpawnOptions options;
  options.new_session = true;
  options.nice = 19;
  options.std_handles = StdHandles::null;
  options.environment = std::vector<std::string>{"VX_FIXTURE=1"};
  // The caller blocks SIGTERM (as a daemon waiting for it does); the child
  // must start with nothing blocked.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A signal mask survives both fork and exec, so the start has to happen while SIGTERM is blocked
  // here. The old mask is put back right after the start, before the assertion on it can leave the
  // test.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  // A descriptor without close-on-exec must not reach the child either.
  int inheritable = open("/dev/zero", O_RDONLY);
  ASSERT_GE(inheritable, 0);
  ChildProcess child;
  bool started = start_process({kFixture, "0", "5000", "-"}, options, child);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(started);
  std::string proc = "/proc/" + std::to_string(child.pid());
  // The child may still be between spawn and exec for a moment.
  for (int i = 0; i < 100 && fs::read_symlink(proc + "/exe") != fs::path(kFixture); ++i)
    std::this_thread::sleep_for(10ms);
  std::string stat = read_file(proc + "/stat");
  // The program name in /proc/<pid>/stat stands in parentheses and may itself hold blanks or
  // parentheses, so parsing begins two characters after the last ")". Element 0 is then field 3,
  // the state, which makes f[3] field 6 (session) and f[16] field 19 (nice).
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
  ASSERT_GT(f.size(), 17u);
  EXPECT_EQ(f[3], std::to_string(child.pid())) << "session id";
  EXPECT_EQ(f[16], "19") << "nice";
  EXPECT_EQ(fs::read_symlink(proc + "/fd/0"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(proc + "/fd/2"), "/dev/null");
  // Each entry in environ ends with a zero byte: 12 characters plus that byte are 13. The explicit
  // length is needed because a plain string literal would stop at the zero.
  EXPECT_EQ(read_file(proc + "/environ"), std::string("VX_FIXTURE=1\0", 13));
  EXPECT_NE(read_file(proc + "/status").find("SigBlk:\t0000000000000000"), std::string::npos);
  for (const auto& fd : fs::directory_iterator(proc + "/fd")) {
    // The error_code overload keeps a descriptor that disappears between listing and reading from
    // throwing.
    std::error_code error;
    EXPECT_NE(fs::read_symlink(fd.path(), error), "/dev/zero")
        << "descriptor " << fd.path().filename() << " was inherited";
  }
  close(inheritable);
  EXPECT_TRUE(terminate_process(child.pidfd(), 2s));
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(10s, code));
  // Ending by SIGTERM gives 128 + 15 = 143. Had the signal stayed blocked in the child, the
  // SIGKILL after the grace would have given 137.
  EXPECT_EQ(code, 128u + SIGTERM);
}

// The passed descriptor arrives as 3, whatever number it has in the
// caller, and is the only one beyond 0-2: a close-on-exec descriptor and an
// inheritable one stay behind.
TEST(StartProcess, PassedDescriptorArrivesAsThreeAndAloneBesideTheStandardHandles) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  // A number well above 3, as a daemon's descriptors have.
  const int passed = fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 40);
  ASSERT_GE(passed, 40);
  // Each copy of the write end keeps the pipe open. This one goes now and the passed one right
  // after the start, so that the read loop sees the end of the data once the child has exited.
  close(pipe_fds[1]);
  int inheritable = open("/dev/zero", O_RDONLY);
  ASSERT_GE(inheritable, 0);
  SpawnOptions options;
  options.pass_descriptor = passed;
  ChildProcess child;
  ASSERT_TRUE(start_process({"/bin/sh", "-c", "ls /proc/self/fd >&3"}, options, child));
  close(passed);
  close(inheritable);
  std::string listing;
  char buffer[256];
  // Reading comes before waiting, and the loop ends when the last write end is closed, which is
  // the child's.
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) listing.append(buffer, static_cast<size_t>(got));
  close(pipe_fds[0]);
  uint32_t code = 1;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 0u);
  // ls itself holds one more descriptor for the folder it lists.
  std::istringstream lines(listing);
  std::vector<int> fds;
  for (int fd; lines >> fd;) fds.push_back(fd);
  ASSERT_GE(fds.size(), 4u) << listing;
  EXPECT_EQ(std::vector<int>(fds.begin(), fds.begin() + 4), (std::vector<int>{0, 1, 2, 3})) << listing;
  EXPECT_LE(fds.size(), 5u) << listing;

  // A standard handle cannot be passed: it would replace the child's own.
  options.pass_descriptor = 2;
  EXPECT_FALSE(start_process({kFixture, "0", "0", "-"}, options, child));
}

TEST(StartProcess, RaisingPriorityWithoutPrivilegeStillStarts) {
  SpawnOptions options;
  // 0x10 is not one of the class flags and must not disturb the lookup. The result is -20; whether
  // or not the caller may raise the priority, the start has to succeed.
  options.nice = *nice_for_priority_class(kRealtimePriorityClass | 0x10);
  ChildProcess child;
  ASSERT_TRUE(start_process({kFixture, "3", "0", "-"}, options, child));
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 3u);
}

TEST(PriorityClass, MapsToNiceValues) {
  EXPECT_EQ(nice_for_priority_class(kIdlePriorityClass), 19);
  EXPECT_EQ(nice_for_priority_class(kBelowNormalPriorityClass | 0x10), 10);
  EXPECT_EQ(nice_for_priority_class(kNormalPriorityClass | 0x10), 0);
  EXPECT_EQ(nice_for_priority_class(kAboveNormalPriorityClass), -5);
  EXPECT_EQ(nice_for_priority_class(kHighPriorityClass), -10);
  EXPECT_EQ(nice_for_priority_class(kRealtimePriorityClass), -20);
  // With two class flags set, the lower class decides: high alone gives -10, but idle beside it
  // gives 19.
  EXPECT_EQ(nice_for_priority_class(kHighPriorityClass | kIdlePriorityClass), 19);
  // No class flag gives an empty result, which differs from nice 0: the child then keeps the
  // caller's value.
  EXPECT_EQ(nice_for_priority_class(0x10), std::nullopt);
}

TEST(ChildProcess, WaitTimesOutWhileRunning) {
  ChildProcess child;
  ASSERT_TRUE(start_process({kFixture, "0", "10000", "-"}, SpawnOptions(), child));
  // An arbitrary start value that shows a timed-out wait leaves the exit code alone.
  uint32_t code = 12345;
  auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.wait(100ms, code));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 100ms);
  EXPECT_EQ(code, 12345u);
  EXPECT_TRUE(child.valid());
  EXPECT_TRUE(terminate_process(child.pidfd(), 2s));
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 128u + SIGTERM);
}

TEST(ChildProcess, LeavesNoZombieWhenNobodyWaits) {
  {
    // The object is destroyed at the end of this block without a wait, so its destructor has to
    // pass the child to the reaper, whether it has ended by then or not.
    ChildProcess child;
    ASSERT_TRUE(start_process({kFixture, "0", "0", "-"}, SpawnOptions(), child));
  }
  ChildProcess handed;
  ASSERT_TRUE(start_process({kFixture, "0", "50", "-"}, SpawnOptions(), handed));
  // The reaper now owns the child, and this handle is a separate pidfd that the test must close
  // itself.
  int handle = handed.release_handle();
  ASSERT_GT(handle, 0);
  EXPECT_FALSE(handed.valid());
  EXPECT_TRUE(wait_process_end(handle, 10s));
  EXPECT_FALSE(terminate_process(handle, 0ms)) << "the process has ended";
  close_process_handle(handle);
  std::vector<pid_t> zombies = zombie_children();
  // The end of the process can be seen before the reaper's thread has collected it, so a zombie
  // may show briefly. Up to 200 rounds of 10 ms allow two seconds.
  for (int i = 0; i < 200 && !zombies.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    zombies = zombie_children();
  }
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(zombies.empty()) << "zombie " << zombies.front();
}

TEST(TerminateProcess, RefusesWhatIsNoProcessHandle) {
  EXPECT_FALSE(terminate_process(0, 0ms));
  EXPECT_FALSE(terminate_process(-1, 0ms));
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(terminate_process(fd, 0ms));
  // A plain poll reports /dev/null as readable at once, which must not pass for a process that has
  // ended.
  EXPECT_FALSE(wait_process_end(fd, 0ms));
  close(fd);
}

TEST(TerminateProcess, KillsWhatIgnoresTheRequestAfterTheGrace) {
  TempDir dir;
  const std::string ready = dir.path() + "/ready";
  ChildProcess child;
  // A shell that ignores SIGTERM; started without one, by its path. It
  // says when the trap is set: on a busy machine that can take a while.
  ASSERT_TRUE(start_process({"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; while :; do :; done", ready},
                            SpawnOptions(), child));
  // The shell receives the path as $0 and creates the file only after setting the trap. A SIGTERM
  // sent earlier would end it by default and give 143 in place of the 137 expected below.
  for (int i = 0; i < 3000 && access(ready.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(access(ready.c_str(), F_OK), 0);
  EXPECT_TRUE(terminate_process(child.pidfd(), 200ms));
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 128u + SIGKILL);
}

TEST(KillProcessGroup, EndsTheLeaderAndWhatItStarted) {
  TempDir dir;
  const std::string pid_file = dir.path() + "/grandchild";
  ChildProcess child;
  SpawnOptions options;
  // A new session makes the child the leader of its own process group; otherwise it would share
  // the group of the test program.
  options.new_session = true;
  // A leader that starts a grandchild in its group and waits.
  ASSERT_TRUE(start_process({"/bin/sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pid_file}, options, child));
  std::string text;
  // The newline is written last, so waiting for it avoids parsing a number that is only partly
  // there.
  for (int i = 0; i < 200 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = read_file(pid_file);
  }
  ASSERT_NE(text.find('\n'), std::string::npos);
  const pid_t grandchild = static_cast<pid_t>(std::stol(text));
  EXPECT_TRUE(kill_process_group(child));
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(10s, code));
  EXPECT_EQ(code, 128u + SIGKILL);
  // The grandchild got the signal too: gone, or a zombie of whoever adopted it.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string line;
    // The state letter follows the closing parenthesis and a blank. The grandchild is no child of
    // this program and cannot be waited for here, so a missing entry or the state "Z" counts as
    // its end.
    gone = !stat || !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z";
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  // Without a child (or once it is reaped) there is no group to signal.
  EXPECT_FALSE(kill_process_group(child));
  EXPECT_FALSE(kill_process_group(ChildProcess()));
}

TEST(RunAndCapture, GivesOutputAndExitCode) {
  std::string output;
  uint32_t code = 0;
  ASSERT_TRUE(run_and_capture({"/bin/sh", "-c", "echo hello; exit 4"}, 10s, output, code));
  EXPECT_EQ(output, "hello\n");
  EXPECT_EQ(code, 4u);
  // The shell would run for 10 seconds; the result must be false after the timeout of 100 ms.
  EXPECT_FALSE(run_and_capture({"/bin/sh", "-c", "sleep 10"}, 100ms, output, code));
  EXPECT_FALSE(run_and_capture({"/no/such/program"}, 1s, output, code));
}

}  // namespace
}  // namespace vx
