// Test fixture of the document pipeline (tests only): an installation whose
// database is a fresh one of the engine (SQLite or the PostgreSQL test
// cluster), a key ring, the fake engine plug-in stored as export services,
// stored scripts and schemes, and a daemon context with memory log, queue,
// script and engine managers, its own connections, a temp, engine and blob
// folder and a fixed clock. The context is made on first use: write the
// store first, since the managers cache nodes. Documents are written with
// the queue manager; rows are read and changed with a connection of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/document_pipeline.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/tulm_stand_in.h"
#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "scripting/vx_script_manager.h"
#include "testing/file_test_util.h"
#include "testing/utf16_test_util.h"

namespace vx::test {

// One document to write: id, stack, key fields, blobs (name, extension, data).
struct PipelineDocument {
  std::string id{};
  std::string stack_id = "STACK1";
  std::vector<std::pair<std::u16string, std::u16string>> fields = {{u"INVOICE", u"4711"}};
  std::vector<std::pair<std::u16string, std::string>> blobs = {{u".PDF", "pdf bytes"}};
  std::u16string export_service = u"Exp";
  std::u16string export_scheme{};
  std::u16string script_scheme{};
  std::u16string convert_scheme{};
  std::u16string destination = u"dest";
};

class DocumentPipelineTest : public InstalledLayoutTest, public ::testing::WithParamInterface<vx::DbEngine> {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    db_ = std::make_unique<TestDatabase>(GetParam());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
    data_home_ = std::make_unique<ScopedEnvValue>("XDG_DATA_HOME", base_ + "/data-home");
    install(db_->connection_string(), true);
    clock_ = std::make_unique<ScopedClock>(fixed_);
    db_->open(writer_);
    store_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
    temp_path_ = base_ + "/temp/";
    blob_path_ = base_ + "/blobs/";
    std::filesystem::create_directories(temp_path_);
    std::filesystem::create_directories(blob_path_);
    std::filesystem::create_directories(base_ + "/engines");
    store_export_engine(u"Exp");
  }
  void TearDown() override {
    context_.reset();
    store_.reset();
    writer_.close();
    clock_.reset();
    data_home_.reset();
    db_.reset();
    InstalledLayoutTest::TearDown();
  }

  bool postgres() const { return GetParam() == vx::DbEngine::postgresql; }

  // The fake as an export service logging into engine_log(name), with
  // `config` added ("fail=600").
  void store_export_engine(const std::u16string& name, const std::u16string& config = u"") {
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + name + u"/";
    const std::string bytes = read_file(VX_FAKE_ENGINE_PATH);
    ASSERT_FALSE(bytes.empty());
    std::u16string text = u"log=" + utf8_to_utf16(engine_log(name));
    if (!config.empty()) text += u";" + config;
    store_engine_library(*store_, node, bytes, text);
  }
  // The fake as a conversion engine logging into engine_log(name), with
  // `config` added ("results=1").
  void store_conversion_engine(const std::u16string& name, const std::u16string& config) {
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(vxET_ConversionEngine) + name + u"/";
    const std::string bytes = read_file(VX_FAKE_ENGINE_PATH);
    ASSERT_FALSE(bytes.empty());
    store_engine_library(*store_, node, bytes, u"log=" + utf8_to_utf16(engine_log(name)) + u";" + config);
  }
  void put(const std::u16string& node, const std::u16string& name, const std::u16string& value) {
    ASSERT_TRUE(store_->SetConfigValue(node, name, Variant(value))) << u8(node) << " " << u8(name);
  }
  // A one-step script scheme named like its script.
  void put_script_scheme(const std::u16string& name, const std::u16string& script) {
    put(u"/velmo/Scripts/" + name, u"Script", script);
    put(u"/velmo/Schemes/Scripting/" + name + u"/main", u"ScriptName", name);
    put(u"/velmo/Schemes/Scripting/" + name, u"Steps", u"main");
  }
  // An export scheme of steps, each the export service of that name.
  void put_export_scheme(const std::u16string& scheme, const std::vector<std::u16string>& services) {
    std::u16string steps;
    for (const std::u16string& service : services) {
      steps += (steps.empty() ? u"" : u",") + service;
      put(u"/velmo/Schemes/Export/" + scheme + u"/" + service, u"Exportservice", service);
    }
    put(u"/velmo/Schemes/Export/" + scheme, u"Steps", steps);
  }

  std::string engine_log(const std::u16string& name) const { return base_ + "/" + u8(name) + ".log"; }
  // The lines of an engine's log that begin with `prefix`, without it.
  std::vector<std::string> engine_lines(const std::u16string& name, const std::string& prefix) const {
    return file_lines_with_prefix(engine_log(name), prefix);
  }
  // Export runs of the service (code 600 once per export).
  int exports(const std::u16string& name = u"Exp") const { return static_cast<int>(engine_lines(name, "600|").size()); }

  TDaemonContext& context() {
    if (!context_) {
      TDaemonOptions options;
      options.InstanceId = 0;
      context_ = std::make_unique<TDaemonContext>(options);
      context_->ConsoleTools = make_memory_console_tools();
      context_->ConsoleTools->InstanceToken = "TOKEN7";
      context_->ScriptManager = std::make_unique<TvxScriptManager>();
      context_->EngineManager = std::make_unique<TvxEngineManager>();
      context_->TULMManager = std::make_unique<TvxTULMManagerStandIn>();
      context_->QueueManager = std::make_unique<TvxQueueManager>();
      context_->TempPath = utf8_to_utf16(temp_path_);
      context_->EngineFolder = utf8_to_utf16(base_ + "/engines/");
      context_->Connections.Open(*context_->ConsoleTools, 1000);
      configure([](TDaemonSettings&) {});
    }
    return *context_;
  }
  // Publishes the settings with the test's folders and `change` applied.
  void configure(const std::function<void(TDaemonSettings&)>& change) {
    auto settings = std::make_shared<TDaemonSettings>(*context().Settings.Get());
    settings->BlobPath = utf8_to_utf16(blob_path_);
    settings->BackupPath = utf8_to_utf16(base_ + "/backup/%docid/");
    change(*settings);
    context_->Settings.Publish(settings);
  }

  // Writes the document through the queue manager; its key hash.
  std::string write(const PipelineDocument& document) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = TIdType(document.id);
    record.StackId = TIdType(document.stack_id);
    record.State = vxQS_Idle;
    record.Task = vxQT_Export;
    record.UserName = u"anna";
    record.Client = u"host7";
    record.ExportService = document.export_service;
    record.ExportScheme = document.export_scheme;
    record.ScriptScheme = document.script_scheme;
    record.ConvertScheme = document.convert_scheme;
    record.Destination = document.destination;
    for (const auto& [name, value] : document.fields) AddQueueRecordMetaField(record, name, value, 100, false);
    int n = 0;
    for (const auto& [extension, data] : document.blobs)
      AddQueueRecordBlob(record, u"", u"blob" + utf8_to_utf16(std::to_string(++n)), data, u"", extension, false, u"",
                         u"Invoice", "", -1, -1, vxCM_None);
    TvxQueueManager& queue = *context().QueueManager;
    EXPECT_TRUE(queue.CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"test")) << u8(queue.Message);
    return std::string(vx::trim_view(column(document.id, "KEYHASH")));
  }
  // A job of these documents (all active) on one stack.
  static TProcessQueueEntry job_of(const std::string& stack_id,
                                   const std::vector<std::pair<std::string, std::string>>& ids_and_hashes) {
    TProcessQueueEntry job;
    job.Active = true;
    job.InProcess = true;
    job.JobId = stack_id;
    job.StackId = stack_id;
    for (const auto& [id, hash] : ids_and_hashes) job.Records.push_back({true, TIdType(id), TIdType(hash)});
    return job;
  }
  // Writes the document and runs the pipeline on it as a job of its own.
  void write_and_process(const PipelineDocument& document) {
    const std::string hash = write(document);
    TProcessQueueEntry job = job_of(document.stack_id, {{document.id, hash}});
    ProcessJobRecord(context(), job, 0);
  }

  // The lines logged since the last call, each as "type: text".
  std::vector<std::string> new_lines() {
    std::vector<std::string> lines;
    const TvxConsoleTools& tools = *context().ConsoleTools;
    for (int32_t i = lines_seen_; i < tools.IntLog.Count(); ++i) {
      const TvxLogRecord record = TvxConsoleTools::ParseLogLineW(tools.IntLog.Get(i));
      lines.push_back(u8(record.LogType) + ": " + u8(record.Text));
    }
    lines_seen_ = tools.IntLog.Count();
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& held : lines)
      if (held == line) return true;
    return false;
  }
  static bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& held : lines)
      if (held.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // A column of the header row as text; "missing" without the row.
  std::string column(const std::string& id, const std::string& name) {
    const vx::ResultSet rows = vx::Statement(writer_, "SELECT " + name + " FROM vx_queue WHERE ID = :ID AND SUBID = 0")
                                   .bind("ID", Variant(utf8_to_utf16(id)))
                                   .query();
    return rows.empty() ? "missing" : u8(rows.text(0, name));
  }
  int64_t count_rows(const std::string& id) {
    return vx::Statement(writer_, "SELECT COUNT(*) AS N FROM vx_queue WHERE ID = :ID")
        .bind("ID", Variant(utf8_to_utf16(id)))
        .query()
        .value(0, "N")
        .to_int64();
  }
  void run_sql(const std::string& sql) { vx::Statement(writer_, sql).execute(); }
  // "type text" of each audit entry of the document, in order.
  std::vector<std::string> audit_of(const std::string& id) {
    const vx::ResultSet rows =
        vx::Statement(writer_, "SELECT LOGTYPE, LOGTEXT FROM vx_log WHERE DOCID = :ID ORDER BY ID")
            .bind("ID", Variant(utf8_to_utf16(id)))
            .query();
    std::vector<std::string> entries;
    for (size_t i = 0; i < rows.row_count(); ++i)
      entries.push_back(u8(rows.text(i, "LOGTYPE")) + " " + u8(rows.text(i, "LOGTEXT")));
    return entries;
  }
  // A trigger that refuses the deletion of the rows of `id`, or
  // (`update_state`) the change of its header row to that state.
  void refuse(const std::string& id, const std::string& update_state = "") {
    if (update_state.empty())
      refuse_when("DELETE", "OLD.ID = '" + id + "'");
    else
      refuse_when("UPDATE", "NEW.ID = '" + id + "' AND NEW.STATE = '" + update_state + "'");
  }
  // A trigger that refuses the event on the rows meeting the condition.
  void refuse_when(const std::string& event, const std::string& when) {
    if (postgres()) {
      run_sql(
          "CREATE OR REPLACE FUNCTION vx_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
          "'refused by test'; END $$");
      run_sql("CREATE TRIGGER vx_refuse BEFORE " + event + " ON vx_queue FOR EACH ROW WHEN (" + when +
              ") EXECUTE FUNCTION vx_refuse()");
    } else {
      run_sql("CREATE TRIGGER vx_refuse BEFORE " + event + " ON vx_queue WHEN " + when +
              " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
  }
  void allow() { run_sql(postgres() ? "DROP TRIGGER vx_refuse ON vx_queue" : "DROP TRIGGER vx_refuse"); }
  // The files in the temp folder.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_path_))
      if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    return files;
  }
  std::string queue_date_text(TDateTime value) const { return TvxDateTime::DateTimeToTimeStampStr(value, false); }

  std::shared_ptr<FixedClock> fixed_ = FixedClock::at_utc(EncodeDateTime(2026, 12, 14, 8, 59, 0, 0));
  std::unique_ptr<ScopedClock> clock_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ScopedEnvValue> data_home_;
  ScopedTestKeyRing ring_;
  vx::Connection writer_;
  std::unique_ptr<TvxConfigManager> store_;
  std::string temp_path_;
  std::string blob_path_;
  std::unique_ptr<TDaemonContext> context_;
  int32_t lines_seen_ = 0;
};

}  // namespace vx::test
