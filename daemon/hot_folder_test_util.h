// Fixture of the hot-folder tests (tests only): an installed layout over a
// fresh database of the engine (SQLite, or one of the PostgreSQL test
// cluster) with the system tables, a test key ring, and the context of the
// primary as start-up leaves it for the hot-folder thread: memory log at
// trace level, queue manager with its blob folder, one hot folder "Hot" on
// a folder of the test ("*.xml"). Helpers write document XML and ZUV
// exports, list the folder, read the queue table, and make the queue
// refuse inserts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "engines/engine_manager_test_util.h"
#include "platform/db/connection.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/file_test_util.h"

namespace vx::test {

class HotFolderTest : public InstalledLayoutTest, public ::testing::WithParamInterface<DbEngine> {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    db_ = std::make_unique<TestDatabase>(GetParam());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
    install(db_->connection_string(), true);
    data_home_ = std::make_unique<ScopedEnvValue>("XDG_DATA_HOME", base_ + "/data-home/");
    hot_ = base_ + "/hot/";
    std::filesystem::create_directories(hot_);
    std::filesystem::create_directories(base_ + "/blobs");
    context_ = std::make_unique<TDaemonContext>(TDaemonOptions{});
    context_->InstanceId = 0;
    context_->ConsoleTools = make_memory_console_tools();
    context_->ConsoleTools->SetLogSettings(u"", false, 5, 5000);
    context_->QueueManager = std::make_unique<TvxQueueManager>();
    context_->QueueManager->BlobPath = utf8_to_utf16(base_ + "/blobs/");
    add_folder("Hot", hot_);
  }
  void TearDown() override {
    context_.reset();
    data_home_.reset();
    db_.reset();
    InstalledLayoutTest::TearDown();
  }

  bool postgres() const { return GetParam() == DbEngine::postgresql; }

  // An active hot folder on `folder` (ending with "/") with the mask.
  TvxKESPHotFolder& add_folder(const std::string& name, const std::string& folder, const std::string& mask = "*.xml") {
    TvxKESPHotFolder f;
    f.Active = true;
    f.Name = utf8_to_utf16(name);
    f.Path = utf8_to_utf16(folder + mask);
    f.QueueState = vxQS_Idle;
    f.SourceAppName = u"HotApp";
    context_->HotFolders.push_back(f);
    return context_->HotFolders.back();
  }
  TvxKESPHotFolder& folder(size_t index = 0) { return context_->HotFolders.at(index); }

  void configure(const std::function<void(TDaemonSettings&)>& change) {
    auto settings = std::make_shared<TDaemonSettings>(*context_->Settings.Get());
    change(*settings);
    context_->Settings.Publish(settings);
  }

 public:
  // A document XML: the root's Id (none when empty), its options, fields
  // ("name=value") and one referenced blob per reference ("4711.pdf").
  static std::string document_xml(const std::string& id, const std::vector<std::string>& fields,
                                  const std::vector<std::string>& references = {}, const std::string& options = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument";
    if (!id.empty()) xml += " Id=\"" + id + "\"";
    xml += ">\n  <Options>" + options + "</Options>\n  <Content>\n    <Index>";
    for (const std::string& field : fields) {
      const size_t eq = field.find('=');
      xml += "<Field Name=\"" + field.substr(0, eq) + "\">" + field.substr(eq + 1) + "</Field>";
    }
    xml += "</Index>\n    <Blobs>";
    for (const std::string& reference : references) {
      const size_t dot = reference.rfind('.');
      xml += "<Blob><Extension>" + reference.substr(dot) + "</Extension><Reference>" + reference.substr(0, dot) +
             "</Reference></Blob>";
    }
    return xml + "</Blobs>\n  </Content>\n</vxDocument>\n";
  }
  // A ZUV export: fields ("name=value", written as they stand) and
  // document paths.
  static std::string zuv_export(const std::vector<std::string>& fields, const std::vector<std::string>& documents) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n  <file id=\"4711\" type=\"invoice\">\n";
    for (const std::string& field : fields) {
      const size_t eq = field.find('=');
      xml += "    <field name=\"" + field.substr(0, eq) + "\">" + field.substr(eq + 1) + "</field>\n";
    }
    for (const std::string& document : documents) xml += "    <document>" + document + "</document>\n";
    return xml + "  </file>\n</files>\n";
  }

 protected:
  void put(const std::string& name, const std::string& bytes) {
    const std::string path = hot_ + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(write_file(path, bytes)) << path;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(hot_ + name); }
  // The entries of the hot folder (a sub-folder's name ends with "/"), sorted.
  std::vector<std::string> entries(const std::string& folder = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? hot_ : folder))
      names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> lines() const { return logged_texts(*context_->ConsoleTools); }
  int count(const std::string& text) const {
    const std::vector<std::string> all = lines();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
  int count_prefix(const std::string& prefix) const {
    int found = 0;
    for (const std::string& line : lines()) found += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return found;
  }
  void clear_log() { context_->ConsoleTools->ClearIntLog(); }

  // Statements on a connection of the test's own.
  void run(const std::string& sql) { db_->run_script(sql); }
  ResultSet rows(const std::string& sql) { return db_->query(sql); }
  // The ids of the queued documents, sorted.
  std::vector<std::string> queued_ids() {
    const ResultSet set = rows("SELECT ID FROM vx_queue WHERE SUBID = 0 ORDER BY ID");
    std::vector<std::string> ids;
    for (size_t row = 0; row < set.row_count(); ++row) ids.push_back(utf16_to_utf8(set.text(row, "ID")));
    return ids;
  }
  // The queued record (with blob data), read through a queue manager.
  TDocumentQueueRecord queued(const std::string& id) {
    TvxQueueManager manager;
    manager.BlobPath = context_->QueueManager->BlobPath;
    TDocumentQueueRecord record;
    EXPECT_TRUE(manager.GetQueueRecord(record, TIdType(id), -1, true)) << utf16_to_utf8(manager.Message);
    return record;
  }
  // The bytes of a queued blob: its data, or its file in the blob folder.
  static std::string blob_bytes(const TvxBlob& blob) {
    return blob.BlobData.empty() ? read_file(utf16_to_utf8(blob.BlobLink)) : blob.BlobData;
  }
  // A trigger that makes every insert into the queue fail; allow_inserts
  // removes it.
  void refuse_inserts() {
    if (postgres()) {
      run("CREATE FUNCTION vx_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'insert "
          "refused'; END $$");
      run("CREATE TRIGGER vx_refuse BEFORE INSERT ON vx_queue FOR EACH ROW EXECUTE FUNCTION vx_refuse()");
    } else {
      run("CREATE TRIGGER vx_refuse BEFORE INSERT ON vx_queue BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
    }
  }
  void allow_inserts() { run(postgres() ? "DROP TRIGGER vx_refuse ON vx_queue" : "DROP TRIGGER vx_refuse"); }

  ScopedTestKeyRing key_ring_;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<TDaemonContext> context_;
  std::string hot_;

 private:
  std::unique_ptr<ScopedEnvValue> data_home_;
};

}  // namespace vx::test
