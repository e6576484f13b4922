// The daemon in operation on SQLite (and on PostgreSQL for a stop during
// another session's lock): a lock another process holds on the store, a store truncated or corrupted under a running daemon, blob files
// a crash left behind, a volume below the import reserve, and configuration
// rows and file names as other programs leave them.
#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/testing/daemon_process_test_util.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_types.h"
#include "daemon/testing/root_access_test_util.h"
#include "platform/db/connection.h"
#include "platform/db/connection_string.h"
#include "platform/db/statement.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

const std::string kFastCycles = "VX_TEST_CYCLE_MS=100";
constexpr char16_t kOperationBasics[] = u"/velmo/Software/velmo kesp daemon/Basics";
constexpr char16_t kOperationFolder[] = u"/velmo/Software/velmo kesp daemon/Hot folders/In";

std::string small_document(const std::string& id, const std::string& doc_no) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"" + id +
         "\">\n  <Options></Options>\n  <Content>\n    <Index><Field Name=\"DocNo\">" + doc_no +
         "</Field></Index>\n    <Blobs></Blobs>\n  </Content>\n</vxDocument>\n";
}

// SIGTERM to the daemon, then its exit awaited up to `limit`; how long the
// stop took is printed as "stop <what> took <n> ms".
struct TimedStop {
  bool sent = false;
  bool ended = false;
  uint32_t code = 99;
  std::chrono::milliseconds took{0};
};
TimedStop stop_with_sigterm(DaemonProcess& process, std::chrono::seconds limit, const char* what) {
  TimedStop result;
  const SteadyClock::time_point begin = SteadyClock::now();
  result.sent = process.send_signal(SIGTERM);
  if (!result.sent) return result;
  result.ended = process.wait_exit(limit, result.code);
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin);
  std::printf("stop %s took %lld ms\n", what, static_cast<long long>(result.took.count()));
  return result;
}

// PUT /VXDOCUPLOAD of a file's bytes with curl; the whole answer (status
// line, header, body) is written to answer_file and returned.
std::string upload_document(const std::string& file, uint16_t port, const std::string& answer_file) {
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = answer_file;
  ChildProcess curl;
  EXPECT_TRUE(start_process({"curl", "-s", "-i", "--max-time", "60", "--noproxy", "*", "-X", "PUT", "-H",
                             "Content-Type: text/plain", "--data-binary", "@" + file,
                             "http://127.0.0.1:" + std::to_string(port) + "/VXDOCUPLOAD"},
                            options, curl));
  uint32_t code = 1;
  EXPECT_TRUE(curl.wait(60s, code));
  return fs::exists(answer_file) ? read_file(answer_file) : std::string();
}

// A SQLite root with the hot folder "In" (documents kept as Dreva tasks,
// so their rows stay), scanned every cycle.
class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.install_sqlite();
    hot_ = root_.temp_folder() + "hot/";
    fs::create_directories(hot_);
    seed_hot_folder(root_, hot_,
                    [](TvxConfigManager& store) { set(store, kOperationFolder, u"QueueTask", Variant(u"Dreva")); });
  }
  static void set(TvxConfigManager& store, const std::u16string& node, const std::u16string& name,
                  const Variant& value) {
    set_store_value(store, node, name, value);
  }
  std::string database() const { return root_.root() + "data/vxkesp.db"; }
  // A connection of the test's own to the store's file.
  void open_store(Connection& connection) const {
    ConnectionSettings settings;
    settings.engine = DbEngine::sqlite;
    settings.file = database();
    connection.open(settings, OpenOptions());
  }
  std::vector<std::string> hot_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hot_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool wait_hot_folder_empty(std::chrono::milliseconds limit) const {
    const auto deadline = SteadyClock::now() + limit;
    while (!hot_files().empty() && SteadyClock::now() < deadline) std::this_thread::sleep_for(50ms);
    return hot_files().empty();
  }
  bool queued(const std::string& id) {
    AsDaemonRoot as_root(root_);
    TvxQueueManager queue;
    return queue.QueueRecordExists(id);
  }
  static size_t count_lines(const DaemonProcess& process, const std::string& start) {
    size_t count = 0;
    for (const TvxLogRecord& record : process.own_log())
      if (utf16_to_utf8(record.Text).rfind(start, 0) == 0) ++count;
    return count;
  }
  std::string port_argument() { return "--port=" + std::to_string(free_tcp_port()); }

  DaemonRoot root_;
  std::string hot_;
};

// Another process holds the write lock of the store: the import waits, the
// wait is logged once it passes the daemon's command time-out (30 s), and
// SIGTERM ends the process within a bounded time although the audit log's
// statements have no time-out.
TEST_F(OperationTest, AnOutsideLockIsLoggedOnceAndTheStopEndsTheWait) {
  DaemonProcess process(root_, {port_argument()}, 0, {kFastCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  Connection holder;
  open_store(holder);
  holder.run_script("BEGIN EXCLUSIVE");
  write_file(hot_ + "a.xml", small_document("DOCLOCK", "L-1"));
  const std::string locked = "database is locked (" + database() + ")";
  // The test's time is bound by CTest's 120 s: the line comes about 30 s
  // after the import began to wait.
  const bool logged = process.wait_for_line(locked, 60s);
  // Past the first expiry of a 30 s time-out: still one line.
  std::this_thread::sleep_for(2s);
  const TimedStop stopped = stop_with_sigterm(process, 40s, "during an outside lock");
  holder.run_script("ROLLBACK");
  ASSERT_TRUE(stopped.sent);
  EXPECT_TRUE(logged) << process.report();
  ASSERT_TRUE(stopped.ended) << process.report();
  EXPECT_EQ(stopped.code, 0u) << process.report();
  EXPECT_EQ(count_lines(process, locked), 1u) << process.report();
  // The file stays for the next run.
  EXPECT_EQ(hot_files().size(), 1u);
}

// On PostgreSQL: another session holds the audit log's tables, whose
// statements have no time-out; SIGTERM ends the import's wait (the server
// cancels it) and the process within a bounded time.
TEST(OperationOnPostgres, TheStopEndsAWaitForAnotherSessionsLock) {
  DaemonRoot root;
  std::string skip;
  if (!root.install_postgresql(skip)) GTEST_SKIP() << skip;
  const std::string hot = root.temp_folder() + "hot/";
  fs::create_directories(hot);
  seed_hot_folder(root, hot, [](TvxConfigManager&) {});
  DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())}, 0, {kFastCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  Connection holder;
  holder.open(parse_connection_string(root.store_connection_string(), root.root()), OpenOptions());
  holder.run_script("BEGIN; LOCK TABLE vx_log, vx_meta IN ACCESS EXCLUSIVE MODE");
  write_file(hot + "a.xml", small_document("DOCPGLOCK", "P-1"));
  // The import's audit line waits for the lock.
  ASSERT_TRUE(process.wait_for_line("uploading " + hot + "a.xml")) << process.report();
  std::this_thread::sleep_for(3s);
  const TimedStop stopped = stop_with_sigterm(process, 40s, "during a PostgreSQL lock of another session");
  holder.run_script("ROLLBACK");
  ASSERT_TRUE(stopped.sent);
  ASSERT_TRUE(stopped.ended) << process.report();
  EXPECT_EQ(stopped.code, 0u) << process.report();
  EXPECT_LT(stopped.took, 30s);
}

// The store truncated under the running daemon: SIGTERM still ends it; the
// next start on a corrupted store names SQLite's reason and ends.
TEST_F(OperationTest, ABrokenStoreStopsOnSigtermAndTheNextStartSaysWhy) {
  {
    DaemonProcess process(root_, {port_argument()}, 0, {kFastCycles});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    for (const std::string& file : {database(), database() + "-wal"})
      if (fs::exists(file)) fs::resize_file(file, 0);
    write_file(hot_ + "a.xml", small_document("DOCBROKEN", "B-1"));
    std::this_thread::sleep_for(3s);
    const TimedStop stopped = stop_with_sigterm(process, 60s, "on a truncated store");
    ASSERT_TRUE(stopped.sent);
    EXPECT_TRUE(stopped.ended) << process.report();
  }
  std::string garbage;
  for (int i = 0; i < 512; ++i) garbage += "not a database page ";
  write_file(database(), garbage);
  for (const std::string& file : {database() + "-wal", database() + "-shm"}) fs::remove(file);
  DaemonProcess second(root_, {port_argument()}, 0, {kFastCycles});
  uint32_t code = 99;
  ASSERT_TRUE(second.wait_exit(60s, code)) << second.report();
  bool named = false;
  for (const TvxLogRecord& record : second.own_log())
    named = named || utf16_to_utf8(record.Text).find("file is not a database") != std::string::npos;
  EXPECT_TRUE(named) << second.report();
  EXPECT_TRUE(second.wait_for_line("initialization failed", 0s)) << second.report();
}

// The store's file made read-only under the running daemon (immutable,
// which also binds root): the cause is logged once, not per document, and
// its end once when the file can be written again.
TEST_F(OperationTest, AStoreThatCannotBeWrittenIsExplainedOnce) {
  DaemonProcess process(root_, {port_argument()}, 0, {kFastCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  const std::string immutable = "chattr +i '" + database() + "' 2>/dev/null";
  if (system(immutable.c_str()) != 0) GTEST_SKIP() << "chattr +i is not available here";
  struct Mutable {
    std::string command;
    ~Mutable() { EXPECT_EQ(system(command.c_str()), 0); }
  } restore{"chattr -i '" + database() + "'"};
  for (int i = 0; i < 3; ++i)
    write_file(hot_ + "r" + std::to_string(i) + ".xml", small_document("DOCREADONLY" + std::to_string(i), "R-1"));
  const std::string cause = "database cannot be written (" + database() + "): the file is read-only";
  EXPECT_TRUE(process.wait_for_line(cause, 60s)) << process.report();
  // The connections opened before still write; those opened since fail on
  // each document: the cause is said once for all three.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(process.wait_for_line("processing queue record with id DOCREADONLY" + std::to_string(i), 60s))
        << process.report();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(count_lines(process, cause), 1u) << process.report();
  EXPECT_EQ(count_lines(process, "database can be written again"), 0u) << process.report();
  ASSERT_EQ(system(restore.command.c_str()), 0);
  write_file(hot_ + "r3.xml", small_document("DOCREADONLY3", "R-1"));
  EXPECT_TRUE(process.wait_for_line("database can be written again (" + database() + ")", 60s)) << process.report();
  expect_clean_stop(process);
  EXPECT_EQ(count_lines(process, cause), 1u) << process.report();
}

// A kill between the copy of a document's blob file and the commit of its
// rows leaves a file no row links: a start deletes it once it came in an
// hour ago (a second with the test's seam), and never a linked one.
TEST_F(OperationTest, ABlobFileACrashLeftIsDeletedAndALinkedOneKept) {
  const std::string blobs = root_.root() + "data/blobs/";
  fs::create_directories(blobs);
  std::string linked;
  {
    AsDaemonRoot as_root(root_);
    TvxQueueManager queue;
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = "LINKEDDOC";
    record.Task = vxQT_Dreva;
    ASSERT_TRUE(AddQueueRecordBlob(record, u"", u"kept", std::string(2000, 'k'), u"", u".pdf", false, u"", u"", "",
                                   -1, 0, vxCM_None));
    ASSERT_TRUE(queue.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"test")) << utf16_to_utf8(queue.Message);
    ASSERT_EQ(record.Blobs.size(), 1u);
    linked = utf16_to_utf8(record.Blobs[0].BlobLink);
  }
  ASSERT_TRUE(fs::exists(linked));
  // The document of the hot folder carries its blob's bytes.
  {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = "LOSTDOC";
    ASSERT_TRUE(AddQueueRecordBlob(record, u"", u"lost", std::string(3000, 'l'), u"", u".pdf", false, u"", u"", "",
                                   -1, 0, vxCM_None));
    TvxQueueTools tools;
    std::string xml;
    ASSERT_TRUE(tools.CreateDocumentXML(record, xml, true)) << utf16_to_utf8(tools.Message);
    write_file(hot_ + "b.xml", xml);
  }
  const std::string marker = root_.root() + "paused-at";
  {
    DaemonProcess process(root_, {port_argument()}, 0, {"VX_TEST_PAUSE_AT=queue.before_commit", kFastCycles});
    const auto deadline = SteadyClock::now() + 60s;
    while (!fs::exists(marker) && process.running() && SteadyClock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(marker)) << process.report();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(process.send_signal(SIGKILL));
    uint32_t code = 0;
    ASSERT_TRUE(process.wait_exit(30s, code));
  }
  fs::remove(marker);
  EXPECT_FALSE(queued("LOSTDOC"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(blobs))
    if (entry.path().string() != linked) left.push_back(entry.path().string());
  ASSERT_EQ(left.size(), 1u);

  // The claimed file goes back to the scan; the folder is emptied so the
  // check sees only the start's deletion. Files that came in a second ago
  // count as old.
  for (const auto& entry : fs::directory_iterator(hot_)) fs::remove(entry.path());
  std::this_thread::sleep_for(1100ms);
  DaemonProcess restarted(root_, {port_argument()}, 0, {kFastCycles, "VX_TEST_UNLINKED_BLOB_AGE_S=1"});
  ASSERT_TRUE(restarted.wait_for_line("waiting for some work")) << restarted.report();
  EXPECT_TRUE(restarted.wait_for_line("deleted 1 unlinked blob file from " + blobs, 0s)) << restarted.report();
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_TRUE(fs::exists(linked));
  expect_clean_stop(restarted);
}

// Below the free-space reserve the hot folder imports nothing and says so
// once; with room again it says so once and imports.
TEST_F(OperationTest, TheImportPausesBelowTheReserveAndResumesWithRoom) {
  {
    AsDaemonRoot as_root(root_);
    TvxConfigManager store(true, u"", u"vx_configuration");
    set(store, kOperationBasics, u"ImportSpaceReserve", Variant(100));
  }
  const std::string free_file = root_.temp_folder() + "free-bytes";
  write_file(free_file, std::to_string(50LL * 1048576));
  write_file(hot_ + "a.xml", small_document("DOCSPACE", "S-1"));
  DaemonProcess process(root_, {port_argument()}, 0, {kFastCycles, "VX_TEST_FREE_SPACE_FILE=" + free_file});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  const std::string paused = "hot folder import paused - 50 MB free on the volume of " + root_.root() +
                             "data/blobs/, below the reserve of 100 MB";
  ASSERT_TRUE(process.wait_for_line(paused, 60s)) << process.report();
  // Many scans later: nothing tried, one line.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(hot_files(), std::vector<std::string>{"a.xml"});
  EXPECT_EQ(count_lines(process, "hot folder import paused"), 1u) << process.report();
  EXPECT_EQ(count_lines(process, "uploading"), 0u) << process.report();

  write_file(free_file, std::to_string(150LL * 1048576));
  EXPECT_TRUE(wait_hot_folder_empty(60s)) << process.report();
  EXPECT_TRUE(queued("DOCSPACE"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_lines(process, "hot folder import resumed"), 1u) << process.report();
  EXPECT_EQ(count_lines(process, "hot folder import paused"), 1u) << process.report();
  expect_clean_stop(process);
}

// Value rows whose CHANGEDATE holds an empty text (another program wrote
// '' instead of NULL) still load the folder; a document XML named in
// Cyrillic is imported under its name.
TEST_F(OperationTest, AFolderWithEmptyChangeDatesImportsACyrillicFileName) {
  {
    Connection connection;
    open_store(connection);
    connection.run_script("UPDATE vx_configuration SET CHANGEDATE = ''");
  }
  write_file(hot_ + "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.xml", small_document("DOCCYRILLIC", "C-1"));
  DaemonProcess process(root_, {port_argument()}, 0, {kFastCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  EXPECT_TRUE(wait_hot_folder_empty(60s)) << process.report();
  EXPECT_TRUE(queued("DOCCYRILLIC")) << process.report();
  expect_clean_stop(process);
}

// A document sent again whose id is queued already: 500, no content, the
// reason in "Error-Message" (what a client that resends after a lost answer
// reads as "already queued").
TEST_F(OperationTest, ADuplicateUploadIsAnsweredWithItsReasonInTheHeader) {
  const std::string id = "DUPLICATEUPLOAD00000000000000001";
  const std::string file = root_.temp_folder() + "upload.xml";
  write_file(file, small_document(id, "D-1"));
  const uint16_t port = free_tcp_port();
  DaemonProcess process(root_, {"--port=" + std::to_string(port)}, 0, {kFastCycles});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  std::vector<std::string> answers;
  for (int i = 0; i < 2; ++i)
    answers.push_back(upload_document(file, port, root_.temp_folder() + "answer-" + std::to_string(i) + ".txt"));
  EXPECT_NE(answers[0].find("HTTP/1.1 201 Created"), std::string::npos) << answers[0];
  const std::string& second = answers[1];
  EXPECT_EQ(second.rfind("HTTP/1.1 500 ", 0), 0u) << second;
  EXPECT_NE(second.find("Content-Type: text/plain"), std::string::npos) << second;
  EXPECT_NE(second.find("duplicate document id (" + id + ") detected - upload cancelled"), std::string::npos)
      << second;
  const size_t body = second.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(second.substr(body + 4), "") << second;
  expect_clean_stop(process);
}

// Imports docs/examples/first-document-settings.xml into the store of
// `root` as the README does: the placeholders filled into a copy (as its
// sed, md5sum and base64 commands fill them), then vxcfgimport on the copy
// with the root's environment. Checks a few values as the daemon reads them.
void import_first_document_settings(DaemonRoot& root) {
  const std::string engine = read_file(VX_FAKE_ENGINE_PATH);
  ASSERT_FALSE(engine.empty());
  std::string md5 = TvxMD5::GetMD5FromString(engine);
  std::transform(md5.begin(), md5.end(), md5.begin(), [](unsigned char c) { return std::toupper(c); });
  const std::vector<std::pair<std::string, std::string>> placeholders = {
      {"${ROOT}", root.root()}, {"${ENGINE_MD5}", md5}, {"${ENGINE_BASE64}", TvxBase64::StrToBase64(engine, false)}};
  std::string settings = read_file(std::string(VX_SOURCE_DIR) + "/docs/examples/first-document-settings.xml");
  for (const auto& [name, text] : placeholders)
    for (size_t at = settings.find(name); at != std::string::npos; at = settings.find(name, at + text.size()))
      settings.replace(at, name.size(), text);
  const std::string copy = root.temp_folder() + "first-document-settings.xml";
  write_file(copy, settings);

  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = root.temp_folder() + "vxcfgimport.txt";
  options.environment = root.environment();
  ChildProcess child;
  ASSERT_TRUE(start_process({VX_CFGIMPORT_PROGRAM, copy}, options, child));
  uint32_t code = 99;
  ASSERT_TRUE(child.wait(60s, code));
  ASSERT_EQ(code, 0u) << read_file(options.output_file);

  AsDaemonRoot as_root(root);
  TvxConfigManager store(true, u"", u"vx_configuration");
  const std::u16string daemon_key = u"/velmo/Software/velmo kesp daemon/";
  const std::u16string engine_key = u"/velmo/Engines/Export/FirstExport/";
  EXPECT_EQ(store.GetConfigValue(daemon_key + u"Basics", u"HotFolderInterval", Variant(0), false).to_int64(), 1);
  EXPECT_EQ(store.GetConfigValue(daemon_key + u"Hot folders/First", u"Path", Variant(u""), false),
            Variant(utf8_to_utf16(root.root() + "in/*.xml")));
  EXPECT_TRUE(TvxTypes::VarToBoolean(
      store.GetConfigValue(daemon_key + u"Hot folders/First", u"OverwriteXMLConfig", Variant(false), false)));
  EXPECT_EQ(store.GetConfigValue(engine_key, u"LibraryHash Linux64", Variant(u""), false), Variant(utf8_to_utf16(md5)));
}

// A root that the first start made, with the values of the example.
void prepare_first_document_root(DaemonRoot& root) {
  {
    DaemonProcess first(root, {"--port=" + std::to_string(free_tcp_port())});
    ASSERT_TRUE(first.wait_for_line("waiting for some work")) << first.report();
    expect_clean_stop(first);
  }
  ASSERT_NO_FATAL_FAILURE(import_first_document_settings(root));
  fs::create_directories(root.root() + "in");
}

// The README's "A first document": docs/examples/first-document-settings.xml
// imported with vxcfgimport into the store of a root that the first start
// made, then docs/examples/first-document.xml dropped into the hot folder;
// the document is imported, exported once through the fake plug-in and
// leaves the queue.
TEST(FirstDocumentExample, TheExampleValuesPutADocumentThrough) {
  DaemonRoot root;  // nothing installed: the first start makes the embedded default
  ASSERT_NO_FATAL_FAILURE(prepare_first_document_root(root));
  DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  fs::copy_file(std::string(VX_SOURCE_DIR) + "/docs/examples/first-document.xml", root.root() + "in/first.xml");
  const std::string export_log = root.root() + "log/first-export.txt";
  int begun = 0, done = 0;
  const auto deadline = SteadyClock::now() + 120s;
  while (done == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    if (fs::exists(export_log)) count_engine_exports({read_file(export_log)}, "FIRST-1", begun, done);
  }
  EXPECT_EQ(done, 1) << process.report();
  EXPECT_FALSE(fs::exists(root.root() + "in/first.xml"));
  EXPECT_TRUE(process.wait_for_line("processing queue record with id FIRSTDOCUMENT0000000000000000001", 0s))
      << process.report();
  expect_clean_stop(process);
  count_engine_exports({read_file(export_log)}, "FIRST-1", begun, done);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(done, 1);
}

// vxcfgimport before the first start: the link file it looked for is
// named at once, and nothing is imported.
TEST(FirstDocumentExample, AnImportBeforeTheFirstStartNamesTheLinkFile) {
  DaemonRoot root;  // nothing installed yet
  const std::string settings = root.temp_folder() + "settings.xml";
  write_file(settings, read_file(std::string(VX_SOURCE_DIR) + "/docs/examples/first-document-settings.xml"));
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = root.temp_folder() + "vxcfgimport.txt";
  options.environment = root.environment();
  ChildProcess child;
  ASSERT_TRUE(start_process({VX_CFGIMPORT_PROGRAM, settings}, options, child));
  uint32_t code = 99;
  ASSERT_TRUE(child.wait(60s, code));
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(read_file(options.output_file),
            "vxcfgimport: no database link (" + root.root() + "cfg/vxsyscfg.udl not found)\n");
}

// Names outside the 8-bit code page: document XMLs named in Cyrillic and in
// Chinese dropped into the hot folder, and a document uploaded over HTTP,
// each with a blob named in its script, are imported and exported once
// through the fake plug-in, which gets each blob's file and name as they
// are. The hot folder's log line keeps the 8-bit text of the file name.
TEST(NamesOutsideTheCodePage, DocumentsAreImportedAndExportedUnderTheirNames) {
  DaemonRoot root;
  ASSERT_NO_FATAL_FAILURE(prepare_first_document_root(root));
  const uint16_t port = free_tcp_port();
  DaemonProcess process(root, {"--port=" + std::to_string(port)});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  // An upload names its export service itself; the hot folder's documents
  // get the folder's.
  auto document = [](const std::string& id, const std::string& doc_no, const std::string& blob_name,
                     const std::string& options = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"" + id + "\">\n  <Options>" + options +
           "</Options>\n  <Content>\n    <Index><Field Name=\"DocNo\">" + doc_no +
           "</Field></Index>\n    <Blobs><Blob><Name>" + blob_name +
           "</Name><Extension>.txt</Extension><Data><![CDATA[" + TvxBase64::StrToBase64("text of " + doc_no, false) +
           "]]></Data></Blob></Blobs>\n  </Content>\n</vxDocument>\n";
  };
  const struct {
    std::string file, id, doc_no, blob_name;
  } dropped[] = {
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.xml", "NAMECYRILLIC0000000000000000001", "NAME-1",
       "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB"},
      {"\xE5\x8F\x91\xE7\xA5\xA8.xml", "NAMECHINESE00000000000000000001", "NAME-2", "\xE5\x8F\x91\xE7\xA5\xA8"},
  };
  for (const auto& d : dropped) write_file(root.root() + "in/" + d.file, document(d.id, d.doc_no, d.blob_name));
  // "文档" uploaded.
  const std::string uploaded_name = "\xE6\x96\x87\xE6\xA1\xA3";
  const std::string upload = root.temp_folder() + "upload.xml";
  write_file(upload, document("NAMEUPLOADED0000000000000000001", "NAME-3", uploaded_name,
                                 "<Exportservice>FirstExport</Exportservice>"));
  {
    const std::string answer = upload_document(upload, port, root.temp_folder() + "answer.txt");
    EXPECT_NE(answer.find("HTTP/1.1 201 Created"), std::string::npos) << answer;
  }
  const std::string export_log = root.root() + "log/first-export.txt";
  auto exported = [&](const std::string& doc_no, int& begun, int& done) {
    count_engine_exports({fs::exists(export_log) ? read_file(export_log) : std::string()}, doc_no, begun, done);
    return done;
  };
  int begun = 0, done = 0;
  const auto deadline = SteadyClock::now() + 100s;
  while (SteadyClock::now() < deadline &&
         (exported("NAME-1", begun, done) == 0 || exported("NAME-2", begun, done) == 0 ||
          exported("NAME-3", begun, done) == 0))
    std::this_thread::sleep_for(200ms);
  for (const char* doc_no : {"NAME-1", "NAME-2", "NAME-3"}) {
    exported(doc_no, begun, done);
    EXPECT_EQ(done, 1) << doc_no << "\n" << process.report();
  }
  // The hot folder took its two files, and logged each under the 8-bit
  // text of its name.
  EXPECT_TRUE(fs::is_empty(root.root() + "in"));
  for (const auto& d : dropped) {
    const std::string eight_bit = utf16_to_utf8(ansi_to_utf16(utf16_to_ansi(utf8_to_utf16(d.file))));
    EXPECT_TRUE(process.wait_for_line("uploading " + root.root() + "in/" + eight_bit, 0s))
        << eight_bit << "\n" << process.report();
  }
  expect_clean_stop(process);
  // The plug-in got each blob's name as it is and a file it could read.
  const std::string log = read_file(export_log);
  for (const std::string& name : {dropped[0].blob_name, dropped[1].blob_name, uploaded_name})
    EXPECT_NE(log.find("510|" + name), std::string::npos) << name << "\n" << log;
}

}  // namespace
}  // namespace vx::test
