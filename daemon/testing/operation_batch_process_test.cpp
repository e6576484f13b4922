// The daemon in operation with more than one file at a time: a stop while
// another process or session holds the store's lock during a batch of the
// hot folder and clients upload (SQLite and PostgreSQL), a batch that
// meets the import reserve partway, and a start on a store without its
// tables.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
#include "platform/process/child_process.h"
#include "platform/rtl/unique_fd.h"
#include "testing/private_postgres_test_util.h"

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
  // lists none half written; into an empty folder all at once (the folder
  // made beside it replaces it), so that a scan lists all or none.
  void drop_files(int count, size_t blob_bytes) const {
    const std::string staging = root_.temp_folder() + "staging/";
    fs::create_directories(staging);
    for (int i = 0; i < count; ++i) write_file(staging + batch_id(i) + ".xml", batch_document(i, blob_bytes));
    if (fs::is_empty(hot_)) {
      ASSERT_EQ(::rename(staging.c_str(), hot_.c_str()), 0) << std::strerror(errno);
      return;
    }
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
  int files = 40;  // in the hot folder
  int kept_clients = 1;  // clients uploading on a kept-alive connection (one more on new connections)
};

void PrintTo(const LockedStoreCase& c, std::ostream* out) { *out << c.name; }

// At most this many waits can run at once when the stop gives up its
// first: one per worker thread (four), the one upload that holds the
// queue's lock (the others wait for the lock, not the database) and the
// audit lines beside them. Each wait that begins later gives up at once.
constexpr uint64_t kWaitsAtOnce = 8;

// The stop deadline of the bounded-stop runs: far above a stop that ends
// by its waits, so the deadline's line in the log says that one did not.
constexpr int kBoundedStopDeadlineSecs = 60;

// The answers of the upload loops, after finish().
std::vector<UploadLoop::Answer> all_answers(const std::vector<std::unique_ptr<UploadLoop>>& loops) {
  std::vector<UploadLoop::Answer> answers;
  for (const auto& loop : loops) answers.insert(answers.end(), loop->answers().begin(), loop->answers().end());
  return answers;
}

// Every answer is a 201 or the failure of an upload (500 with
// "Error-Message"), or the connection closed without one.
void expect_upload_answers(const std::vector<UploadLoop::Answer>& answers) {
  for (const UploadLoop::Answer& answer : answers)
    EXPECT_TRUE(answer.code == 0 || answer.code == 201 || (answer.code == 500 && answer.error_message))
        << answer.id << " " << answer.code;
}

// The ids of the files that stayed in the hot folder, also of those a
// process ended by the deadline left claimed (the next start settles them).
std::set<std::string> remaining_ids(const BatchRoot& root) {
  std::set<std::string> ids;
  for (const std::string& name : root.hot_files()) {
    const size_t at = name.find("DOCBATCH");
    if (at != std::string::npos) ids.insert(name.substr(at, batch_id(0).size()));
  }
  return ids;
}

// After a stop that left `remaining` of `files` in the hot folder: a start
// with ResetExportStateTime 0 imports each of them once, every file and
// every upload answered 201 is in the queue once.
void expect_restart_completes(BatchRoot& root, int files, const std::set<std::string>& remaining,
                              const std::vector<UploadLoop::Answer>& uploads) {
  DaemonProcess restarted(root.root_, {batch_port_argument()}, 0, {kBatchCycles});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  const auto deadline = SteadyClock::now() + 120s;
  while (!root.hot_files().empty() && SteadyClock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(root.hot_files().empty()) << restarted.report();
  expect_clean_stop(restarted);
  const std::set<std::string> queued = root.queued();
  // The log read once: each line parses again on every read.
  std::map<std::string, size_t> imported;
  const std::string success = "document successfully uploaded with id ";
  for (const TvxLogRecord& record : restarted.own_log()) {
    const std::string text = utf16_to_utf8(record.Text);
    if (text.rfind(success, 0) == 0) ++imported[text.substr(success.size())];
  }
  for (int i = 0; i < files; ++i) {
    EXPECT_EQ(queued.count(batch_id(i)), 1u) << batch_id(i);
    EXPECT_EQ(imported[batch_id(i)], remaining.count(batch_id(i))) << batch_id(i);
  }
  for (const UploadLoop::Answer& answer : uploads)
    if (answer.code == 201) {
      EXPECT_EQ(queued.count(answer.id), 1u) << answer.id;
    }
}

// Files in the hot folder while another process (SQLite: BEGIN EXCLUSIVE)
// or session (PostgreSQL: the queue's, log's and meta tables, or the log's
// alone) holds the store's lock, and clients upload in a loop (one on a new
// connection each time, the others kept alive): SIGTERM during the batch
// gives up the waits running then after one grace and every later one at
// once, however many files and requests there are; uploads waiting for the
// queue's lock then and arriving later fail at once without it, and so
// does each remaining file of the scan; the audit log leaves the database
// alone from then on (PostgreSQL: no session opened per line). The scan
// goes through its listing, the uploads end with their answers (201, or
// 500 with "Error-Message"), the stop ends long before its deadline, and
// after the restart each file and each upload answered 201 is in the queue
// once (the fault with 300 files and 40 clients: each file waited for the
// queue's lock behind the uploads, 127 s in all).
class BoundedStopTest : public ::testing::TestWithParam<LockedStoreCase> {};

TEST_P(BoundedStopTest, AStopDuringABatchOnALockedStoreGivesOneGraceWhateverTheClientsSend) {
  const LockedStoreCase& c = GetParam();
  const int files = c.files;
  BatchRoot root;
  std::string skip;
  if (!root.install(c.engine, skip, [](TvxConfigManager& store) {
        set_store_value(store, kBatchFolder, u"QueueTask", Variant(u"Dreva"));
        set_store_value(store, kBatchBasics, u"StopDeadline", Variant(kBoundedStopDeadlineSecs));
      }))
    GTEST_SKIP() << skip;
  const std::string wait_report = root.root_.temp_folder() + "waits.txt";
  const uint16_t port = free_tcp_port();
  std::vector<UploadLoop::Answer> uploads;
  std::set<std::string> remaining;
  {
    DaemonProcess process(root.root_, {"--port=" + std::to_string(port)}, 0,
                          {kBatchCycles, "VX_TEST_WAIT_REPORT=" + wait_report});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    Connection holder;
    root.open_store(holder);
    holder.run_script(c.hold);
    root.drop_files(files, 0);
    const std::u16string listed = utf8_to_utf16("uploading " + std::to_string(files) + " files for job ");
    ASSERT_TRUE(process.wait_for_log([&](const TvxLogRecord& r) { return r.Text.rfind(listed, 0) == 0; }, 60s))
        << process.report();
    std::vector<std::unique_ptr<UploadLoop>> loops;
    loops.push_back(std::make_unique<UploadLoop>(port, "DOCUPLOADF", false));
    for (int i = 0; i < c.kept_clients; ++i)
      loops.push_back(std::make_unique<UploadLoop>(port, "DOCUPLOADK" + std::to_string(i) + "X", true));
    for (const auto& loop : loops)
      while (loop->sent() == 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(3s);
    const SteadyClock::time_point begin = SteadyClock::now();
    ASSERT_TRUE(process.send_signal(SIGTERM));
    uint32_t code = 99;
    // A guard against a hang only: the waits counted and the deadline's
    // absence below are the test.
    const bool ended = process.wait_exit(std::chrono::seconds(kBoundedStopDeadlineSecs + 40), code);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin);
    for (const auto& loop : loops) loop->finish();
    holder.run_script("ROLLBACK");
    holder.close();
    std::printf("stop during a batch of %d files with %d clients on a locked store (%s) took %lld ms\n", files,
                c.kept_clients + 1, c.name, static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << process.report();
    EXPECT_EQ(code, 0u) << process.report();
    EXPECT_TRUE(process.wait_for_line("done", 0s)) << process.report();
    EXPECT_EQ(count_batch_lines(process, "stop deadline"), 0u) << process.report();
    uploads = all_answers(loops);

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
    EXPECT_LE(audit_opened, 2 * kWaitsAtOnce + static_cast<uint64_t>(c.kept_clients)) << waits;
    // Nothing waits for the database after the first give-up: the uploads
    // and the remaining files fail without it (the fault: a wait each).
    EXPECT_LE(later, kWaitsAtOnce) << waits;

    // The scan went through its listing: each file was tried; where the
    // queue was locked each insert failed and the file stayed, and every
    // file met after the first give-up failed at once and stayed.
    EXPECT_EQ(count_batch_lines(process, "uploading " + root.hot_), size_t{static_cast<size_t>(files)})
        << process.report();
    remaining = remaining_ids(root);
    EXPECT_EQ(root.hot_files().size(), remaining.size());
    EXPECT_EQ(count_batch_lines(process, "uploading document xml exception ("), remaining.size())
        << process.report();
    if (c.queue_locked) {
      EXPECT_EQ(remaining.size(), size_t{static_cast<size_t>(files)});
    }
    expect_upload_answers(uploads);
    size_t failed = 0;
    for (const UploadLoop::Answer& answer : uploads) failed += answer.code == 500 ? 1 : 0;
    if (c.queue_locked) {
      EXPECT_GE(failed, 1u);
    }
  }
  expect_restart_completes(root, files, remaining, uploads);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, BoundedStopTest,
    ::testing::Values(
        LockedStoreCase{"SQLite", DbEngine::sqlite, "BEGIN EXCLUSIVE", true},
        LockedStoreCase{"PostgreSQL", DbEngine::postgresql,
                        "BEGIN; LOCK TABLE vx_queue, vx_log, vx_meta IN ACCESS EXCLUSIVE MODE", true},
        LockedStoreCase{"PostgreSQLLogOnly", DbEngine::postgresql, "BEGIN; LOCK TABLE vx_log IN ACCESS EXCLUSIVE MODE",
                        false},
        LockedStoreCase{"SQLite300Files40Clients", DbEngine::sqlite, "BEGIN EXCLUSIVE", true, 300, 39},
        LockedStoreCase{"PostgreSQL300Files40Clients", DbEngine::postgresql,
                        "BEGIN; LOCK TABLE vx_queue, vx_log, vx_meta IN ACCESS EXCLUSIVE MODE", true, 300, 39}),
    [](const ::testing::TestParamInfo<LockedStoreCase>& info) { return std::string(info.param.name); });

struct StoppedServerCase {
  const char* name;
  bool all;  // every server process stopped, else the postmaster alone
  int kept_clients;  // clients uploading on kept-alive connections
};

void PrintTo(const StoppedServerCase& c, std::ostream* out) { *out << c.name; }

constexpr int kStoppedServerDeadlineSecs = 4;

// A PostgreSQL server of the test's own stops answering (SIGSTOP: every
// server process, or the postmaster alone, which then takes no new
// connection while the open sessions go on) during a batch of the hot
// folder, with and without clients uploading: the stop ends at the latest
// at its deadline (4 s here) with exit code 0; when the deadline ended it,
// the log names each thread still busy and its step and the end. Once the
// server goes on, the next start imports what stayed and every upload
// answered 201 is in the queue once (the fault: no end after 400 s; the
// cancel requests and connection attempts waited for the server).
class StoppedServerStopTest : public ::testing::TestWithParam<StoppedServerCase> {};

TEST_P(StoppedServerStopTest, TheStopEndsByItsDeadlineAtTheLatest) {
  const StoppedServerCase& c = GetParam();
  constexpr int kFiles = 40;
  test::PrivatePostgresCluster server;
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  ASSERT_TRUE(server.failure().empty()) << server.failure();
  server.create_database("vxkesp");
  BatchRoot root;
  root.root_.install(utf8_to_utf16(server.connection_string("vxkesp")), true);
  root.hot_ = root.root_.temp_folder() + "hot/";
  fs::create_directories(root.hot_);
  seed_hot_folder(root.root_, root.hot_, [](TvxConfigManager& store) {
    set_store_value(store, kBatchFolder, u"QueueTask", Variant(u"Dreva"));
    set_store_value(store, kBatchFolder, u"OverwriteXMLConfig", Variant(true));
    set_store_value(store, kBatchBasics, u"StopDeadline", Variant(kStoppedServerDeadlineSecs));
    set_store_value(store, kBatchBasics, u"ResetExportStateTime", Variant(0));
  });
  const uint16_t port = free_tcp_port();
  std::vector<UploadLoop::Answer> uploads;
  std::set<std::string> remaining;
  {
    DaemonProcess process(root.root_, {"--port=" + std::to_string(port)}, 0, {kBatchCycles});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    std::vector<std::unique_ptr<UploadLoop>> loops;
    for (int i = 0; i < c.kept_clients; ++i)
      loops.push_back(std::make_unique<UploadLoop>(port, "DOCUPLOADK" + std::to_string(i) + "X", true));
    for (const auto& loop : loops)
      while (loop->sent() == 0) std::this_thread::sleep_for(10ms);
    root.drop_files(kFiles, 2000);
    // A scan has begun (it may list a part of the files).
    const std::u16string listed = utf8_to_utf16("uploading " + root.hot_);
    ASSERT_TRUE(process.wait_for_log([&](const TvxLogRecord& r) { return r.Text.rfind(listed, 0) == 0; }, 60s))
        << process.report();
    server.stop(c.all);
    std::this_thread::sleep_for(1s);
    const SteadyClock::time_point begin = SteadyClock::now();
    ASSERT_TRUE(process.send_signal(SIGTERM));
    uint32_t code = 99;
    // A guard against a hang; the bound is the deadline.
    const bool ended = process.wait_exit(60s, code);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin);
    server.resume();
    for (const auto& loop : loops) loop->finish();
    std::printf("stop with the server stopped (%s) took %lld ms\n", c.name, static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << process.report();
    EXPECT_EQ(code, 0u) << process.report();
    // The deadline, plus the look of its thread and the writing of the log
    // on a busy machine.
    EXPECT_LT(took, std::chrono::seconds(kStoppedServerDeadlineSecs + 10)) << process.report();
    const size_t deadline_lines = count_batch_lines(process, "stop deadline of " +
                                                                 std::to_string(kStoppedServerDeadlineSecs) +
                                                                 " s passed - process ended without waiting for its threads");
    std::printf("%s ended by %s\n", c.name, deadline_lines == 0 ? "its waits" : "the deadline");
    if (deadline_lines == 0) {
      EXPECT_TRUE(process.wait_for_line("done", 0s)) << process.report();
    } else {
      EXPECT_EQ(deadline_lines, 1u);
      EXPECT_GE(count_batch_lines(process, "stop deadline passed - thread "), 1u) << process.report();
    }
    uploads = all_answers(loops);
    expect_upload_answers(uploads);
    remaining = remaining_ids(root);
  }
  expect_restart_completes(root, kFiles, remaining, uploads);
}

INSTANTIATE_TEST_SUITE_P(Servers, StoppedServerStopTest,
                         ::testing::Values(StoppedServerCase{"AllProcesses", true, 0},
                                           StoppedServerCase{"AllProcessesWithClients", true, 8},
                                           StoppedServerCase{"Postmaster", false, 0},
                                           StoppedServerCase{"PostmasterWithClients", false, 8}),
                         [](const ::testing::TestParamInfo<StoppedServerCase>& info) {
                           return std::string(info.param.name);
                         });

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
// A loopback socket that listens and never accepts: a server that takes
// connections and never answers.
class SilentServer {
 public:
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_.get(), 16) == 0 && ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  uint16_t port() const { return port_; }
  // True once a connection waits to be accepted (within `limit`).
  bool wait_for_connection(std::chrono::milliseconds limit) const {
    pollfd ready{fd_.get(), POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(limit.count())) == 1;
  }

 private:
  UniqueFd fd_;
  uint16_t port_ = 0;
};

std::u16string postgres_link(const std::string& port) {
  return utf8_to_utf16("Provider=PostgreSQL;Host=127.0.0.1;Port=" + port +
                       ";Database=vxkesp;User ID=vxkesp;SSL Mode=disable");
}

// Runs vxcfgimport on a settings file with the root's environment: its exit
// code and what it wrote.
std::pair<uint32_t, std::string> run_cfgimport(const DaemonRoot& root) {
  const std::string settings = root.temp_folder() + "settings.xml";
  write_file(settings, read_file(std::string(VX_SOURCE_DIR) + "/docs/examples/first-document-settings.xml"));
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = root.temp_folder() + "vxcfgimport.txt";
  options.environment = root.environment();
  ChildProcess child;
  uint32_t code = 99;
  if (!start_process({VX_CFGIMPORT_PROGRAM, settings}, options, child) || !child.wait(60s, code)) return {99, ""};
  return {code, read_file(options.output_file)};
}

// A store that cannot serve ends the start before the configuration is
// read, within a few seconds: the database's own reason on one line and
// "initialization failed" in the daily log and on the console, exit code
// 0, a SQLite file unchanged byte for byte (not put into WAL mode); and
// vxcfgimport names what it found and imports nothing. The faults: a
// server that accepts and never answers held the start 12 minutes without
// a line; a database without the tables took 27.7 s with a reason over
// several lines; a table of the system's name with another shape took
// 24.5 s, exit code 1, nothing in the log, and the file became WAL.
TEST(StoreThatCannotServe, TheStartEndsAtOnceWithTheReasonOnOneLineAndLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    DbEngine engine;
    const char* script;  // run on the store (SQLite: nullptr: 0 bytes; PostgreSQL: nullptr: no tables)
    std::string reason;  // "" for the never-answering and the refusing server (checked by their start)
    const char* reason_start;
  };
  const Case cases[] = {
      {"SQLite 0-byte file", DbEngine::sqlite, nullptr, "the database is empty (no such table: vx_configuration)",
       nullptr},
      {"SQLite other tables", DbEngine::sqlite, "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (7)",
       "no such table: vx_configuration", nullptr},
      {"SQLite vx_configuration of another shape", DbEngine::sqlite, "CREATE TABLE vx_configuration (x INTEGER)",
       "no such column: ID", nullptr},
      {"SQLite store lacking one column", DbEngine::sqlite,
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), "
       "DATATYPE VARCHAR(8))",
       "no such column: KEYVALUE", nullptr},
      {"PostgreSQL without tables", DbEngine::postgresql, nullptr,
       "the database is empty (ERROR:  relation \"vx_configuration\" does not exist)", nullptr},
      {"PostgreSQL lacking one column", DbEngine::postgresql,
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), "
       "KEYVALUE TEXT)",
       "", "ERROR:  column \"datatype\" does not exist"},
      {"PostgreSQL accepting and never answering", DbEngine::postgresql, "silent",
       "cannot connect to PostgreSQL (timeout expired)", nullptr},
      {"PostgreSQL refusing", DbEngine::postgresql, "refused", "",
       "cannot connect to PostgreSQL (connection to server at \"127.0.0.1\", port "},
  };
  SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonRoot root;
    std::unique_ptr<TestDatabase> database;
    std::string store;
    if (c.engine == DbEngine::sqlite) {
      root.install(u"Provider=SQLite;Data Source=data/vxkesp.db", false);
      store = root.root() + "data/vxkesp.db";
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
    } else if (c.script && std::string(c.script) == "silent") {
      root.install(postgres_link(std::to_string(silent.port())), false);
    } else if (c.script && std::string(c.script) == "refused") {
      root.install(postgres_link(std::to_string(free_tcp_port())), false);
    } else {
      database = std::make_unique<TestDatabase>(DbEngine::postgresql);
      if (!database->skip_reason().empty()) continue;
      ASSERT_TRUE(database->failure().empty()) << database->failure();
      if (c.script) database->run_script(c.script);
      root.install(database->connection_string(), false);
    }
    const std::string before = store.empty() ? "" : read_file(store);
    const auto started = SteadyClock::now();
    DaemonProcess process(root, {batch_port_argument()});
    uint32_t code = 99;
    ASSERT_TRUE(process.wait_exit(55s, code)) << process.report();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
    std::printf("%s: the start ended after %lld ms\n", c.name, static_cast<long long>(took.count()));
    EXPECT_EQ(code, 0u) << process.report();
    EXPECT_LT(took, 20s) << process.report();
    const std::string report = process.report();
    const std::vector<std::string> log = root.log_texts(0);
    ASSERT_EQ(log.size(), 2u) << report;
    const std::string line = "config manager database error (" + (c.reason_start ? c.reason_start : c.reason);
    if (c.reason_start) {
      EXPECT_EQ(log[0].rfind(line, 0), 0u) << report;
    } else {
      EXPECT_EQ(log[0], line + ")") << report;
    }
    EXPECT_EQ(log[1], "initialization failed") << report;
    EXPECT_EQ(root.log_lines(0).size(), 2u) << "the reason takes more than one line\n" << report;
    // The console cuts long lines.
    EXPECT_NE(process.console().find(line.substr(0, 60)), std::string::npos) << report;
    EXPECT_EQ(report.find("restored"), std::string::npos) << report;
    if (!store.empty()) {
      EXPECT_TRUE(read_file(store) == before) << "the store's file was changed";
    }
    if (c.engine == DbEngine::sqlite) {
      const auto [import_code, output] = run_cfgimport(root);
      EXPECT_EQ(import_code, 1u) << output;
      EXPECT_EQ(output, "vxcfgimport: the configuration store cannot be used (" + c.reason + ")\n");
      EXPECT_TRUE(read_file(store) == before) << "vxcfgimport changed the store's file";
    }
  }
}

// SIGTERM during a start whose store accepts connections and never
// answers: the start ends within the bound of the waits a stop gives up,
// by the same path (the reason, "initialization failed", exit code 0).
TEST(StoreThatCannotServe, ASignalDuringTheStartAgainstAServerThatDoesNotAnswerEndsIt) {
  SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  DaemonRoot root;
  root.install(postgres_link(std::to_string(silent.port())), false);
  DaemonProcess process(root, {batch_port_argument()});
  // The start has reached the store.
  ASSERT_TRUE(silent.wait_for_connection(60s)) << process.report();
  const auto signalled = SteadyClock::now();
  ASSERT_TRUE(process.send_signal(SIGTERM));
  uint32_t code = 99;
  ASSERT_TRUE(process.wait_exit(55s, code)) << process.report();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - signalled);
  std::printf("the start ended %lld ms after SIGTERM\n", static_cast<long long>(took.count()));
  EXPECT_EQ(code, 0u) << process.report();
  EXPECT_LT(took, 15s) << process.report();
  const std::vector<std::string> log = root.log_texts(0);
  ASSERT_EQ(log.size(), 2u) << process.report();
  EXPECT_EQ(log[0].rfind("config manager database error (cannot connect to PostgreSQL (", 0), 0u) << process.report();
  EXPECT_EQ(log[1], "initialization failed") << process.report();
}

}  // namespace
}  // namespace vx::test
