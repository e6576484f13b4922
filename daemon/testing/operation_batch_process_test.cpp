// The daemon in operation with more than one file at a time: a stop while
// another process or session holds the store's lock during a batch of the
// hot folder and clients upload (SQLite and PostgreSQL), a batch that
// meets the import reserve partway, and a start on a store without its
// tables.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/testing/daemon_process_test_util.h"
#include "daemon/testing/root_access_test_util.h"
#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_base64.h"
#include "platform/db/connection.h"
#include "platform/db/connection_string.h"
#include "platform/db/result_set.h"
#include "platform/db/statement.h"
#include "platform/files/file_io.h"
#include "platform/http/loopback_test_util.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string kBatchCycles = "VX_TEST_CYCLE_MS=100";
constexpr char16_t kBatchBasics[] = u"/velmo/Software/velmo kesp daemon/Basics";
constexpr char16_t kBatchFolder[] = u"/velmo/Software/velmo kesp daemon/Hot folders/In";

std::string batch_id(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "DOCBATCH%04d", i);
  return id;
}

// A document XML with, when `blob_bytes` is above 0, one blob of that many
// bytes inside.
std::string batch_document(int i, size_t blob_bytes) {
  std::string blobs;
  if (blob_bytes > 0) {
    std::string bytes(blob_bytes, 'b');
    for (size_t at = 0; at < bytes.size(); at += 61) bytes[at] = static_cast<char>('a' + (at / 61 + i) % 26);
    blobs = "<Blob><Name>page</Name><Extension>.txt</Extension><Data><![CDATA[" +
            TvxBase64::StrToBase64(bytes, false) + "]]></Data></Blob>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"" + batch_id(i) +
         "\">\n  <Options></Options>\n  <Content>\n    <Index><Field Name=\"DocNo\">BATCH-" + std::to_string(i) +
         "</Field></Index>\n    <Blobs>" + blobs + "</Blobs>\n  </Content>\n</vxDocument>\n";
}

// A root with the hot folder "In" on SQLite or PostgreSQL.
class BatchRoot {
 public:
  // False with `skip` when the engine is not there.
  bool install(DbEngine engine, std::string& skip,
               const std::function<void(TvxConfigManager&)>& more = nullptr) {
    if (engine == DbEngine::postgresql) {
      if (!root_.install_postgresql(skip)) return false;
    } else {
      root_.install_sqlite();
    }
    hot_ = root_.temp_folder() + "hot/";
    fs::create_directories(hot_);
    seed_hot_folder(root_, hot_, more);
    return true;
  }
  // `count` files made beside the folder and moved in, so that a scan
  // lists none half written.
  void drop_files(int count, size_t blob_bytes) const {
    const std::string staging = root_.temp_folder() + "staging/";
    fs::create_directories(staging);
    for (int i = 0; i < count; ++i) write_file(staging + batch_id(i) + ".xml", batch_document(i, blob_bytes));
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(vx::rename_no_replace(staging + batch_id(i) + ".xml", hot_ + batch_id(i) + ".xml").ok());
  }
  std::vector<std::string> hot_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hot_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The ids of the queue's documents.
  std::set<std::string> queued() const {
    Connection connection;
    open_store(connection);
    const ResultSet rows = Statement(connection, "SELECT ID FROM vx_queue WHERE SUBID = 0").query();
    std::set<std::string> ids;
    for (size_t row = 0; row < rows.row_count(); ++row) ids.insert(utf16_to_utf8(rows.value(row, 0).to_string()));
    return ids;
  }
  // A connection of the test's own to the store.
  void open_store(Connection& connection) const {
    connection.open(parse_connection_string(root_.store_connection_string(), root_.root()), OpenOptions());
  }

  DaemonRoot root_;
  std::string hot_;
};

size_t count_batch_lines(const DaemonProcess& process, const std::string& start) {
  size_t count = 0;
  for (const TvxLogRecord& record : process.own_log())
    if (utf16_to_utf8(record.Text).rfind(start, 0) == 0) ++count;
  return count;
}

std::string batch_port_argument() { return "--port=" + std::to_string(free_tcp_port()); }

// One client's PUT /VXDOCUPLOAD in a loop, on loopback: a new connection
// per upload, or one kept alive while the daemon keeps it. Every answer
// is kept; the loop ends when no connection can be made (the server has
// stopped) or the test asks.
class UploadLoop {
 public:
  struct Answer {
    std::string id;
    int code = 0;  // 0: the connection closed without an answer
    bool error_message = false;  // the header "Error-Message" came
  };

  UploadLoop(uint16_t port, std::string prefix, bool keep_alive)
      : port_(port), prefix_(std::move(prefix)), keep_alive_(keep_alive), thread_([this] { run(); }) {}
  ~UploadLoop() { finish(); }
  void finish() {
    ending_ = true;
    if (thread_.joinable()) thread_.join();
  }
  size_t sent() const { return sent_; }
  // After finish().
  const std::vector<Answer>& answers() const { return answers_; }

 private:
  void run() {
    std::unique_ptr<RawConnection> connection;
    for (int i = 0; !ending_; ++i) {
      if (!connection) {
        connection = std::make_unique<RawConnection>("127.0.0.1", port_);
        if (!connection->connected()) return;
      }
      Answer answer;
      char id[32];
      std::snprintf(id, sizeof id, "%s%04d", prefix_.c_str(), i);
      answer.id = id;
      const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"" + answer.id +
                               "\">\n  <Options></Options>\n  <Content>\n    <Index><Field Name=\"DocNo\">" +
                               answer.id + "</Field></Index>\n    <Blobs></Blobs>\n  </Content>\n</vxDocument>\n";
      // On hold, so that nothing takes the document from the queue.
      connection->send("PUT /VXDOCUPLOAD?QueueState=ONHOLD HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" +
                       std::string(keep_alive_ ? "" : "Connection: close\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      ++sent_;
      // Uploads wait for the lock until the stop gives them up.
      std::string text = connection->read_answer(150000);
      std::string head = text.substr(0, text.find("\r\n\r\n"));
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (head.rfind("http/1.1 ", 0) == 0) answer.code = std::atoi(head.c_str() + 9);
      answer.error_message = head.find("\r\nerror-message:") != std::string::npos;
      answers_.push_back(answer);
      if (!keep_alive_ || answer.code == 0 || head.find("\r\nconnection: close") != std::string::npos)
        connection.reset();
    }
  }

  uint16_t port_;
  std::string prefix_;
  bool keep_alive_;
  std::atomic<bool> ending_{false};
  std::atomic<size_t> sent_{0};
  std::vector<Answer> answers_;
  std::thread thread_;
};

struct LockedStoreCase {
  const char* name;
  DbEngine engine;
  const char* hold;  // what the test's own session holds during the stop
  bool queue_locked;  // the imports fail (else only the audit log waits)
};

void PrintTo(const LockedStoreCase& c, std::ostream* out) { *out << c.name; }

// At most this many waits can run at once when the stop gives up its
// first: one per worker thread (four), the two clients' uploads and the
// audit lines beside them. Each wait that begins later gives up at once.
constexpr uint64_t kWaitsAtOnce = 8;

// 40 files in the hot folder while another process (SQLite: BEGIN
// EXCLUSIVE) or session (PostgreSQL: the queue's, log's and meta tables,
// or the log's alone) holds the store's lock, and two clients upload in a
// loop (a new connection each time, and one kept alive): SIGTERM during
// the batch gives up the waits running then after one grace and every
// later one at once, however many requests arrive; the audit log leaves
// the database alone from then on (PostgreSQL: no session opened per
// line). The scan goes through its listing, the uploads end with their
// answers (201, or 500 with "Error-Message"), and after the restart each
// file and each upload answered 201 is in the queue once.
class BoundedStopTest : public ::testing::TestWithParam<LockedStoreCase> {};

TEST_P(BoundedStopTest, AStopDuringABatchOnALockedStoreGivesOneGraceWhateverTheClientsSend) {
  constexpr int kFiles = 40;
  const LockedStoreCase& c = GetParam();
  BatchRoot root;
  std::string skip;
  if (!root.install(c.engine, skip, [](TvxConfigManager& store) {
        set_store_value(store, kBatchFolder, u"QueueTask", Variant(u"Dreva"));
      }))
    GTEST_SKIP() << skip;
  const std::string wait_report = root.root_.temp_folder() + "waits.txt";
  const uint16_t port = free_tcp_port();
  std::vector<UploadLoop::Answer> uploads;
  {
    DaemonProcess process(root.root_, {"--port=" + std::to_string(port)}, 0,
                          {kBatchCycles, "VX_TEST_WAIT_REPORT=" + wait_report});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    Connection holder;
    root.open_store(holder);
    holder.run_script(c.hold);
    root.drop_files(kFiles, 0);
    const std::u16string listed = utf8_to_utf16("uploading " + std::to_string(kFiles) + " files for job ");
    ASSERT_TRUE(process.wait_for_log([&](const TvxLogRecord& r) { return r.Text.rfind(listed, 0) == 0; }, 60s))
        << process.report();
    UploadLoop fresh(port, "DOCUPLOADF", false), kept(port, "DOCUPLOADK", true);
    while (fresh.sent() == 0 || kept.sent() == 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(3s);
    const SteadyClock::time_point begin = SteadyClock::now();
    ASSERT_TRUE(process.send_signal(SIGTERM));
    uint32_t code = 99;
    // A guard against a hang only: the waits counted below are the test.
    const bool ended = process.wait_exit(100s, code);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin);
    fresh.finish();
    kept.finish();
    holder.run_script("ROLLBACK");
    holder.close();
    std::printf("stop during a batch of %d files on a locked store (%s) took %lld ms\n", kFiles, c.name,
                static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << process.report();
    EXPECT_EQ(code, 0u) << process.report();
    for (const UploadLoop* loop : {&fresh, &kept})
      uploads.insert(uploads.end(), loop->answers().begin(), loop->answers().end());

    const std::string waits = fs::exists(wait_report) ? read_file(wait_report) : std::string();
    unsigned long long at_grace = 0, later = 0, audit_opened = 0;
    ASSERT_EQ(std::sscanf(waits.c_str(), "at_grace=%llu later=%llu audit_opened=%llu", &at_grace, &later,
                          &audit_opened),
              3)
        << waits;
    std::printf("waits given up: %llu at the grace, %llu later; audit connections opened: %llu; "
                "%zu uploads answered\n",
                at_grace, later, audit_opened, uploads.size());
    EXPECT_GE(at_grace, 1u) << waits;
    EXPECT_LE(at_grace, kWaitsAtOnce) << waits << process.report();
    // One audit connection per thread that wrote a line before the first
    // give-up, none after it (the fault: one per line given up, hundreds).
    EXPECT_LE(audit_opened, 2 * kWaitsAtOnce) << waits;
    // Without the imports' own waits, the audit log left the database
    // alone: nothing waited to be cancelled.
    if (!c.queue_locked) {
      EXPECT_LE(later, kWaitsAtOnce) << waits;
    }

    // The scan went through its listing: each file was tried, and where
    // the queue was locked each insert failed and the file stayed.
    EXPECT_EQ(count_batch_lines(process, "uploading " + root.hot_), size_t{kFiles}) << process.report();
    EXPECT_EQ(count_batch_lines(process, "uploading document xml exception ("), c.queue_locked ? size_t{kFiles} : 0u)
        << process.report();
    EXPECT_EQ(root.hot_files().size(), c.queue_locked ? size_t{kFiles} : 0u);
    size_t failed = 0;
    for (const UploadLoop::Answer& answer : uploads) {
      EXPECT_TRUE(answer.code == 0 || answer.code == 201 || (answer.code == 500 && answer.error_message))
          << answer.id << " " << answer.code;
      failed += answer.code == 500 ? 1 : 0;
    }
    if (c.queue_locked) {
      EXPECT_GE(failed, 1u);
    }
  }
  DaemonProcess restarted(root.root_, {batch_port_argument()}, 0, {kBatchCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  const auto deadline = SteadyClock::now() + 90s;
  while (!root.hot_files().empty() && SteadyClock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(root.hot_files().empty()) << restarted.report();
  expect_clean_stop(restarted);
  const std::set<std::string> queued = root.queued();
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(queued.count(batch_id(i)), 1u) << batch_id(i);
  if (c.queue_locked) {
    for (int i = 0; i < kFiles; ++i)
      EXPECT_EQ(count_batch_lines(restarted, "document successfully uploaded with id " + batch_id(i)), 1u)
          << batch_id(i);
  } else {
    EXPECT_EQ(count_batch_lines(restarted, "document successfully uploaded with id "), 0u) << restarted.report();
  }
  for (const UploadLoop::Answer& answer : uploads)
    if (answer.code == 201) {
      EXPECT_EQ(queued.count(answer.id), 1u) << answer.id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, BoundedStopTest,
    ::testing::Values(
        LockedStoreCase{"SQLite", DbEngine::sqlite, "BEGIN EXCLUSIVE", true},
        LockedStoreCase{"PostgreSQL", DbEngine::postgresql,
                        "BEGIN; LOCK TABLE vx_queue, vx_log, vx_meta IN ACCESS EXCLUSIVE MODE", true},
        LockedStoreCase{"PostgreSQLLogOnly", DbEngine::postgresql, "BEGIN; LOCK TABLE vx_log IN ACCESS EXCLUSIVE MODE",
                        false}),
    [](const ::testing::TestParamInfo<LockedStoreCase>& info) { return std::string(info.param.name); });

// The free space of the blob folder's volume falls with each import (the
// free-space seam: a volume 4.5 documents above the reserve that the blob
// folder fills) while a batch of 8 goes in, and rises as the exports
// delete their documents: the scan stops within a document of the
// reserve, the rest stays in the folder, and each pause and its end are
// logged once; in the end every document is imported and exported once.
TEST(ImportReserve, ABatchStopsWithinADocumentOfTheReserveAndDrainsThroughTheExports) {
  constexpr int kFiles = 8;
  constexpr int64_t kMegabyte = 1048576;
  constexpr int64_t kDocument = kMegabyte;
  constexpr int64_t kReserve = 100 * kMegabyte;
  BatchRoot root;
  std::string skip;
  const std::string engine_logs = root.root_.temp_folder() + "engine-%p.log";
  ASSERT_TRUE(root.install(DbEngine::sqlite, skip, [&](TvxConfigManager& store) {
    set_store_value(store, kBatchBasics, u"ImportSpaceReserve", Variant(100));
    set_store_value(store, kBatchBasics, u"ProcessInterval", Variant(1));
    set_store_value(store, kBatchFolder, u"ExportService", Variant(u"Exp"));
    set_store_value(store, kBatchFolder, u"OverwriteXMLConfig", Variant(true));
    // Each export takes 4 s, so no document leaves before the batch is
    // in.
    store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/",
                         read_file(VX_FAKE_ENGINE_PATH), u"log=" + utf8_to_utf16(engine_logs) + u";sleep=600:4000");
  }));
  const std::string blobs = root.root_.root() + "data/blobs/";
  fs::create_directories(blobs);
  const std::string free_file = root.root_.temp_folder() + "free-bytes";
  write_file(free_file, std::to_string(kReserve + 9 * kDocument / 2) + " " + blobs);
  root.drop_files(kFiles, kDocument);

  // The bytes in the blob folder, watched from outside while the batch
  // goes in and out.
  std::atomic<bool> watching{true};
  std::atomic<int64_t> most{0};
  std::thread watcher([&] {
    while (watching) {
      int64_t bytes = 0;
      std::error_code error;
      for (auto entry = fs::recursive_directory_iterator(blobs, error);
           !error && entry != fs::recursive_directory_iterator();
           entry.increment(error)) {
        const uintmax_t size = entry->is_regular_file(error) ? entry->file_size(error) : 0;
        if (!error) bytes += static_cast<int64_t>(size);
        error.clear();
      }
      most = std::max<int64_t>(most, bytes);
      std::this_thread::sleep_for(10ms);
    }
  });
  DaemonProcess process(root.root_, {batch_port_argument()}, 0, {kBatchCycles, "VX_TEST_FREE_SPACE_FILE=" + free_file});
  const bool paused = process.wait_for_line(
      "hot folder import paused - 99 MB free on the volume of " + blobs + ", below the reserve of 100 MB", 60s);
  const size_t left = root.hot_files().size();
  std::vector<std::string> logs;
  int begun = 0, done = 0;
  auto exported = [&](int i) {
    logs.clear();
    for (const auto& entry : fs::directory_iterator(root.root_.temp_folder()))
      if (entry.path().filename().string().rfind("engine-", 0) == 0) logs.push_back(read_file(entry.path()));
    count_engine_exports(logs, "BATCH-" + std::to_string(i), begun, done);
    return done;
  };
  auto all_exported = [&] {
    for (int i = 0; i < kFiles; ++i)
      if (exported(i) == 0) return false;
    return true;
  };
  const auto deadline = SteadyClock::now() + 100s;
  while (!all_exported() && SteadyClock::now() < deadline) std::this_thread::sleep_for(200ms);
  watching = false;
  watcher.join();
  EXPECT_TRUE(paused) << process.report();
  EXPECT_EQ(left, size_t{kFiles - 5}) << process.report();
  // Free space never more than a document below the reserve: the volume
  // took at most 5.5 documents (the fault: all 8 in one scan).
  std::printf("the blob folder held at most %lld bytes\n", static_cast<long long>(most.load()));
  EXPECT_LE(most.load(), 11 * kDocument / 2);
  EXPECT_TRUE(root.hot_files().empty()) << process.report();
  expect_clean_stop(process);
  for (int i = 0; i < kFiles; ++i) {
    exported(i);
    EXPECT_EQ(begun, 1) << i;
    EXPECT_EQ(done, 1) << i;
  }
  // Each pause ended before the next began, each said once.
  std::vector<std::string> turns;
  for (const TvxLogRecord& record : process.own_log()) {
    const std::string text = utf16_to_utf8(record.Text);
    if (text.rfind("hot folder import paused", 0) == 0) turns.push_back("paused");
    if (text.rfind("hot folder import resumed", 0) == 0) turns.push_back("resumed");
  }
  ASSERT_FALSE(turns.empty()) << process.report();
  for (size_t i = 0; i < turns.size(); ++i) EXPECT_EQ(turns[i], i % 2 == 0 ? "paused" : "resumed") << i;
}

// A store without the system tables at start (a 0-byte file, another
// program's database): the start ends with the database's reason in the
// daily log (no line offers the store's "connection ... successful
// restored" as the cause), exit code 0, and the file as it was, byte for
// byte. It ends before any read of the configuration: each of those is
// tried again after a pause, together more than 20 s, while the probe
// alone takes a fraction of a second even under the sanitizers.
TEST(StoreWithoutTables, TheStartEndsAtOnceWithTheReasonInTheLogAndLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    const char* script;  // run on the store's file, nullptr: 0 bytes
    std::string reason;
  } cases[] = {
      {"0-byte file", nullptr, "the database is empty (no such table: vx_configuration)"},
      {"other tables", "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (7)",
       "no such table: vx_configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonRoot root;
    root.install(u"Provider=SQLite;Data Source=data/vxkesp.db", false);
    const std::string store = root.root() + "data/vxkesp.db";
    write_file(store, "");
    if (c.script) {
      Connection connection;
      ConnectionSettings settings;
      settings.engine = DbEngine::sqlite;
      settings.file = store;
      OpenOptions options;
      options.set_journal_mode = false;  // another program's file in its own journal mode
      connection.open(settings, options);
      connection.run_script(c.script);
    }
    const std::string before = read_file(store);
    const auto started = SteadyClock::now();
    DaemonProcess process(root, {batch_port_argument()});
    uint32_t code = 99;
    ASSERT_TRUE(process.wait_exit(55s, code)) << process.report();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
    std::printf("%s: the start ended after %lld ms\n", c.name, static_cast<long long>(took.count()));
    EXPECT_EQ(code, 0u) << process.report();
    EXPECT_LT(took, 20s) << process.report();
    const std::string report = process.report();
    EXPECT_EQ(root.log_texts(0),
              (std::vector<std::string>{"config manager database error (" + c.reason + ")", "initialization failed"}))
        << report;
    EXPECT_NE(process.console().find("config manager database error (" + c.reason + ")"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("restored"), std::string::npos) << report;
    EXPECT_TRUE(read_file(store) == before) << "the store's file was changed";
  }
}

}  // namespace
}  // namespace vx::test
