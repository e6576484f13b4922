// DaemonMain inside the test process on an installed layout (SQLite): the
// worker threads per role, the shutdown order after SIGINT and SIGTERM
// while a thread's cycle is busy, the value "UnfinishedDocId" taken from the
// registry, the HTTP server on the instance's port, and the
// script function WriteLog.
#include "daemon/daemon_main.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/class_factory_environment_test_util.h"
#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_context_test_util.h"
#include "daemon/kesp_script_functions.h"
#include "daemon/memory_log_test_util.h"
#include "foundation/vx_registry.h"
#include "platform/http/loopback_test_util.h"
#include "platform/process/named_mutex.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/file_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace std::chrono_literals;

// One logged line: its time stamp in milliseconds of the day and its text.
struct LogLine {
  long long msecs = 0;
  std::string text;
};

// The fixture gives each test an installed layout with its own lock folder, data home and loopback
// binding. A test builds a context from options(), runs DaemonMain on it, directly or through
// run_until_ready, and then judges the run by its exit code, by the fields of the context and by
// the log files that log_lines reads back. The context outlives the run, so its fields can still
// be read after DaemonMain has returned.
class DaemonMainTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    // Taken before the environment is changed and before the daemon runs in this process; TearDown
    // drops it again before the base class cleans up.
    saver_ = std::make_unique<vx::test::ProcessSettingsSaver>();
    // Lock files and the engines' work folders stay in the test's folder.
    for (const char* name : {"VX_LOCK_DIR", "XDG_DATA_HOME"})
      if (const char* value = std::getenv(name)) saved_environment_[name] = value;
    // Both variables are set before install() and before any context exists, so whatever looks
    // them up later in the test sees the test's folders.
    setenv("VX_LOCK_DIR", (base_ + "/lock/").c_str(), 1);
    setenv("XDG_DATA_HOME", (base_ + "/data-home/").c_str(), 1);
    install();
    // The server listens on loopback only.
    TvxConfigManager store(true, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1")));
  }
  void TearDown() override {
    for (const char* name : {"VX_LOCK_DIR", "XDG_DATA_HOME"}) {
      // A variable that was unset before the test has no entry in the map and is removed again,
      // instead of being left behind with an empty value.
      if (auto saved = saved_environment_.find(name); saved != saved_environment_.end())
        setenv(name, saved->second.c_str(), 1);
      else
        unsetenv(name);
    }
    saver_.reset();
    InstalledLayoutTest::TearDown();
  }

  // Fills every field, so that nothing is left to the command line of the test program, which all
  // contexts share. The id is part of the token, so instances differ; a one-digit id gives 5 + 1 +
  // 26 = 32 characters.
  TDaemonOptions options(int32_t instance_id) {
    TDaemonOptions options;
    options.InstanceId = instance_id;
    options.InstanceToken = "T0KEN" + std::to_string(instance_id) + "SECRETSECRETSECRETSECRETSE";
    options.SvcMode = true;
    options.Port = vx::utf8_to_utf16(std::to_string(vx::test::free_daemon_port()));
    return options;
  }

  // The lines of the instance's daily log files, in order.
  std::vector<LogLine> log_lines(int32_t instance_id) const {
    std::vector<LogLine> lines;
    // The dash after the id keeps instances apart: "vxkespsrv-2-" does not match a file of
    // instance 20.
    const std::string prefix = "vxkespsrv-" + std::to_string(instance_id) + "-";
    std::vector<std::string> files;
    // With an error code the iterator does not throw for a missing folder but is at its end at
    // once. A run that logged nothing, or a log folder removed by a test, therefore gives an empty
    // list.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "log", error))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    // Directory iteration has no defined order, so the files are put in name order before their
    // lines are joined.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      for (std::string line : vx::test::read_lines(file)) {
        // The tests compare whole texts, which a carriage return left at the end would defeat.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        // A full time stamp takes 21 characters, and the substr calls below rely on them. The
        // colons inside the stamp are followed by a digit, so the first colon with a blank after
        // it lies behind the time.
        if (line.size() < 21 || colon == std::string::npos) continue;
        // For example, the time 01:02:03-004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
        LogLine entry;
        // "dd.mm.yy hh:nn:ss-zzz"
        entry.msecs = ((std::stoll(line.substr(9, 2)) * 60 + std::stoll(line.substr(12, 2))) * 60 +
                       std::stoll(line.substr(15, 2))) *
                          1000 +
                      std::stoll(line.substr(18, 3));
        entry.text = line.substr(colon + 2);
        lines.push_back(entry);
      }
    }
    return lines;
  }
  static bool logged(const std::vector<LogLine>& lines, const std::string& text) {
    for (const LogLine& line : lines)
      if (line.text == text) return true;
    return false;
  }
  // The index of the first line with this text; -1 when there is none.
  static int index_of(const std::vector<LogLine>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text == text) return static_cast<int>(i);
    return -1;
  }

  // Runs DaemonMain on the context; once the start-up is done, `ready` runs
  // on a helper thread, which then sends `signal_number` to the process.
  int run_until_ready(TDaemonContext& context, int signal_number, const std::function<void()>& ready) {
    // Shared by both threads: set once DaemonMain has returned, so that a run that ends early does
    // not keep the join waiting for the rest of the 60 s.
    std::atomic<bool> stop_watching{false};
    std::thread watcher([&] {
      const auto limit = std::chrono::steady_clock::now() + 60s;
      while (!stop_watching && std::chrono::steady_clock::now() < limit) {
        // The log file is the sign that start-up is over; it is read again every 50 ms until the
        // line shows up.
        if (logged(log_lines(context.Options.InstanceId.value_or(0)), "waiting for some work")) {
          // Runs before the signal is raised, so the callback sees the daemon with its threads and
          // its server still up.
          if (ready) ready();
          ::raise(signal_number);
          return;
        }
        std::this_thread::sleep_for(50ms);
      }
    });
    // Blocks the test's thread until the daemon has stopped, which is why watching and signalling
    // need a thread of their own.
    const int code = DaemonMain(context);
    stop_watching = true;
    // After the join the results that `ready` stored through its captures can be read without a
    // lock.
    watcher.join();
    return code;
  }

  vx::test::ScopedTestKeyRing key_ring_;
  std::unique_ptr<vx::test::ProcessSettingsSaver> saver_;
  std::map<std::string, std::string> saved_environment_;
};

TEST_F(DaemonMainTest, ThreadsPerRole) {
  struct Case {
    const char* role;
    int32_t instance_id;
    bool proxy;
    int64_t threads;
    std::vector<std::string> finished;
  } cases[] = {
      {"primary", 0, false, 4, {"TProcessThread", "TQueueThread", "THotFolderThread", "TTasksThread"}},
      {"secondary", 3, false, 2, {"TProcessThread", "TTasksThread"}},
      {"proxy", 0, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    // Written to the store before the run, since the role is settled during start-up.
    set_system_value(u"Proxy", Variant(c.proxy));
    TDaemonContext context(options(c.instance_id));
    // No case expects -1, so the comparison below also fails when the callback was not reached.
    int64_t running = -1;
    bool exists[4] = {};
    const int code = run_until_ready(context, SIGTERM, [&] {
      running = context.RunningThreads;
      exists[0] = context.TasksThread.Exists;
      exists[1] = context.ProcessThread.Exists;
      exists[2] = context.QueueThread.Exists;
      exists[3] = context.HotFolderThread.Exists;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(running, c.threads);
    EXPECT_EQ(exists[0], c.threads >= 2);
    EXPECT_EQ(exists[1], c.threads >= 2);
    EXPECT_EQ(exists[2], c.threads == 4);
    EXPECT_EQ(exists[3], c.threads == 4);
    EXPECT_EQ(context.RunningThreads, 0);
    const std::vector<LogLine> lines = log_lines(c.instance_id);
    EXPECT_EQ(logged(lines, "running in proxy mode"), c.proxy);
    // Counting the end messages as well as looking for each name also catches a thread that the
    // role should not have.
    int finished = 0;
    for (const LogLine& line : lines)
      if (line.text.rfind("thread T", 0) == 0) ++finished;
    EXPECT_EQ(finished, static_cast<int>(c.finished.size()));
    for (const std::string& name : c.finished) EXPECT_TRUE(logged(lines, "thread " + name + " finished")) << name;
    EXPECT_TRUE(logged(lines, "done"));
    // The primary and the proxy case both use instance 0; without this the proxy case would count
    // the four end messages of the primary.
    std::filesystem::remove_all(root_ + "log");
  }
}

// The signal comes while the processing thread is inside a step of 2 s: the
// shutdown waits for that step, then every thread reports its end.
TEST_F(DaemonMainTest, SignalWhileACycleIsBusyShutsDownInOrder) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    TDaemonContext context(options(0));
    std::atomic<bool> signalled{false};
    std::atomic<bool> step_done{false};
    context.TestCycleBodies.Process = [&] {
      // The first cycle raises the signal and stays busy; any later one returns at once.
      if (signalled.exchange(true)) return;
      ::raise(signal_number);
      std::this_thread::sleep_for(2s);
      step_done = true;
    };
    EXPECT_EQ(DaemonMain(context), 0);
    EXPECT_TRUE(step_done);
    EXPECT_EQ(context.RunningThreads, 0);
    const std::vector<LogLine> lines = log_lines(0);
    // index_of gives -1 for a missing line. The ASSERT_GE checks on `waiting` and `process` stop
    // the test before either is used as an index.
    const int waiting = index_of(lines, "waiting for threads");
    const int process = index_of(lines, "thread TProcessThread finished");
    const int finished = index_of(lines, "threads finished");
    const int deallocating = index_of(lines, "deallocating interfaces and buffers");
    const int done = index_of(lines, "done");
    ASSERT_GE(waiting, 0);
    EXPECT_LT(waiting, process);
    for (const char* name : {"TQueueThread", "THotFolderThread", "TTasksThread"}) {
      const int index = index_of(lines, std::string("thread ") + name + " finished");
      // A missing end message has index -1 and fails here, as `waiting` is at least 0.
      EXPECT_GT(index, waiting) << name;
      EXPECT_LT(index, finished) << name;
    }
    EXPECT_LT(process, finished);
    EXPECT_LT(finished, deallocating);
    EXPECT_LT(deallocating, done);
    EXPECT_EQ(done, static_cast<int>(lines.size()) - 1);
    // The processing thread ended only after its step (started before the
    // main loop saw the signal) was over.
    ASSERT_GE(process, 0);
    // The step sleeps 2000 ms from just after the signal, while "waiting for threads" is logged a
    // little later. The bound of 1500 leaves up to 500 ms for that delay.
    EXPECT_GE(lines[process].msecs - lines[waiting].msecs, 1500);
    // index_of returns the first match, so lines kept from the SIGINT run would be taken for those
    // of the SIGTERM run.
    std::filesystem::remove_all(root_ + "log");
  }
}

TEST_F(DaemonMainTest, StartTakesUnfinishedDocIdAndServesTheInstancePort) {
  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  Variant value(vx::utf8_to_utf16(id));
  ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\KESP\\Instances\\2", u"UnfinishedDocId",
                                    value, true));
  TDaemonOptions start = options(2);
  const uint16_t port = static_cast<uint16_t>(std::stoi(vx::utf16_to_utf8(*start.Port)));
  TDaemonContext context(start);
  std::string answer;
  std::string other_answer;
  // Both requests are sent from the callback, while the server is up; the answers are checked
  // after the shutdown.
  EXPECT_EQ(run_until_ready(context, SIGINT,
                            [&] {
                              vx::test::RawConnection get("127.0.0.1", port);
                              answer = get.exchange("GET /VXGETSTATUSXML HTTP/1.1\r\nHost: x\r\n\r\n");
                              vx::test::RawConnection put("127.0.0.1", port);
                              other_answer =
                                  put.exchange("PUT /VXDOCUPLOAD HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
                            }),
            0);
  EXPECT_EQ(context.UnfinishedDocId, id);
  EXPECT_EQ(context.HttpPort, port);
  // The instance's own folders follow its id; its temp folder is private.
  EXPECT_EQ(vx::utf16_to_utf8(context.EngineFolder).rfind(base_ + "/data-home/", 0), 0u)
      << vx::utf16_to_utf8(context.EngineFolder);
  EXPECT_NE(context.EngineFolder.find(u"-002~~~/"), std::u16string::npos) << vx::utf16_to_utf8(context.EngineFolder);
  EXPECT_EQ(vx::utf16_to_utf8(context.TempPath).rfind(root_ + "sys/temp/", 0), 0u);
  // The suffix is 8 characters long: the dash, the id padded to three digits, three tildes and the
  // slash.
  EXPECT_EQ(context.TempPath.substr(context.TempPath.size() - 8), u"-002~~~/");
  struct stat temp {};
  ASSERT_EQ(::stat(vx::utf16_to_utf8(context.TempPath).c_str(), &temp), 0);
  // The mask keeps the nine permission bits and drops the file type; 0700 leaves access to the
  // owner alone.
  EXPECT_EQ(temp.st_mode & 0777, 0700u);
  // The commands are served on the instance's port, the PUT commands too
  // (an empty body is no document: 500 without content).
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("<vxStatus"), std::string::npos) << answer;
  EXPECT_EQ(other_answer.rfind("HTTP/1.1 500 ", 0), 0u) << other_answer;
  EXPECT_NE(other_answer.find("Content-Length: 0"), std::string::npos) << other_answer;
  EXPECT_NE(other_answer.find("Error-Message: document upload exception ("), std::string::npos) << other_answer;
  EXPECT_TRUE(logged(log_lines(2), "starting http server on port " + std::to_string(port)));
}

// A second run of the same instance ends at once and logs nothing.
TEST_F(DaemonMainTest, SameInstanceRunningEndsSilently) {
  // The test itself holds the instance's lock, which stands in for a daemon that is already
  // running.
  ASSERT_TRUE(vx::acquire_named_lock("vxkespsrv-5"));
  TDaemonContext context(options(5));
  EXPECT_EQ(DaemonMain(context), 0);
  vx::release_named_lock("vxkespsrv-5");
  EXPECT_TRUE(log_lines(5).empty());
}

// Logging works before the store is needed, so this failure is reported in the log and the exit
// code stays 0, unlike the bad port below.
TEST_F(DaemonMainTest, StoreUnreachableEndsAfterInitializationFailed) {
  std::filesystem::remove(root_ + "data/system.db");
  TDaemonContext context(options(0));
  EXPECT_EQ(DaemonMain(context), 0);
  const std::vector<LogLine> lines = log_lines(0);
  // Guards the access to the last but one line, whose index would wrap around with fewer than two
  // lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text.rfind("config manager is not connected to database (", 0), 0u)
      << lines[lines.size() - 2].text;
  EXPECT_EQ(lines.back().text, "initialization failed");
  // The failed start has to give the instance's lock back, or a later start in this process would
  // find it taken.
  EXPECT_FALSE(vx::named_lock_held("vxkespsrv-0"));
}

TEST_F(DaemonMainTest, BadPortEndsBeforeLogging) {
  TDaemonOptions start = options(0);
  // Above 65535, the highest port the option accepts.
  start.Port = u"70000";
  TDaemonContext context(start);
  EXPECT_EQ(DaemonMain(context), 1);
  EXPECT_TRUE(log_lines(0).empty());
  EXPECT_FALSE(vx::named_lock_held("vxkespsrv-0"));
}

// Needs no daemon run: the script library works on a bare context whose console tools keep their
// log in memory.
TEST(KespScriptFunctions, WriteLogWritesAUserLogLine) {
  TDaemonContext context;
  context.ConsoleTools = vx::test::make_memory_console_tools();
  vx::script::Engine engine;
  TvxKespScriptFunctions library(context);
  engine.AddLibrary(library);
  engine.SetSourceCode(u"Result := WriteLog('x');");
  EXPECT_EQ(engine.Execute(), Variant(true));
  ASSERT_EQ(context.ConsoleTools->IntLog.Count(), 1);
  const std::string line = vx::utf16_to_utf8(context.ConsoleTools->IntLog[0]);
  EXPECT_NE(line.find(" localhost       userlog...: x"), std::string::npos) << line;
  // The line has to end with the script's text, with nothing appended to it.
  EXPECT_EQ(line.substr(line.size() - 3), ": x") << line;
}

}  // namespace
