// A primary killed (SIGKILL) at a pause point or inside the export engine
// and started again on the same root: a hot-folder file is imported once,
// and a document is exported at least once and never lost (twice only when
// the kill falls between the engine's return and the marker's commit). The
// restart settles a claimed file by the id in its name (deleted when its
// record exists, else given back to the next scan), and its queue
// maintenance repairs the rows.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/testing/daemon_process_test_util.h"
#include "daemon/testing/root_access_test_util.h"
#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "platform/process/child_process.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Worker cycles of 100 ms: scans, fills and the hourly maintenance come ten
// times as often.
const std::string kShortCycles = "VX_TEST_CYCLE_MS=100";

struct KillCase {
  const char* pause_point;
  bool committed;  // the record exists when the process stops
};

// A root with the hot folder "In", scanned every cycle.
template <typename Param>
class HotFolderFixture : public ::testing::TestWithParam<Param> {
 protected:
  virtual DbEngine engine() const = 0;

  void SetUp() override {
    if (engine() == DbEngine::postgresql) {
      std::string skip;
      if (!root_.install_postgresql(skip)) GTEST_SKIP() << skip;
    } else {
      root_.install_sqlite();
    }
    hot_ = root_.temp_folder() + "hot/";
    fs::create_directories(hot_);
    seed_hot_folder(root_, hot_, [this](TvxConfigManager& store) { more_settings(store); });
  }

  static constexpr char16_t kBasics[] = u"/velmo/Software/velmo kesp daemon/Basics";
  static constexpr char16_t kFolder[] = u"/velmo/Software/velmo kesp daemon/Hot folders/In";
  static void set(TvxConfigManager& store, const std::u16string& node, const std::u16string& name,
                  const Variant& value) {
    set_store_value(store, node, name, value);
  }
  // Export through the fake plug-in "Exp" (its call log one file per
  // process, with a pause of 3 s in code 600 when asked), the folder's
  // documents exported there, the queue filled every cycle and exported
  // rows deleted by the next maintenance.
  void seed_export(TvxConfigManager& store, bool slow_export) {
    const std::string bytes = read_file(VX_FAKE_ENGINE_PATH);
    ASSERT_FALSE(bytes.empty());
    set(store, kBasics, u"ProcessInterval", Variant(1));
    set(store, kBasics, u"ResetExportStateTime", Variant(0));
    set(store, kFolder, u"ExportService", Variant(u"Exp"));
    set(store, kFolder, u"OverwriteXMLConfig", Variant(true));
    std::u16string config = u"log=" + utf8_to_utf16(root_.temp_folder() + "engine-%p.log");
    if (slow_export) config += u";sleep=600:3000";
    store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/", bytes,
                         config);
  }
  // The engine's call logs of every process, one text per process.
  std::vector<std::string> engine_logs() const {
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(root_.temp_folder())) {
      const std::string name = entry.path().filename();
      if (name.rfind("engine-", 0) == 0) logs.push_back(read_file(entry.path()));
    }
    return logs;
  }
  void count_exports(const std::string& value, int& begun, int& done) const {
    count_engine_exports(engine_logs(), value, begun, done);
  }

  // The fixture's own values; by default the folder's documents are Dreva
  // documents, which are not this daemon's to export, so their rows stay.
  virtual void more_settings(TvxConfigManager& store) { set(store, kFolder, u"QueueTask", Variant(u"Dreva")); }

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

class HotFolderKillTest : public HotFolderFixture<std::tuple<DbEngine, KillCase>> {
 protected:
  DbEngine engine() const override { return std::get<0>(GetParam()); }
};

class HotFolderWriterTest : public HotFolderFixture<DbEngine> {
 protected:
  DbEngine engine() const override { return GetParam(); }
};

// Kills the process as a crash would and reaps it.
void kill_and_reap(DaemonProcess& process) {
  ASSERT_TRUE(process.send_signal(SIGKILL));
  uint32_t code = 0;
  ASSERT_TRUE(process.wait_exit(30s, code));
  EXPECT_EQ(code, 128u + SIGKILL);
}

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
                          {std::string("VX_TEST_PAUSE_AT=") + c.pause_point, kShortCycles});
    ASSERT_TRUE(process.started());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(marker) && process.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(marker)) << process.report();
    // The marker is written just before the stop: read once stopped.
    for (int i = 0; i < 500 && process_state(process.pid()) != 'T'; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(process_state(process.pid()), 'T');
    EXPECT_EQ(read_file(marker), c.pause_point);
    kill_and_reap(process);
  }
  fs::remove(marker);
  EXPECT_EQ(hot_files(), std::vector<std::string>{"~vximport-DOCA-a.xml"});
  EXPECT_EQ(queued("DOCA"), c.committed);

  DaemonProcess restarted(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, {kShortCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  // Imported by the first scan when it was not committed.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!hot_files().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(hot_files().empty()) << restarted.report();
  // A few more scans import nothing again.
  std::this_thread::sleep_for(600ms);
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


// Exports of one document through the fake plug-in "Exp", whose call log is
// one file per process: a primary killed after the export (the row
// POSTSCRIPT), inside the deletion (the row gone, its blob files not yet),
// between the engine's return and the marker's commit, or inside the
// export engine's code 600, and started again. The document is never lost
// and the queue empties; it is exported once, except when the process ended
// after the engine's export and before the marker's commit: then twice,
// the documented at-least-once export.
struct PipelineKillCase {
  const char* pause_point;  // empty: killed inside code 600
  int calls;                // export calls (code 600) of both processes
  int exports;              // export calls that went through (code 170 after 600)
};

class PipelineKillTest : public HotFolderFixture<std::tuple<DbEngine, PipelineKillCase>> {
 protected:
  DbEngine engine() const override { return std::get<0>(GetParam()); }
  void more_settings(TvxConfigManager& store) override {
    seed_export(store, *std::get<1>(GetParam()).pause_point == '\0');
  }
};

TEST_P(PipelineKillTest, AKilledExportIsDoneOnceAfterTheRestart) {
  const PipelineKillCase& c = std::get<1>(GetParam());
  const bool in_engine = *c.pause_point == '\0';
  write_file(hot_ + "p.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"DOCP\">\n  <Options></Options>\n"
             "  <Content>\n    <Index><Field Name=\"DocNo\">P-1</Field></Index>\n    <Blobs></Blobs>\n"
             "  </Content>\n</vxDocument>\n");
  const std::string marker = root_.root() + "paused-at";
  {
    std::vector<std::string> environment{kShortCycles};
    if (!in_engine) environment.push_back(std::string("VX_TEST_PAUSE_AT=") + c.pause_point);
    DaemonProcess process(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, environment);
    ASSERT_TRUE(process.started());
    int begun = 0, done = 0;
    const auto reached = [&] {
      if (!in_engine) return process_state(process.pid()) == 'T' && fs::exists(marker);
      count_exports("P-1", begun, done);
      return begun > 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!reached() && process.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(reached()) << process.report();
    if (!in_engine) {
      EXPECT_EQ(read_file(marker), c.pause_point);
    }
    kill_and_reap(process);
  }
  fs::remove(marker);

  DaemonProcess restarted(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, {kShortCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (queued("DOCP") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(queued("DOCP")) << restarted.report();
  // A few more cycles export nothing again.
  std::this_thread::sleep_for(600ms);
  int begun = 0, done = 0;
  count_exports("P-1", begun, done);
  EXPECT_EQ(begun, c.calls) << restarted.report();
  EXPECT_EQ(done, c.exports) << restarted.report();
  EXPECT_TRUE(fs::is_empty(hot_));
  expect_clean_stop(restarted);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, PipelineKillTest,
    ::testing::Combine(::testing::Values(DbEngine::sqlite, DbEngine::postgresql),
                       ::testing::Values(PipelineKillCase{"pipeline.after_export", 1, 1},
                                         PipelineKillCase{"pipeline.in_delete", 1, 1},
                                         PipelineKillCase{"pipeline.before_mark", 2, 2}, PipelineKillCase{"", 2, 1})),
    [](const ::testing::TestParamInfo<std::tuple<DbEngine, PipelineKillCase>>& info) {
      std::string name = std::get<0>(info.param) == DbEngine::sqlite ? "SQLite_" : "PostgreSQL_";
      const char* point = std::get<1>(info.param).pause_point;
      if (*point == '\0') return name + "engine_600";
      for (const char* c = point; *c != '\0'; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });


// An export that does not end (the fake plug-in sleeps 10 minutes in code
// 600) when the daemon is asked to stop, with a stop deadline of 3 s: the
// process ends by the deadline with exit code 0, its log written out, the
// processing thread named with its step and the deadline's end last; the
// document stays PROCESSING as after a kill, and the next start (with
// ResetExportStateTime 0) exports it (the fault: the stop waited for the
// export, past the unit's 300 s).
class StopDeadlineTest : public HotFolderFixture<DbEngine> {
 protected:
  DbEngine engine() const override { return GetParam(); }
  void more_settings(TvxConfigManager& store) override {
    seed_export(store, false);
    set(store, kBasics, u"StopDeadline", Variant(3));
    store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/",
                         read_file(VX_FAKE_ENGINE_PATH),
                         u"log=" + utf8_to_utf16(root_.temp_folder() + "engine-%p.log") + u";sleep=600:600000");
  }
};

TEST_P(StopDeadlineTest, AStepThatDoesNotEndIsCutAtTheDeadlineWithItsThreadAndStepLogged) {
  write_file(hot_ + "d.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"DOCD\">\n  <Options></Options>\n"
             "  <Content>\n    <Index><Field Name=\"DocNo\">D-1</Field></Index>\n    <Blobs></Blobs>\n"
             "  </Content>\n</vxDocument>\n");
  {
    DaemonProcess process(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, {kShortCycles});
    ASSERT_TRUE(process.started());
    int begun = 0, done = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (begun == 0 && process.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      count_exports("D-1", begun, done);
    }
    ASSERT_EQ(begun, 1) << process.report();
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(process.send_signal(SIGTERM));
    uint32_t code = 99;
    ASSERT_TRUE(process.wait_exit(60s, code)) << process.report();
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(code, 0u) << process.report();
    EXPECT_GE(took, 3s - 100ms);
    std::printf("the stop ended by its deadline after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    const std::vector<std::string> log = root_.log_texts(0);
    ASSERT_GE(log.size(), 3u) << process.report();
    EXPECT_EQ(log.back(), "stop deadline of 3 s passed - process ended without waiting for its threads")
        << process.report();
    // The lines before the stop came first, and the processing thread is
    // named with its document and step.
    const auto waiting = std::find(log.begin(), log.end(), "waiting for threads");
    const auto named = std::find(log.begin(), log.end(),
                                 "stop deadline passed - thread TProcessThread still busy (document DOCD: export)");
    EXPECT_NE(waiting, log.end()) << process.report();
    EXPECT_NE(named, log.end()) << process.report();
    EXPECT_LT(waiting - log.begin(), named - log.begin()) << process.report();
    EXPECT_EQ(std::find(log.begin(), log.end(), "done"), log.end()) << process.report();
  }
  // The next start, without the pause, exports the document left
  // PROCESSING.
  {
    AsDaemonRoot as_root(root_);
    TvxConfigManager store(true, u"", u"vx_configuration");
    store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/",
                         read_file(VX_FAKE_ENGINE_PATH),
                         u"log=" + utf8_to_utf16(root_.temp_folder() + "engine-%p.log"));
  }
  DaemonProcess restarted(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, {kShortCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (queued("DOCD") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(queued("DOCD")) << restarted.report();
  int begun = 0, done = 0;
  count_exports("D-1", begun, done);
  EXPECT_EQ(begun, 2) << restarted.report();
  EXPECT_EQ(done, 1) << restarted.report();
  expect_clean_stop(restarted);
}

INSTANTIATE_TEST_SUITE_P(Engines, StopDeadlineTest, ::testing::Values(DbEngine::sqlite), vx::test::engine_name);

// A program writes a hot-folder file slowly and holds it open over several
// scans: the running primary never takes it while it is held and imports
// it once, complete, after the writer closed it.
TEST_P(HotFolderWriterTest, AFileWrittenSlowlyIsImportedOnceCompleteAfterItsWriterClosedIt) {
  DaemonProcess process(root_, {"--port=" + std::to_string(free_tcp_port())}, 0, {kShortCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"DOCW\">\n  <Options></Options>\n"
                           "  <Content>\n    <Index><Field Name=\"DocNo\">W-1</Field>";
  const std::string tail_text = "</Index>\n    <Blobs></Blobs>\n  </Content>\n</vxDocument>\n";
  // The head is a readable document XML already; the rest follows in
  // pieces, a second apart, over about four scans.
  write_file(root_.temp_folder() + "head.xml", head);
  ChildProcess writer;
  SpawnOptions options;
  ASSERT_TRUE(start_process({"sh", "-c",
                             "exec 3>\"$1\"; cat \"$2\" >&3; for i in 1 2 3 4; do sleep 1; "
                             "printf '<Field Name=\"P%s\">x</Field>' $i >&3; done; printf '%s' \"$3\" >&3",
                             "writer", hot_ + "w.xml", root_.temp_folder() + "head.xml", tail_text},
                            options, writer));
  uint32_t code = 1;
  ASSERT_TRUE(writer.wait(30s, code));
  EXPECT_EQ(code, 0u);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!hot_files().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(hot_files().empty()) << process.report();
  ASSERT_TRUE(queued("DOCW")) << process.report();
  int in_use = 0;
  for (const std::string& text : root_.log_texts(0)) {
    in_use += text == "file is in use by another application - upload cancelled" ? 1 : 0;
    EXPECT_EQ(text.find("duplicate document id"), std::string::npos) << text;
    EXPECT_EQ(text.find("loading document xml exception"), std::string::npos) << text;
  }
  EXPECT_GE(in_use, 2) << process.report();
  // The complete file went in: its last field too.
  AsDaemonRoot as_root(root_);
  TvxQueueManager queue;
  TDocumentQueueRecord record;
  ASSERT_TRUE(queue.GetQueueRecord(record, TIdType("DOCW"), -1, false)) << utf16_to_utf8(queue.Message);
  std::vector<std::u16string> names;
  for (const TvxMetaField& field : record.MetaData) names.push_back(field.IntField);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"DocNo", u"P1", u"P2", u"P3", u"P4"}));
  expect_clean_stop(process);
}

// An upload whose insert is stopped before its commit: the client got no
// answer, the primary is killed, and the client sends the document again
// to the restarted primary. It is queued once and exported once.
class UploadKillTest : public HotFolderFixture<DbEngine> {
 protected:
  DbEngine engine() const override { return GetParam(); }
  void more_settings(TvxConfigManager& store) override { seed_export(store, false); }

  // The document XML file of an export to "Exp" with the field DocNo and
  // `blobs`, written to `file` (default the root's temp folder +
  // "upload.xml").
  std::string document_file(const std::string& id, const std::u16string& doc_no, const std::vector<TvxBlob>& blobs = {},
                            std::string file = {}) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = id;
    record.State = vxQS_Idle;
    record.Task = vxQT_Export;
    record.ExportService = u"Exp";
    AddQueueRecordMetaField(record, u"DocNo", doc_no, 100, true);
    record.Blobs = blobs;
    TvxQueueTools tools;
    std::string xml;
    EXPECT_TRUE(tools.CreateDocumentXML(record, xml, true)) << utf16_to_utf8(tools.Message);
    if (file.empty()) file = root_.temp_folder() + "upload.xml";
    write_file(file, xml);
    return file;
  }
  // curl's PUT of the file to `command` (with its parameters), its status
  // line and headers in `answer_file`.
  bool start_upload(uint16_t port, const std::string& file, const std::string& answer_file, ChildProcess& curl,
                    const std::string& command = "/VXDOCUPLOAD") {
    SpawnOptions options;
    options.std_handles = StdHandles::file;
    options.output_file = answer_file;
    return start_process({"curl", "-s", "-i", "--max-time", "60", "--noproxy", "*", "-X", "PUT", "-H",
                          "Content-Type: text/plain", "--data-binary", "@" + file,
                          "http://127.0.0.1:" + std::to_string(port) + command},
                         options, curl);
  }
  // The same, awaited; the answer.
  std::string upload(uint16_t port, const std::string& file, const std::string& command, const std::string& name) {
    ChildProcess curl;
    const std::string answer = root_.temp_folder() + "answer-" + name + ".txt";
    EXPECT_TRUE(start_upload(port, file, answer, curl, command));
    uint32_t code = 1;
    EXPECT_TRUE(curl.wait(60s, code));
    return fs::exists(answer) ? read_file(answer) : std::string();
  }
};

TEST_P(UploadKillTest, AnUploadKilledBeforeItsCommitIsSentAgainAndExportedOnce) {
  const std::string id = "33333333333333333333333333333333";
  const std::string file = document_file(id, u"U-1");
  const std::string marker = root_.root() + "paused-at";
  {
    const uint16_t port = free_tcp_port();
    DaemonProcess process(root_, {"--port=" + std::to_string(port)}, 0,
                          {"VX_TEST_PAUSE_AT=queue.before_commit", kShortCycles});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    ChildProcess curl;
    const std::string answer = root_.temp_folder() + "answer-1.txt";
    ASSERT_TRUE(start_upload(port, file, answer, curl));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (process_state(process.pid()) != 'T' && process.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_EQ(process_state(process.pid()), 'T') << process.report();
    EXPECT_EQ(read_file(marker), "queue.before_commit");
    kill_and_reap(process);
    uint32_t code = 0;
    ASSERT_TRUE(curl.wait(60s, code));
    EXPECT_EQ(read_file(answer).find("201 Created"), std::string::npos) << read_file(answer);
  }
  fs::remove(marker);
  EXPECT_FALSE(queued(id));

  const uint16_t port = free_tcp_port();
  DaemonProcess restarted(root_, {"--port=" + std::to_string(port)}, 0, {kShortCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  ChildProcess curl;
  const std::string answer = root_.temp_folder() + "answer-2.txt";
  ASSERT_TRUE(start_upload(port, file, answer, curl));
  uint32_t code = 1;
  ASSERT_TRUE(curl.wait(60s, code));
  EXPECT_NE(read_file(answer).find("HTTP/1.1 201 Created"), std::string::npos) << read_file(answer);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (queued(id) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(queued(id)) << restarted.report();
  std::this_thread::sleep_for(600ms);
  int begun = 0, done = 0;
  count_exports("U-1", begun, done);
  EXPECT_EQ(done, 1) << restarted.report();
  EXPECT_EQ(begun, 1) << restarted.report();
  expect_clean_stop(restarted);
}

// The instance's temp folder holds the working files of the document in
// process and, waiting for their document upload, blob files uploaded with
// /VXBLOBUPLOAD. A primary killed while a document is in its export engine
// (and, simulated, during copies, writes and a zipped upload) is started
// again: the start deletes what the earlier run left for documents in
// process, logged once, and the uploaded blob stays for the document
// upload that names it after the restart.
class WorkingFilesKillTest : public UploadKillTest {
 protected:
  void more_settings(TvxConfigManager& store) override { seed_export(store, true); }
  std::string temp_path() const { return root_.temp_folder() + "tmp/vxkespsrv-000~~~/"; }
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string header_value(const std::string& answer, const std::string& name) {
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const size_t begin = at + name.size() + 4;
    return answer.substr(begin, answer.find("\r\n", begin) - begin);
  }
};

TEST_P(WorkingFilesKillTest, TheRestartDeletesTheKilledRunsWorkingFilesAndKeepsUploadedBlobs) {
  const std::string blob_bytes = root_.temp_folder() + "scan.pdf";
  write_file(blob_bytes, "%PDF-1.4 uploaded scan");
  std::string uploaded;
  {
    const uint16_t port = free_tcp_port();
    DaemonProcess process(root_, {"--port=" + std::to_string(port)}, 0, {kShortCycles});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    const std::string answer = upload(port, blob_bytes, "/VXBLOBUPLOAD?Extension=.pdf", "blob");
    ASSERT_NE(answer.find("HTTP/1.1 201 Created"), std::string::npos) << answer;
    uploaded = header_value(answer, "BlobId") + ".pdf";
    ASSERT_EQ(uploaded.size(), 36u) << answer;
    // A document with a blob of its own, killed inside its export.
    TDocumentQueueRecord own;
    ASSERT_TRUE(AddQueueRecordBlob(own, u"", u"kill", std::string(3000, 'k'), u"", u".pdf", false, u"", u"", "", -1,
                                   0, vxCM_None));
    document_file("DOCK", u"K-1", own.Blobs, hot_ + "k.xml");
    int begun = 0, done = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (begun == 0 && process.running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      count_exports("K-1", begun, done);
    }
    ASSERT_GT(begun, 0) << process.report();
    kill_and_reap(process);
  }
  // What copies, writes and a zipped upload killed midway leave.
  for (const char* name : {".~vxcopy-Ab12Cd", ".kill.pdf.vxtmp-Ab12Cd",
                                  "vxdoc-0123456789ABCDEF0123456789ABCDEF~~~.zip"})
    write_file(temp_path() + name, "left");
  std::vector<std::string> left;
  for (const std::string& name : temp_files())
    if (name != uploaded && name.rfind(".vxwork-", 0) != 0) left.push_back(name);
  ASSERT_GE(left.size(), 4u) << "no working file of the document in process";
  // And in the blob folder, what a copy killed there leaves: young, but
  // older than the start.
  const std::string blobs = root_.root() + "data/blobs/";
  write_file(blobs + ".~vxcopy-Ab12Cd", "left");

  const uint16_t port = free_tcp_port();
  DaemonProcess restarted(root_, {"--port=" + std::to_string(port)}, 0, {kShortCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  EXPECT_TRUE(restarted.wait_for_line("deleted " + std::to_string(left.size()) +
                                          " working files of earlier runs from " + temp_path(),
                                      0s))
      << restarted.report();
  EXPECT_TRUE(restarted.wait_for_line("deleted 1 unlinked blob file from " + blobs, 0s)) << restarted.report();
  EXPECT_FALSE(fs::exists(blobs + ".~vxcopy-Ab12Cd"));
  // The document is exported again; its new run removes its own files.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (queued("DOCK") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(queued("DOCK")) << restarted.report();
  deadline = std::chrono::steady_clock::now() + 30s;
  while (temp_files() != std::vector<std::string>{uploaded} && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(temp_files(), std::vector<std::string>{uploaded});

  // The document upload that names the uploaded blob finds it.
  TvxBlob reference;
  reference.BlobName = u"scan.pdf";
  reference.Extension = u".pdf";
  reference.BlobRefId = uploaded.substr(0, 32);
  const std::string id = "44444444444444444444444444444444";
  const std::string answer = upload(port, document_file(id, u"K-2", {reference}), "/VXDOCUPLOAD?QueueState=ONHOLD", "doc");
  EXPECT_NE(answer.find("HTTP/1.1 201 Created"), std::string::npos) << answer;
  {
    AsDaemonRoot as_root(root_);
    TvxQueueManager queue;
    TDocumentQueueRecord record;
    ASSERT_TRUE(queue.GetQueueRecord(record, TIdType(id), -1, true)) << utf16_to_utf8(queue.Message);
    ASSERT_EQ(record.Blobs.size(), 1u);
    EXPECT_EQ(read_file(utf16_to_utf8(record.Blobs[0].BlobLink)), "%PDF-1.4 uploaded scan");
  }
  EXPECT_TRUE(temp_files().empty());
  expect_clean_stop(restarted);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkingFilesKillTest, ::testing::Values(DbEngine::sqlite),
                         [](const ::testing::TestParamInfo<DbEngine>& info) {
                           return std::string(info.param == DbEngine::sqlite ? "SQLite" : "PostgreSQL");
                         });

INSTANTIATE_TEST_SUITE_P(Engines, UploadKillTest, ::testing::Values(DbEngine::sqlite, DbEngine::postgresql),
                         [](const ::testing::TestParamInfo<DbEngine>& info) {
                           return std::string(info.param == DbEngine::sqlite ? "SQLite" : "PostgreSQL");
                         });

INSTANTIATE_TEST_SUITE_P(Engines, HotFolderWriterTest, ::testing::Values(DbEngine::sqlite, DbEngine::postgresql),
                         [](const ::testing::TestParamInfo<DbEngine>& info) {
                           return std::string(info.param == DbEngine::sqlite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
}  // namespace vx::test
