// Whole daemon contexts inside a test process (tests only). The fixture
// DaemonContextTest installs a layout with its store (SQLite, or a database
// of the PostgreSQL test cluster for DaemonContextEngineTest), a test key
// ring, the lock and engine folders below the test's temp folder and the
// HTTP binding 127.0.0.1; RunningDaemon runs DaemonMain for one context on a
// thread of its own with the options given (instance id, token, loopback
// port), waits for "waiting for some work" and ends the run through the
// context's StopRequested, so several contexts run side by side (a primary
// and its secondaries). The logged lines are read back from the instance's
// daily log files. write_cluster_urls puts the cluster's service URLs into
// the store: ManualServiceUrlConfig on, a Services entry for vxkespsrv and
// "InstanceUrl" (and "InstanceToken") at instance 0 (the primary) and
// instance 1 (the secondary) of cluster node 0. eventually waits for a
// condition on a running context.
// A RunningDaemon is used from the test thread; its context belongs to the
// daemon's threads while it runs (read its atomics, not its objects).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_main.h"
#include "platform/db/db_test_support.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/file_test_util.h"
#include "testing/process_settings_test_util.h"

namespace vx::test {

// A loopback address other than the HTTP binding: a peer the daemon does
// not trust.
inline constexpr char kUntrusted[] = "127.0.0.2";

// Waits until `done` holds, at most `timeout`; whether it held.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds timeout) {
  const auto limit = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A loopback port nobody listens on at the moment (the kernel's choice).
inline uint16_t free_daemon_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The records of the daily log files "vxkespsrv-<id>-*.txt" in log_folder,
// oldest file first; lines that do not parse are left out.
inline std::vector<TvxLogRecord> read_daemon_log(const std::string& log_folder, int32_t instance_id) {
  const std::string prefix = "vxkespsrv-" + std::to_string(instance_id) + "-";
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(log_folder, error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<TvxLogRecord> records;
  for (const std::string& file : files) {
    for (std::string line : read_lines(file)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      try {
        records.push_back(TvxConsoleTools::ParseLogLine(line));
      } catch (const std::exception&) {
      }
    }
  }
  return records;
}

// DaemonMain for one context on a thread of its own.
class RunningDaemon {
 public:
  RunningDaemon(std::string log_folder, const TDaemonOptions& options)
      : log_folder_(std::move(log_folder)), context_(std::make_unique<TDaemonContext>(options)) {}
  ~RunningDaemon() { stop(); }
  RunningDaemon(const RunningDaemon&) = delete;
  RunningDaemon& operator=(const RunningDaemon&) = delete;

  // Starts the run and waits until "waiting for some work" is logged; false
  // when the run ended before or the time ran out.
  bool start(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    thread_ = std::thread([this] {
      exit_code_ = DaemonMain(*context_);
      finished_ = true;
    });
    return wait_for("waiting for some work", 1, timeout);
  }
  // Sets StopRequested until DaemonMain has returned (the main loop clears
  // the flag once when it begins), then joins. Safe to call twice.
  void stop() {
    if (!thread_.joinable()) return;
    while (!finished_) {
      context_->StopRequested = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    thread_.join();
  }
  // Waits until DaemonMain returns by itself (for example after
  // /VXSHUTDOWN); false when the time ran out.
  bool wait_until_finished(std::chrono::milliseconds timeout) {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    while (!finished_ && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (finished_ && thread_.joinable()) thread_.join();
    return finished_;
  }
  bool finished() const { return finished_; }
  int exit_code() const { return exit_code_; }

  TDaemonContext& context() { return *context_; }
  int32_t instance_id() const { return context_->Options.InstanceId.value_or(0); }
  uint16_t port() const {
    return static_cast<uint16_t>(std::stoi(vx::utf16_to_utf8(context_->Options.Port.value_or(u"4420"))));
  }
  // "http://127.0.0.1:<port>" (no trailing "/").
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port()); }

  // Every logged record so far (the log thread writes every 100 ms).
  std::vector<TvxLogRecord> log() const { return read_daemon_log(log_folder_, instance_id()); }
  std::vector<std::string> texts() const {
    std::vector<std::string> texts;
    for (const TvxLogRecord& record : log()) texts.push_back(vx::utf16_to_utf8(record.Text));
    return texts;
  }
  int count(const std::string& text) const {
    const std::vector<std::string> all = texts();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
  // The first record with this text; false when there is none.
  bool find(const std::string& text, TvxLogRecord& found) const {
    for (const TvxLogRecord& record : log())
      if (vx::utf16_to_utf8(record.Text) == text) {
        found = record;
        return true;
      }
    return false;
  }
  // Waits until `text` is logged at least `occurrences` times; false when
  // the run ended first (and the text is not there) or the time ran out.
  bool wait_for(const std::string& text, int occurrences, std::chrono::milliseconds timeout) const {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (count(text) >= occurrences) return true;
      if (finished_ || std::chrono::steady_clock::now() >= limit) return count(text) >= occurrences;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  std::string log_folder_;
  std::unique_ptr<TDaemonContext> context_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<int> exit_code_{-1};
};

// An installed layout with its store for whole daemon contexts.
class DaemonContextTest : public InstalledLayoutTest {
 protected:
  // The engine of the store; DaemonContextEngineTest takes its parameter.
  virtual vx::DbEngine store_engine() const { return vx::DbEngine::sqlite; }

  void SetUp() override {
    InstalledLayoutTest::SetUp();
    saver_ = std::make_unique<ProcessSettingsSaver>();
    for (const char* name : {"VX_LOCK_DIR", "XDG_DATA_HOME", "VX_INSTANCETOKEN"})
      if (const char* value = std::getenv(name)) saved_environment_[name] = value;
    setenv("VX_LOCK_DIR", (base_ + "/lock/").c_str(), 1);
    setenv("XDG_DATA_HOME", (base_ + "/data-home/").c_str(), 1);
    unsetenv("VX_INSTANCETOKEN");
    if (store_engine() == vx::DbEngine::postgresql) {
      database_ = std::make_unique<TestDatabase>(vx::DbEngine::postgresql);
      if (!database_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << database_->skip_reason();
      ASSERT_TRUE(database_->failure().empty()) << database_->failure();
      install(database_->connection_string());
    } else {
      install();
    }
    // The server listens on loopback only.
    set_store_value(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
  }
  void TearDown() override {
    for (const char* name : {"VX_LOCK_DIR", "XDG_DATA_HOME", "VX_INSTANCETOKEN"}) {
      if (auto saved = saved_environment_.find(name); saved != saved_environment_.end())
        setenv(name, saved->second.c_str(), 1);
      else
        unsetenv(name);
    }
    saver_.reset();
    database_.reset();
    InstalledLayoutTest::TearDown();
  }

  // Instance id, a token of 32 characters made from it, a free loopback
  // port, service mode.
  TDaemonOptions daemon_options(int32_t instance_id) const {
    TDaemonOptions options;
    options.InstanceId = instance_id;
    std::string token = "T0KEN" + std::to_string(instance_id) + "SECRETSECRETSECRETSECRETSECRET";
    token.resize(32, 'X');
    options.InstanceToken = token;
    options.SvcMode = true;
    options.Port = vx::utf8_to_utf16(std::to_string(free_daemon_port()));
    return options;
  }

  // A daemon of these options, not started yet.
  std::unique_ptr<RunningDaemon> make_daemon(const TDaemonOptions& options) const {
    return std::make_unique<RunningDaemon>(root_ + "log", options);
  }
  // A started daemon; fails the test when it did not come up.
  std::unique_ptr<RunningDaemon> start_daemon(const TDaemonOptions& options) const {
    std::unique_ptr<RunningDaemon> daemon = make_daemon(options);
    EXPECT_TRUE(daemon->start()) << "instance " << options.InstanceId.value_or(0) << " did not come up";
    return daemon;
  }

  // One value of the store, written at once (the daemons' caches see it
  // after a refresh).
  void set_store_value(const std::u16string& node, const std::u16string& name, const Variant& value) const {
    TvxConfigManager store(true, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(node, name, value)) << vx::utf16_to_utf8(node + u" " + name);
  }
  void set_basics_value(const std::u16string& name, const Variant& value) const {
    set_store_value(u"/velmo/Software/velmo kesp daemon/Basics", name, value);
  }

  // The service registry of a primary (instance 0) and a secondary
  // (instance 1) on cluster node 0, entered by hand: the secondary's own
  // URL (cluster node 1) stays the default and so differs from PrimaryUrl.
  void write_cluster_urls(const TDaemonOptions& primary, const TDaemonOptions& secondary) const {
    const std::u16string entry = u"/velmo/Software/velmo mosrel daemon/Services/KESP";
    set_store_value(u"/velmo/Software/Basics/Common", u"ManualServiceUrlConfig", Variant(true));
    set_store_value(entry, u"ServicePath", Variant(vx::utf8_to_utf16(root_ + "sys/vxkespsrv")));
    set_store_value(entry, u"Active", Variant(true));
    const TDaemonOptions* instances[] = {&primary, &secondary};
    for (int32_t i = 0; i < 2; ++i) {
      const std::u16string node = entry + u"/Cluster/Node 0/Instance " + (i == 0 ? u"0" : u"1");
      set_store_value(node, u"InstanceUrl", Variant(u"http://127.0.0.1:" + instances[i]->Port.value_or(u"4420")));
      set_store_value(node, u"InstanceToken",
                      Variant(vx::utf8_to_utf16(instances[i]->InstanceToken.value_or(std::string()))));
    }
  }

  // The public folder of the installation (R + "sys/pub/"), created.
  std::string pub_folder() const {
    std::filesystem::create_directories(root_ + "sys/pub");
    return root_ + "sys/pub/";
  }

 private:
  ScopedTestKeyRing key_ring_;
  std::unique_ptr<ProcessSettingsSaver> saver_;
  std::unique_ptr<TestDatabase> database_;
  std::map<std::string, std::string> saved_environment_;
};

// The same on SQLite and on the PostgreSQL test cluster:
// INSTANTIATE_TEST_SUITE_P(Engines, MyTest, ::testing::Values(vx::DbEngine::sqlite,
// vx::DbEngine::postgresql), vx::test::engine_name);
class DaemonContextEngineTest : public DaemonContextTest, public ::testing::WithParamInterface<vx::DbEngine> {
 protected:
  vx::DbEngine store_engine() const override { return GetParam(); }
};

}  // namespace vx::test
