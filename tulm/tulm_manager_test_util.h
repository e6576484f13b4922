// Test fixture for the TULM manager (tests only): a TEST_P over the two
// engines with a private registry folder naming an install root whose link
// file points at the case's database (system tables with the TULM tables
// created), UTC as local time, a fixed clock, a store object of the test's
// own to write work-queue nodes, and managers whose worker waits for ticks
// the test drives. TvxTULMManagerSeam reaches the manager's private fields.
// The document tests add documents and files of the test's own, read the
// audit trail and inject failures with database triggers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/vx_config_manager.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/db/db_test_support.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "queue/queue_check_thread.h"
#include "queue/queue_record_fill.h"
#include "runtime/database_schema.h"
#include "runtime/doc_log_settings.h"
#include "runtime/vx_console_tools.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"
#include "tulm/vx_tulm_manager.h"

struct TvxTULMManagerSeam {
  static void set_work_queues(TvxTULMManager& manager, TvxTULMWorkQueues list) {
    manager.set_work_queues(std::make_shared<const TvxTULMWorkQueues>(std::move(list)));
  }
  static bool doc_log(TvxTULMManager& manager, const std::u16string& text, const TIdType& doc_id) {
    return manager.DocLog(vxLog_Create, text, doc_id, TIdType(), u"", u"", TvxMetaData());
  }
  static std::u16string log(TvxTULMManager& manager, const std::u16string& text) {
    return manager.Log(vxLog_Warning, text, u"localhost", 0, vxLOT_System);
  }
  static const std::u16string& temp_path(const TvxTULMManager& m) { return m.FTempPath; }
  static const std::u16string& pub_temp_path(const TvxTULMManager& m) { return m.FPubTempPath; }
  static const std::u16string& supply_folder(const TvxTULMManager& m) { return m.FPubSupplyFolder; }
  static const std::u16string& training_path(const TvxTULMManager& m) { return m.FTrainingPath; }
  static const std::u16string& ocr_cache_path(const TvxTULMManager& m) { return m.FOCRCachePath; }
  static bool instant_training(const TvxTULMManager& m) { return m.FInstantTraining; }
  static int32_t stack_counter(const TvxTULMManager& m) { return m.FStackIdCounter; }
  static const std::u16string& stack_template(const TvxTULMManager& m) { return m.FStackIdTemplate; }
  static int32_t stack_num_length(const TvxTULMManager& m) { return m.FStackIdNumLength; }
  static std::string meta_table(const TvxTULMManager& m) { return m.meta_table(); }
  // Paths the manager's own store object resolved without its node cache.
  static uint64_t store_level_queries(const TvxTULMManager& m) { return m.FConfigManager->LevelQueryCount(); }
  // Runs between building a cache rebuild's lists and putting them in place.
  static void before_cache_swap(TvxTULMManager& m, std::function<void()> hook) { m.FBeforeCacheSwap = std::move(hook); }
};

namespace vx::test {

inline const std::u16string kTulmBasics = u"/velmo/Software/velmo tulm daemon/Basics";
inline const std::u16string kTulmQueues = u"/velmo/Software/velmo tulm daemon/Queues";

// One value of a node the test writes.
struct TulmValue {
  std::u16string name;
  Variant value;
};

class TulmManagerTest : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    saver_ = std::make_unique<ProcessSettingsSaver>();
    registry_ = std::make_unique<ScopedRegistryFolder>(folder_ / "registry");
    zone_ = std::make_unique<ScopedTimeZone>("UTC");
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
    root_ = folder_ / "velmo/";
    std::filesystem::create_directories(root_ + "cfg");
    Variant path(utf8_to_utf16(root_));
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Path", path, true));
    ASSERT_TRUE(TvxTools::CreateUDLFile(utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), db().connection_string()));
    Connection connection;
    db().open(connection);
    create_system_tables(connection);
    // Level 3 writes the create, modify, delete and error audit lines.
    doc_log_settings_reader_setting().set([](const std::u16string&) {
      DocLogSettings settings;
      settings.doc_log_level = 3;
      return std::optional<DocLogSettings>(settings);
    });
  }
  void TearDown() override {
    writer_.reset();
    scoped_clock_.reset();
    zone_.reset();
    registry_.reset();
    saver_.reset();
    DbEngineTest::TearDown();
  }

  bool postgres() const { return GetParam() == DbEngine::postgresql; }

  // The test's own store object on the installation's store.
  TvxConfigManager& store() {
    if (!writer_) {
      writer_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
      writer_->RaiseExceptions = true;
    }
    return *writer_;
  }
  void set_values(const std::u16string& node, const std::vector<TulmValue>& values) {
    for (const TulmValue& v : values)
      ASSERT_TRUE(store().SetConfigValue(node, v.name, v.value)) << utf16_to_utf8(v.name);
  }
  // A work-queue node below the Queues node ("/QUARNEL/Invoices").
  void queue_node(const std::u16string& path, const std::vector<TulmValue>& values) {
    set_values(kTulmQueues + path, values);
  }
  // An active queue with its id and further values.
  void active_queue(const std::u16string& path, const std::u16string& id, std::vector<TulmValue> values = {}) {
    values.insert(values.begin(), {{u"Id", Variant(id)}, {u"Active", Variant(true)}});
    queue_node(path, values);
  }

  // Console tools that keep their lines in memory only (IntLogLines).
  std::unique_ptr<TvxConsoleTools> log_target() {
    auto tools = std::make_unique<TvxConsoleTools>(false);
    tools->LogFile = utf8_to_utf16(folder_ / "tulm-log");
    tools->LogToFile = false;
    tools->AsService = true;
    return tools;
  }
  // The logged lines that end with text.
  static size_t logged(TvxConsoleTools& tools, const std::u16string& text) {
    size_t count = 0;
    for (const std::u16string& line : tools.IntLogLines())
      if (line.ends_with(text)) ++count;
    return count;
  }
  // Whether a logged line holds text.
  static bool logged_containing(TvxConsoleTools& tools, const std::string& text) {
    for (const std::u16string& line : tools.IntLogLines())
      if (u8(line).find(text) != std::string::npos) return true;
    return false;
  }

  // A manager whose worker waits for the ticks of ticks_.
  std::unique_ptr<TvxTULMManager> manager() { return std::make_unique<TvxTULMManager>(ticks_); }

  // Runs statements, or reads rows, on a connection of the test's own.
  void run(const std::string& sql) {
    Connection connection;
    db().open(connection);
    connection.run_script(sql);
  }
  ResultSet rows(const std::string& sql) {
    Connection connection;
    db().open(connection);
    return Statement(connection, sql).query();
  }

  // --- Documents ------------------------------------------------------------------------

  // The audit level of managers made from now on: 3 writes the create,
  // modify, delete and error lines; 4 also the meta, blob, subject and
  // debug lines (one connection each, slow on PostgreSQL).
  void audit_level(int32_t level) {
    doc_log_settings_reader_setting().set([level](const std::u16string&) {
      DocLogSettings settings;
      settings.doc_log_level = level;
      return std::optional<DocLogSettings>(settings);
    });
  }
  // The audit lines of a document as "type: text" lines, oldest first.
  std::string audit(const TIdType& id) {
    std::string lines;
    const ResultSet set = rows("SELECT LOGTYPE, LOGTEXT FROM vx_log WHERE DOCID = '" + id.str() + "' ORDER BY ID");
    for (size_t row = 0; row < set.row_count(); ++row)
      lines += u8(set.text(row, "LOGTYPE")) + ": " + u8(set.text(row, "LOGTEXT")) + "\n";
    return lines;
  }
  // A trigger that makes every `event` ("INSERT", "UPDATE") of `table`
  // whose `condition` holds (a condition on NEW: "NEW.SORTID = 1") fail.
  void fail_writes(const std::string& table, const std::string& event, const std::string& condition) {
    if (postgres()) {
      run("CREATE OR REPLACE FUNCTION vx_fail() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
          "'injected failure'; END $$");
      run("CREATE TRIGGER vx_fail_" + table + " BEFORE " + event + " ON " + table + " FOR EACH ROW WHEN (" + condition +
          ") EXECUTE FUNCTION vx_fail()");
    } else {
      run("CREATE TRIGGER vx_fail_" + table + " BEFORE " + event + " ON " + table + " WHEN " + condition +
          " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
  }
  void fail_inserts(const std::string& table, const std::string& condition) { fail_writes(table, "INSERT", condition); }
  // A file of the test's folder with the bytes; its path.
  std::u16string test_file(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_bytes_file(path, bytes);
    return utf8_to_utf16(path);
  }
  static std::string file_bytes(const std::u16string& path) {
    std::string bytes;
    if (!read_whole_file(utf16_to_utf8(path), bytes)) bytes = "(unreadable)";
    return bytes;
  }
  static bool file_exists(const std::u16string& path) { return std::filesystem::exists(utf16_to_utf8(path)); }
  // The blob root of the managers: the install root's data folder + "tulm/".
  std::string blob_root() const { return root_ + "data/tulm/"; }

  // A new IDLE document of Peter from host1 with text fields (name, value).
  static TDocumentQueueRecord document(const std::vector<std::pair<std::u16string, std::u16string>>& fields = {}) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.State = vxQS_Idle;
    record.UserName = u"Peter";
    record.Client = u"host1";
    record.Application = u"invoices";
    for (const auto& [name, value] : fields) AddQueueRecordMetaField(record, name, value, 100, false);
    return record;
  }
  // A blob that brings its bytes.
  static TvxBlob data_blob(const std::string& bytes, const std::u16string& extension, const std::u16string& mime,
                           const std::u16string& name = u"page") {
    TvxBlob blob;
    blob.BlobData = bytes;
    blob.BlobSize = static_cast<int64_t>(bytes.size());
    blob.Extension = extension;
    blob.MimeType = mime;
    blob.BlobName = name;
    blob.PageCount = -1;
    return blob;
  }
  // A blob given by its file.
  static TvxBlob file_blob(const std::u16string& path, const std::u16string& extension) {
    TvxBlob blob;
    blob.BlobLink = path;
    blob.OrgLink = path;
    blob.BlobSize = static_cast<int64_t>(file_bytes(path).size());
    blob.Extension = extension;
    blob.PageCount = -1;
    return blob;
  }
  // Rows of the TULM tables.
  ResultSet tack_row(const TIdType& id) { return rows("SELECT * FROM vx_tulm_tacks WHERE ID = '" + id.str() + "'"); }
  ResultSet blob_rows_of(const TIdType& tack) {
    return rows("SELECT * FROM vx_tulm_blobs WHERE TACKID = '" + tack.str() + "' ORDER BY SORTID");
  }
  int64_t count_of(const std::string& sql) { return rows(sql).value(0, 0).to_int64(); }
  // A blob row inserted directly (a loose blob when tack is "''" or "NULL").
  void insert_blob_row(const std::string& id, const std::string& queue, int sort, const std::string& tack = "''",
                       const std::string& state = "IDLE", const std::string& extension = ".pdf",
                       const std::string& user = "Peter") {
    run(blob_row_sql(id, queue, sort, tack, state, extension, user));
  }
  static std::string blob_row_sql(const std::string& id, const std::string& queue, int sort,
                                  const std::string& tack = "''", const std::string& state = "IDLE",
                                  const std::string& extension = ".pdf", const std::string& user = "Peter") {
    return "INSERT INTO vx_tulm_blobs (ID, SORTID, TACKID, QUEUEID, STATE, EXTENSION, USERNAME, BLOBLINK, "
           "CREATIONDATE) VALUES ('" +
           id + "', " + std::to_string(sort) + ", " + tack + ", '" + queue + "', '" + state + "', '" + extension +
           "', '" + user + "', '" + id + extension + "', '" + std::to_string(1000 + sort) + "');\n";
  }

  // A document row of the queue; `second` (0 to 59) orders the creation
  // dates.
  void tack(const std::string& id, const std::string& queue, const std::string& stack, int priority, int second,
            const std::string& state = "EXPORT") {
    run(tack_sql(id, queue, stack, priority, second, state));
  }
  static std::string tack_sql(const std::string& id, const std::string& queue, const std::string& stack, int priority,
                              int second, const std::string& state = "EXPORT") {
    const std::string date = TvxDateTime::DateTimeToTimeStampStr(EncodeDateTime(2024, 1, 1, 0, 0, second, 0), false);
    return "INSERT INTO vx_tulm_tacks (ID, QUEUEID, STACKID, STATE, PRIORITY, CREATIONDATE, CHANGEDATE, USERNAME, "
           "CLIENT, KEYHASH) VALUES ('" +
           id + "', '" + queue + "', '" + stack + "', '" + state + "', " + std::to_string(priority) + ", '" + date +
           "', '" + date + "', 'Peter', 'host1', 'K" + id + "');\n";
  }
  // A blob row of a document with its file and its first page image.
  void blob(const std::string& id, const std::string& tack_id, const std::string& queue, int sort) {
    run(blob_with_files(id, tack_id, queue, sort));
  }
  // The same, the row's statement returned to be run with others.
  std::string blob_with_files(const std::string& id, const std::string& tack_id, const std::string& queue, int sort) {
    test_file("velmo/data/tulm/" + queue + "/" + id + ".pdf", "bytes of " + id);
    test_file("velmo/data/tulm/cache/" + id.substr(0, 2) + "/" + id + "_00000.jpg", "page");
    return blob_row_sql(id, queue, sort, "'" + tack_id + "'");
  }

  std::shared_ptr<FixedClock> clock_ = FixedClock::at_utc(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));
  std::shared_ptr<DrivenCheckTicks> ticks_ = std::make_shared<DrivenCheckTicks>();
  TempDir folder_{"vx-tulmtest-"};
  std::string root_;

 private:
  std::unique_ptr<ProcessSettingsSaver> saver_;
  std::unique_ptr<ScopedRegistryFolder> registry_;
  std::unique_ptr<ScopedTimeZone> zone_;
  std::unique_ptr<ScopedClock> scoped_clock_;
  std::unique_ptr<TvxConfigManager> writer_;
};

}  // namespace vx::test
