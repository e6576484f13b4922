// A cluster of three processes on one store and one queue: a primary in
// distributor mode hands the seeded documents out to two secondaries, which
// export them through the fake plug-in (one call log per process). Every
// document is exported exactly once, by a secondary, also when a secondary
// is killed inside an export or started before its primary.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/testing/daemon_process_test_util.h"
#include "daemon/testing/root_access_test_util.h"
#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "platform/process/child_process.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kInstances = 3;
constexpr char16_t kBasics[] = u"/velmo/Software/velmo kesp daemon/Basics";

std::string doc_no(int i) { return "C-" + std::to_string(i); }

// The first number after `name` in the text; -1 when there is none.
long number_after(const std::string& text, const std::string& name) {
  size_t at = text.find(name);
  if (at == std::string::npos) return -1;
  at = text.find_first_of("0123456789", at + name.size());
  return at == std::string::npos ? -1 : std::stol(text.substr(at));
}

int count_lines(const std::vector<std::string>& texts, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
}

using StoreSetter = std::function<void(const std::u16string& node, const std::u16string& name, const Variant& value)>;

// Three roots on one database (a shared SQLite file, or one database of the
// PostgreSQL test cluster): instance 0 is the primary, 1 and 2 its
// secondaries, each reading the primary's loopback URL from the store.
class ClusterProcessTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    roots_.resize(kInstances);
    for (auto& root : roots_) root = std::make_unique<DaemonRoot>();
    if (GetParam() == DbEngine::postgresql) {
      std::string skip;
      if (!roots_[0]->install_postgresql(skip)) GTEST_SKIP() << skip;
    } else {
      roots_[0]->install_sqlite();
    }
    for (int i = 1; i < kInstances; ++i) roots_[i]->install(roots_[0]->store_connection_string(), false);
    for (int i = 0; i < kInstances; ++i) ports_.push_back(free_tcp_port());
    processes_.resize(kInstances);
  }

  // Seeds the store (the service entry with the instances' URLs, the
  // primary in distributor mode, the fake plug-in "Exp" with `engine_config`
  // after its log key, and the test's own values) and `documents` IDLE
  // export documents with a field DocNo.
  void seed(int documents, const std::u16string& engine_config, const std::function<void(const StoreSetter&)>& more) {
    const std::string bytes = read_file(VX_FAKE_ENGINE_PATH);
    ASSERT_FALSE(bytes.empty());
    AsDaemonRoot as_root(*roots_[0]);
    TvxConfigManager store(true, u"", u"vx_configuration");
    const StoreSetter set = [&](const std::u16string& node, const std::u16string& name, const Variant& value) {
      ASSERT_TRUE(store.SetConfigValue(node, name, value)) << utf16_to_utf8(node + u" " + name);
    };
    set(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
    set(u"/velmo/Software/Basics/Common", u"ManualServiceUrlConfig", Variant(true));
    const std::u16string entry = u"/velmo/Software/velmo mosrel daemon/Services/KESP";
    set(entry, u"ServicePath", Variant(utf8_to_utf16(VX_KESPSRV_PROGRAM)));
    set(entry, u"Active", Variant(true));
    for (int i = 0; i < kInstances; ++i)
      set(entry + u"/Cluster/Node 0/Instance " + utf8_to_utf16(std::to_string(i)), u"InstanceUrl",
          Variant(utf8_to_utf16("http://127.0.0.1:" + std::to_string(ports_[i]))));
    set(kBasics, u"DistributorMode", Variant(true));
    set(kBasics, u"ProcessInterval", Variant(1));
    more(set);
    std::u16string config = u"log=" + utf8_to_utf16(roots_[0]->temp_folder() + "engine-%p.log");
    if (!engine_config.empty()) config += u";" + engine_config;
    store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/", bytes,
                         config);

    TvxQueueManager queue;
    for (int i = 0; i < documents; ++i) {
      TDocumentQueueRecord record;
      InitQueueRecord(record);
      record.State = vxQS_Idle;
      record.Task = vxQT_Export;
      record.ExportService = u"Exp";
      AddQueueRecordMetaField(record, u"DocNo", utf8_to_utf16(doc_no(i)), 100, true);
      ASSERT_TRUE(queue.CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"test")) << utf16_to_utf8(queue.Message);
    }
  }

  // The documents left in the queue.
  int queued_count() {
    AsDaemonRoot as_root(*roots_[0]);
    TvxQueueManager queue;
    return queue.GetQueueRecordCount(TvxQueueFilter{});
  }
  bool wait_until_empty(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (queued_count() != 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(200ms);
    }
    return true;
  }

  // The fake plug-in's call log of one process ("" before its first call).
  std::string engine_log(pid_t pid) const {
    std::error_code error;
    const std::string file = roots_[0]->temp_folder() + "engine-" + std::to_string(pid) + ".log";
    return fs::exists(file, error) ? read_file(file) : std::string();
  }
  std::vector<std::string> engine_logs() const {
    std::vector<std::string> logs;
    for (const auto& file : fs::directory_iterator(roots_[0]->temp_folder()))
      if (file.path().filename().string().rfind("engine-", 0) == 0) logs.push_back(read_file(file.path()));
    return logs;
  }
  void expect_exported_once(int documents) const {
    const std::vector<std::string> logs = engine_logs();
    for (int i = 0; i < documents; ++i) {
      int begun = 0, done = 0;
      count_engine_exports(logs, doc_no(i), begun, done);
      EXPECT_EQ(done, 1) << doc_no(i);
    }
  }

  DaemonProcess& start(int i, const std::string& cycle_msecs = "100") {
    processes_[i] = std::make_unique<DaemonProcess>(
        *roots_[i],
        std::vector<std::string>{"--instanceid=" + std::to_string(i), "--port=" + std::to_string(ports_[i])}, i,
        std::vector<std::string>{"VX_INSTANCETOKEN=" + std::string(32, char('A' + i)),
                                 "VX_TEST_CYCLE_MS=" + cycle_msecs});
    return *processes_[i];
  }
  void stop_all() {
    for (int i = kInstances - 1; i >= 0; --i)
      if (processes_[i]) expect_clean_stop(*processes_[i]);
  }

  std::string status_xml() {
    std::string status;
    uint32_t code = 1;
    EXPECT_TRUE(run_and_capture({"curl", "-s", "--max-time", "20", "--noproxy", "*",
                                 "http://127.0.0.1:" + std::to_string(ports_[0]) + "/VXGETSTATUSXML"},
                                30s, status, code));
    EXPECT_EQ(code, 0u);
    return status;
  }

  std::vector<std::unique_ptr<DaemonRoot>> roots_;
  std::vector<uint16_t> ports_;
  std::vector<std::unique_ptr<DaemonProcess>> processes_;
};

TEST_P(ClusterProcessTest, APrimaryInDistributorModeHandsEveryDocumentOutOnce) {
  constexpr int kDocuments = 200;
  seed(kDocuments, u"", [](const StoreSetter&) {});
  ASSERT_TRUE(start(0).wait_for_line("waiting for some work")) << processes_[0]->report();
  for (int i = 1; i < kInstances; ++i) start(i);
  for (int i = 1; i < kInstances; ++i)
    ASSERT_TRUE(processes_[i]->wait_for_line("registration successful")) << processes_[i]->report();

  ASSERT_TRUE(wait_until_empty(90s)) << processes_[0]->report();
  const std::string status = status_xml();
  EXPECT_EQ(number_after(status, "RegisteredInstances"), 3) << status;
  EXPECT_EQ(number_after(status, "ProcessQueueSize"), 0) << status;
  // Read once every process has ended and written its last lines.
  stop_all();
  expect_exported_once(kDocuments);
  const std::vector<std::string> primary = roots_[0]->log_texts(0);
  EXPECT_EQ(count_lines(primary, "job successfully processed ("), 0);
  EXPECT_EQ(count_lines(primary, "resetting internal process queue record"), 0);
  int processed = 0;
  for (int i = 1; i < kInstances; ++i) {
    const int own = count_lines(roots_[i]->log_texts(i), "job successfully processed (");
    EXPECT_GT(own, 0) << "instance " << i;
    processed += own;
  }
  EXPECT_EQ(processed, kDocuments);
}

// A secondary killed inside the export of the one document of its job: the
// primary's maintenance (every 3600 cycles of 3 ms) frees the slot after
// MaxProcessingTime, the row becomes IDLE again, and the other secondary
// exports the document.
TEST_P(ClusterProcessTest, ADocumentOfAKilledSecondaryIsExportedByTheOther) {
  seed(1, u"sleep=600:4000", [](const StoreSetter& set) {
    set(kBasics, u"MaxProcessingTime", Variant(3));
    set(kBasics, u"ResetExportStateTime", Variant(0));
    // Due every 100 cycles of 3 ms, so that the 3600 cycles between two
    // maintenances take little more than 11 s; the trigger of a finished job
    // still makes a cycle due at once.
    set(kBasics, u"ProcessInterval", Variant(100));
  });
  ASSERT_TRUE(start(0, "3").wait_for_line("waiting for some work")) << processes_[0]->report();
  for (int i = 1; i < kInstances; ++i) start(i);

  // The secondary whose engine began the export (watched from the start: the
  // first one registered takes the job at once), killed once its log also
  // shows the record's id: the log is written behind the pipeline, and the
  // engine sleeps 4 s inside the export, so the line arrives before the kill.
  const auto record_id = [&](int instance) {
    for (const std::string& text : roots_[instance]->log_texts(instance))
      if (text.rfind("processing queue record with id ", 0) == 0) return text.substr(32, 32);
    return std::string();
  };
  int victim = 0;
  std::string id;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (victim == 0 && std::chrono::steady_clock::now() < deadline) {
    for (int i = 1; i < kInstances && victim == 0; ++i) {
      int begun = 0, done = 0;
      count_engine_exports({engine_log(processes_[i]->pid())}, doc_no(0), begun, done);
      if (begun > 0 && (id = record_id(i)).size() == 32u) victim = i;
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(victim, 0) << processes_[0]->report();
  const pid_t victim_pid = processes_[victim]->pid();
  ASSERT_TRUE(processes_[victim]->send_signal(SIGKILL));
  uint32_t code = 0;
  ASSERT_TRUE(processes_[victim]->wait_exit(30s, code));
  EXPECT_EQ(code, 128u + SIGKILL);
  processes_[victim].reset();
  EXPECT_TRUE(processes_[0]->wait_for_line(
      "resetting internal process queue record with id " + id + " - max. process time of 3sec exceeded!", 80s))
      << processes_[0]->report();
  ASSERT_TRUE(wait_until_empty(60s)) << processes_[0]->report();
  const int other = kInstances - victim;
  int begun = 0, done = 0;
  count_engine_exports({engine_log(processes_[other]->pid())}, doc_no(0), begun, done);
  EXPECT_EQ(done, 1) << processes_[other]->report();
  count_engine_exports({engine_log(victim_pid)}, doc_no(0), begun, done);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(done, 0);
  stop_all();
}

// A secondary that cannot reach its primary keeps trying: "registration
// failed" until the primary is up, then "registration successful", and it
// takes the work.
TEST_P(ClusterProcessTest, ASecondaryStartedBeforeItsPrimaryRegistersOnceItIsUp) {
  seed(3, u"", [](const StoreSetter&) {});
  ASSERT_TRUE(start(1).wait_for_line("registration failed")) << processes_[1]->report();
  EXPECT_FALSE(processes_[1]->wait_for_line("registration successful", 500ms));
  ASSERT_TRUE(start(0).wait_for_line("waiting for some work")) << processes_[0]->report();
  ASSERT_TRUE(processes_[1]->wait_for_line("registration successful")) << processes_[1]->report();
  ASSERT_TRUE(wait_until_empty(60s)) << processes_[0]->report();
  stop_all();
  expect_exported_once(3);
  EXPECT_EQ(count_lines(roots_[1]->log_texts(1), "job successfully processed ("), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClusterProcessTest, ::testing::Values(DbEngine::sqlite, DbEngine::postgresql),
                         [](const ::testing::TestParamInfo<DbEngine>& info) {
                           return std::string(info.param == DbEngine::sqlite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace vx::test
