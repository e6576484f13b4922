// The process harness of the daemon's tests (tests only): an install root
// in a temp folder with its own registry folder, lock folder and key ring,
// and a store on SQLite, on a database of its own on the PostgreSQL test
// cluster, or none at all (the first start then makes the embedded
// default); the built program (VX_KESPSRV_PROGRAM, a compile definition)
// started with posix_spawn and an argument vector, its console output in a
// file of the temp folder; waits with a time limit for lines of its daily
// log files, signals and the exit status; free loopback ports. Objects of a
// test belong to its thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/vx_config_manager.h"
#include "daemon/default_key_ring.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_test_support.h"
#include "platform/files/file_io.h"
#include "platform/process/child_process.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "runtime/vx_console_tools.h"
#include "testing/basic_test_util.h"
#include "testing/free_port_test_util.h"

extern char** environ;

namespace vx::test {

using namespace std::chrono_literals;

// One install root of a test, with everything the program reads below one
// temp folder: root/ (VELMOSYS), registry/ (VX_REGISTRY_DIR), lock/
// (VX_LOCK_DIR), data-home/ (XDG_DATA_HOME), tmp/ (TMPDIR: the instance
// temp folder of a root the registry does not name as installed).
class DaemonRoot {
 public:
  DaemonRoot() : temp_("vx_daemon_"), root_(temp_.folder() + "root/") {}

  const std::string& root() const { return root_; }
  std::string registry_folder() const { return temp_.folder() + "registry/"; }
  std::string lock_folder() const { return temp_.folder() + "lock/"; }
  std::string temp_folder() const { return temp_.folder(); }

  // cfg/ with the default key ring (mode 0600) and the link file naming
  // `connection_string`; with create_tables the system tables on that
  // database (a SQLite file is created).
  void install(const std::u16string& connection_string, bool create_tables) {
    std::filesystem::create_directories(root_ + "cfg");
    std::filesystem::create_directories(root_ + "data");
    ReplaceOptions options;
    options.mode = 0600;
    if (!replace_file(root_ + "cfg/vxkeyring.json", default_key_ring_json(), options))
      throw std::runtime_error("cannot write the key ring");
    TvxTools::CreateUDLFile(utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), connection_string);
    store_connection_string_ = connection_string;
    if (!create_tables) return;
    Connection connection;
    OpenOptions open;
    open.create_missing = true;
    // A relative SQLite file lies below this root, as for the program.
    connection.open(parse_connection_string(connection_string, root_), open);
    create_system_tables(connection);
  }
  // The store on SQLite: data/vxkesp.db with the system tables.
  void install_sqlite() {
    install(u"Provider=SQLite;Data Source=data/vxkesp.db", true);
    store_connection_string_ = utf8_to_utf16("Provider=SQLite;Data Source=\"" + root_ + "data/vxkesp.db\"");
  }
  // The store on a new database of the PostgreSQL test cluster; false with
  // `skip_reason` set when the cluster is not there (runs outside ctest, no
  // PostgreSQL programs). A cluster that should be there and is not raises.
  bool install_postgresql(std::string& skip_reason) {
    database_ = std::make_unique<TestDatabase>(DbEngine::postgresql);
    skip_reason = database_->skip_reason();
    if (!skip_reason.empty()) return false;
    if (!database_->failure().empty()) throw std::runtime_error(database_->failure());
    install(database_->connection_string(), true);
    return true;
  }

  // The installed store as any process reaches it (a SQLite file by its
  // absolute path), for further roots on the same database.
  const std::u16string& store_connection_string() const { return store_connection_string_; }

  // Writes one value of the installed store, as a program of the family
  // would before the daemon starts or refreshes; raises when it cannot.
  void set_config_value(const std::u16string& node, const std::u16string& name, const Variant& value) const {
    TvxConfigManager store(false, store_connection_string_, u"vx_configuration");
    if (!store.IsConnected() || !store.SetConfigValue(node, name, value))
      throw std::runtime_error("cannot write " + utf16_to_utf8(node + u"/" + name) + ": " +
                               utf16_to_utf8(store.Message));
  }

  // The caller's environment without the variables the program must take
  // from this root, then those, then `extra` ("NAME=value").
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    const std::vector<std::string> own = {
        "VELMOSYS=",         "VX_REGISTRY_DIR=",  "VX_LOCK_DIR=",   "VX_KEYRING=",
        "NOTIFY_SOCKET=",    "VX_INSTANCETOKEN=", "XDG_DATA_HOME=", "TMPDIR="};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (std::none_of(own.begin(), own.end(), [&](const std::string& p) { return entry.rfind(p, 0) == 0; }))
        env.push_back(entry);
    }
    env.push_back("VELMOSYS=" + root_);
    env.push_back("VX_REGISTRY_DIR=" + registry_folder());
    env.push_back("VX_LOCK_DIR=" + lock_folder());
    // The engines' work folder lies below the user's data folder: one per
    // root, or processes of parallel tests would load each other's copies.
    env.push_back("XDG_DATA_HOME=" + temp_folder() + "data-home/");
    // The daemons of parallel tests, each instance 0, would otherwise share
    // one instance temp folder below /tmp and delete each other's files.
    std::filesystem::create_directories(temp_folder() + "tmp/");
    env.push_back("TMPDIR=" + temp_folder() + "tmp/");
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The lines of the instance's daily log files (R + "log/vxkespsrv-" + id +
  // "-" + date + ".txt"), oldest file first; lines that do not parse are
  // left out.
  std::vector<TvxLogRecord> log(int32_t instance) const {
    std::vector<TvxLogRecord> records;
    for (const std::string& line : log_lines(instance)) {
      try {
        records.push_back(TvxConsoleTools::ParseLogLine(line));
      } catch (const std::exception&) {
      }
    }
    return records;
  }
  // The texts of those lines, for comparisons and failure messages.
  std::vector<std::string> log_texts(int32_t instance) const {
    std::vector<std::string> texts;
    for (const TvxLogRecord& record : log(instance)) texts.push_back(utf16_to_utf8(record.Text));
    return texts;
  }
  std::vector<std::string> log_lines(int32_t instance) const {
    std::vector<std::string> files;
    const std::string prefix = "vxkespsrv-" + std::to_string(instance) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "log", error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::string& file : files)
      for (std::string& line : read_lines(file)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
      }
    return lines;
  }

 private:
  TempDir temp_;
  std::string root_;
  std::unique_ptr<TestDatabase> database_;
  // The installed store with an absolute SQLite path, for this process.
  std::u16string store_connection_string_;
};

// The program vxkespsrv started on a DaemonRoot. A process still running
// when the object goes is killed (SIGKILL) and reaped.
class DaemonProcess {
 public:
  // `arguments` follow the program name ("--instanceid=1", "--port=4500");
  // `instance` is the id whose log files the waits read.
  DaemonProcess(const DaemonRoot& root, std::vector<std::string> arguments, int32_t instance = 0,
                const std::vector<std::string>& extra_environment = {})
      : root_(root), instance_(instance), earlier_lines_(root.log(instance).size()) {
    static int counter = 0;
    console_ = root.temp_folder() + "console-" + std::to_string(++counter) + ".txt";
    std::vector<std::string> argv{VX_KESPSRV_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.std_handles = StdHandles::file;
    options.output_file = console_;
    options.environment = root.environment(extra_environment);
    started_ = start_process(argv, options, child_);
  }
  ~DaemonProcess() {
    if (!ended_ && child_.valid()) {
      ::kill(child_.pid(), SIGKILL);
      uint32_t code = 0;
      child_.wait(10s, code);
    }
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  bool started() const { return started_; }
  pid_t pid() const { return child_.pid(); }

  // The lines of the instance's log written since this process started
  // (an earlier run on the root wrote the ones before).
  std::vector<TvxLogRecord> own_log() const {
    std::vector<TvxLogRecord> records = root_.log(instance_);
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(std::min(earlier_lines_, records.size())));
    return records;
  }

  // Waits until one of own_log() matches, the process has ended (then the
  // log is read once more) or `limit` has passed.
  bool wait_for_log(const std::function<bool(const TvxLogRecord&)>& match, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const bool running = this->running();
      for (const TvxLogRecord& record : own_log())
        if (match(record)) return true;
      if (!running || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }
  // A line whose text is exactly `text`.
  bool wait_for_line(const std::string& text, std::chrono::milliseconds limit = 60s) {
    const std::u16string wanted = utf8_to_utf16(text);
    return wait_for_log([&](const TvxLogRecord& r) { return r.Text == wanted; }, limit);
  }

  // Sends a signal; false when the process has ended already.
  bool send_signal(int signal) { return !ended_ && ::kill(child_.pid(), signal) == 0; }

  // Waits up to `limit` for the end; true with `exit_code` set when it ended.
  bool wait_exit(std::chrono::milliseconds limit, uint32_t& exit_code) {
    if (ended_) {
      exit_code = exit_code_;
      return true;
    }
    if (!child_.wait(limit, exit_code_)) return false;
    ended_ = true;
    exit_code = exit_code_;
    return true;
  }
  bool running() {
    uint32_t code = 0;
    return !wait_exit(0ms, code);
  }

  // What the program wrote to its standard output and error.
  std::string console() const {
    std::error_code error;
    return std::filesystem::exists(console_, error) ? read_file(console_) : std::string();
  }
  // Log and console, for failure messages.
  std::string report() const {
    std::string text = "--- log of instance " + std::to_string(instance_) + ":\n";
    for (const std::string& line : root_.log_lines(instance_)) text += line + "\n";
    return text + "--- console:\n" + console();
  }

 private:
  const DaemonRoot& root_;
  int32_t instance_;
  size_t earlier_lines_;
  std::string console_;
  ChildProcess child_;
  bool started_ = false;
  bool ended_ = false;
  uint32_t exit_code_ = 0;
};

// Stops the process with `signal` and expects the end of a clean shutdown:
// exit code 0 and the line "done".
inline void expect_clean_stop(DaemonProcess& process, int signal = SIGTERM) {
  ASSERT_TRUE(process.send_signal(signal));
  uint32_t code = 99;
  ASSERT_TRUE(process.wait_exit(120s, code)) << process.report();
  EXPECT_EQ(code, 0u) << process.report();
  EXPECT_TRUE(process.wait_for_line("done", 0s)) << process.report();
}

}  // namespace vx::test
