// Test fixture for the queue manager (tests only): a TEST_P over the two
// engines with a private registry folder naming an install root whose link
// file points at the case's database (system tables and vx_queue created),
// UTC as local time, a fixed clock for the case, and helpers to build
// documents and read rows back. QueueManagerSeam reaches the manager's
// database type.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/db/db_test_support.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "runtime/database_schema.h"
#include "runtime/doc_log_settings.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::test {

struct QueueManagerSeam {
  static void force_database_type(TvxQueueManager& manager, TvxDatabaseType type) { manager.DatabaseType = type; }
};

class QueueManagerTest : public DbEngineTest {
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
    audit_level(3);
  }
  void TearDown() override {
    scoped_clock_.reset();
    zone_.reset();
    registry_.reset();
    saver_.reset();
    DbEngineTest::TearDown();
  }

  // The document log level of managers made from now on: 3 writes the
  // create, modify, delete and error entries; 4 also the meta, blob and
  // subject entries (one connection each, slow on PostgreSQL).
  void audit_level(int32_t level) {
    doc_log_settings_reader_setting().set([level](const std::u16string&) {
      DocLogSettings settings;
      settings.doc_log_level = level;
      return std::optional<DocLogSettings>(settings);
    });
  }

  bool postgres() const { return GetParam() == DbEngine::postgresql; }
  std::string blob_folder() const { return root_ + "data/blobs/"; }

  // Runs statements on a connection of the test's own.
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
  std::string text(const ResultSet& set, size_t row, const char* column) {
    return utf16_to_utf8(set.text(row, column));
  }
  // The document's rows in SUBID order.
  ResultSet document_rows(const TIdType& id) {
    return rows("SELECT * FROM vx_queue WHERE ID = '" + id.str() + "' ORDER BY SUBID");
  }
  // Audit entries of a document as "type: text" lines.
  std::string audit(const TIdType& id) {
    std::string lines;
    const ResultSet set = rows("SELECT LOGTYPE, LOGTEXT FROM vx_log WHERE DOCID = '" + id.str() + "' ORDER BY ID");
    for (size_t row = 0; row < set.row_count(); ++row)
      lines += text(set, row, "LOGTYPE") + ": " + text(set, row, "LOGTEXT") + "\n";
    return lines;
  }
  // A trigger that makes inserts of SUBID `subid` (or every DELETE) fail.
  void fail_statements(const std::string& when_insert_subid) {
    if (postgres()) {
      run("CREATE FUNCTION vx_fail() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'injected failure'; "
          "END $$");
      run(when_insert_subid.empty()
              ? "CREATE TRIGGER vx_fail BEFORE DELETE ON vx_queue FOR EACH ROW EXECUTE FUNCTION vx_fail()"
              : "CREATE TRIGGER vx_fail BEFORE INSERT ON vx_queue FOR EACH ROW WHEN (NEW.SUBID = " +
                    when_insert_subid + ") EXECUTE FUNCTION vx_fail()");
    } else {
      run(when_insert_subid.empty()
              ? "CREATE TRIGGER vx_fail BEFORE DELETE ON vx_queue BEGIN SELECT RAISE(ABORT, 'injected failure'); END"
              : "CREATE TRIGGER vx_fail BEFORE INSERT ON vx_queue WHEN NEW.SUBID = " + when_insert_subid +
                    " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    }
  }

  std::unique_ptr<TvxQueueManager> manager() { return std::make_unique<TvxQueueManager>(); }

  // A new IDLE export document with `blobs` in-memory blobs "b<n>.txt".
  static TDocumentQueueRecord document(int blobs = 0, TvxQueueState state = vxQS_Idle) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.State = state;
    record.Task = vxQT_Export;
    for (int i = 0; i < blobs; ++i)
      AddQueueRecordBlob(record, u"", utf8_to_utf16("b" + std::to_string(i)), "data" + std::to_string(i), u"",
                         u".txt", false, u"", u"", "", -1, -1, vxCM_None);
    return record;
  }

  std::shared_ptr<FixedClock> clock_ = FixedClock::at_utc(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));
  TempDir folder_{"vx-queuetest-"};
  std::string root_;

 private:
  std::unique_ptr<ProcessSettingsSaver> saver_;
  std::unique_ptr<ScopedRegistryFolder> registry_;
  std::unique_ptr<ScopedTimeZone> zone_;
  std::unique_ptr<ScopedClock> scoped_clock_;
};

}  // namespace vx::test
