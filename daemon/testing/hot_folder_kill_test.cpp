// A primary killed in the middle of a hot-folder import: stopped at a pause
// point (after its queue record was committed and before the claimed file
// was deleted, or inside the insert before its commit), killed and
// started again on the same root. The file is imported exactly once: the
// restart settles the claimed file by the id in its name, deleting it when
// its record exists and otherwise giving it back to the next scan.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/testing/daemon_process_test_util.h"
#include "queue/vx_queue_manager.h"
#include "runtime/key_ring.h"
#include "testing/registry_test_util.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test process reads and writes the store and the queue of a root as
// the program there does: its root, registry folder and key ring.
class AsDaemonRoot {
 public:
  explicit AsDaemonRoot(const DaemonRoot& root)
      : registry_(root.registry_folder()),
        velmosys_("VELMOSYS", root.root()),
        key_ring_("VX_KEYRING", root.root() + "cfg/vxkeyring.json") {
    reload_key_ring();
  }
  ~AsDaemonRoot() { reload_key_ring(); }
  AsDaemonRoot(const AsDaemonRoot&) = delete;
  AsDaemonRoot& operator=(const AsDaemonRoot&) = delete;

 private:
  // Sets an environment variable for the life of the object.
  class Env {
   public:
    Env(const char* name, const std::string& value) : name_(name) {
      if (const char* old = std::getenv(name)) old_ = old;
      setenv(name, value.c_str(), 1);
    }
    ~Env() {
      if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
      else
        unsetenv(name_.c_str());
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

   private:
    std::string name_;
    std::optional<std::string> old_;
  };
  ScopedRegistryFolder registry_;
  Env velmosys_;
  Env key_ring_;
};

struct KillCase {
  const char* pause_point;
  bool committed;  // the record exists when the process stops
};

class HotFolderKillTest : public ::testing::TestWithParam<std::tuple<DbEngine, KillCase>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) == DbEngine::postgresql) {
      std::string skip;
      if (!root_.install_postgresql(skip)) GTEST_SKIP() << skip;
    } else {
      root_.install_sqlite();
    }
    hot_ = root_.temp_folder() + "hot/";
    fs::create_directories(hot_);
    AsDaemonRoot as_root(root_);
    TvxConfigManager store(true, u"", u"vx_configuration");
    auto set = [&](const std::u16string& node, const std::u16string& name, const Variant& value) {
      ASSERT_TRUE(store.SetConfigValue(node, name, value)) << utf16_to_utf8(node + u" " + name);
    };
    set(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
    set(u"/velmo/Software/velmo kesp daemon/Basics", u"HotFolderInterval", Variant(1));
    const std::u16string folder = u"/velmo/Software/velmo kesp daemon/Hot folders/In";
    set(folder, u"Path", Variant(utf8_to_utf16(hot_ + "*.xml")));
    // Dreva documents are not this daemon's to export: the rows stay.
    set(folder, u"QueueTask", Variant(u"Dreva"));
  }

  // The queue holds the document id (as the queue manager answers it).
  bool queued(const std::string& id) {
    AsDaemonRoot as_root(root_);
    TvxQueueManager queue;
    return queue.QueueRecordExists(id);
  }

  std::vector<std::string> hot_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hot_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  DaemonRoot root_;
  std::string hot_;
};

// The process state letter of /proc/<pid>/stat ('T' when stopped).
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST_P(HotFolderKillTest, AKilledImportIsSettledAtTheRestartAndImportedOnce) {
  const KillCase& c = std::get<1>(GetParam());
  write_file(hot_ + "a.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"DOCA\">\n  <Options></Options>\n"
             "  <Content>\n    <Index><Field Name=\"DocNo\">A-1</Field></Index>\n    <Blobs></Blobs>\n"
             "  </Content>\n</vxDocument>\n");
  const std::string marker = root_.root() + "paused-at";
  {
    DaemonProcess process(root_, {"--port=" + std::to_string(free_tcp_port())}, 0,
                          {std::string("VX_TEST_PAUSE_AT=") + c.pause_point});
    ASSERT_TRUE(process.started());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(marker) && process.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(marker)) << process.report();
    // The marker is written just before the stop: read once stopped.
    for (int i = 0; i < 500 && process_state(process.pid()) != 'T'; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(process_state(process.pid()), 'T');
    EXPECT_EQ(read_file(marker), c.pause_point);
    ASSERT_TRUE(process.send_signal(SIGKILL));
    uint32_t code = 0;
    ASSERT_TRUE(process.wait_exit(30s, code));
    EXPECT_EQ(code, 128u + SIGKILL);
  }
  fs::remove(marker);
  EXPECT_EQ(hot_files(), std::vector<std::string>{"~vximport-DOCA-a.xml"});
  EXPECT_EQ(queued("DOCA"), c.committed);

  DaemonProcess restarted(root_, {"--port=" + std::to_string(free_tcp_port())});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  // Imported by the first scan when it was not committed.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!hot_files().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(hot_files().empty()) << restarted.report();
  // A few more scans import nothing again.
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(queued("DOCA")) << restarted.report();
  for (const std::string& text : root_.log_texts(0)) EXPECT_EQ(text.find("duplicate document id"), std::string::npos);
  expect_clean_stop(restarted);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, HotFolderKillTest,
    ::testing::Combine(::testing::Values(DbEngine::sqlite, DbEngine::postgresql),
                       ::testing::Values(KillCase{"hotfolder.after_insert", true},
                                         KillCase{"queue.before_commit", false})),
    [](const ::testing::TestParamInfo<std::tuple<DbEngine, KillCase>>& info) {
      std::string name = std::get<0>(info.param) == DbEngine::sqlite ? "SQLite_" : "PostgreSQL_";
      for (const char* c = std::get<1>(info.param).pause_point; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

}  // namespace
}  // namespace vx::test
