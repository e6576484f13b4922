// Test fixture of the document script library (tests only): an installed
// layout on SQLite with the system tables (vx_queue and the TULM tables),
// an active TULM work queue with the id "Q", a key ring for the enciphered
// URL parameters, a work folder, and scripts run with D a new TvxDocument
// (freed at the end). tulm/fake_services_test_util.h brings the fake
// services and the process-wide class factory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "platform/db/statement.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "scripting/library_script_test_util.h"
#include "scripting/vx_scripter.h"
#include "testing/basic_test_util.h"
#include "tulm/fake_services_test_util.h"
#include "tulm/vx_document.h"

class DocumentLibraryTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
    work_ = base_ + "/work/";
    std::filesystem::create_directories(work_);
    store_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
    const std::u16string queue = u"/velmo/Software/velmo tulm daemon/Queues/Q";
    ASSERT_TRUE(store_->SetConfigValue(queue, u"Id", Variant(u"Q")));
    ASSERT_TRUE(store_->SetConfigValue(queue, u"Active", Variant(true)));
  }
  void TearDown() override {
    store_.reset();
    InstalledLayoutTest::TearDown();
  }

  // The script `body` with D := TvxDocument.Create before it and D.Free after it.
  Variant run(const std::string& body) { return vx::test::run_library_script(body, "TvxDocument", "D"); }
  std::string run_text(const std::string& body) { return vx::test::utf8_text(run(body)); }
  // The script error of `body`, "(no error)" when there is none.
  std::string error(const std::string& body) { return vx::test::library_script_error(body, "TvxDocument", "D"); }

  // The script `body` with D the caller's document (borrowed: the script
  // cannot free it), so the test reads the record afterwards.
  Variant run_on(TvxDocument& document, const std::string& body) {
    TvxScripter runner(true);
    vx::script::Engine& engine = *runner.Scripter();
    engine.AddObject(u"D", &document, *engine.FindClass(u"TvxDocument"));
    runner.SetSourceCode(
        vx::utf8_to_utf16("function TF(V); begin if V then Result := 'True' else Result := 'False'; end;\n" + body));
    return runner.Execute();
  }
  std::string error_on(TvxDocument& document, const std::string& body) {
    try {
      run_on(document, body);
    } catch (const vx::script::ScriptError& e) {
      return vx::utf16_to_utf8(e.ErrorMessage);
    }
    return "(no error)";
  }

  // A file of the work folder with the bytes; its path.
  std::string file(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(vx::test::write_file(work_ + name, bytes));
    return work_ + name;
  }
  // Rows of a table of the system database.
  int64_t count_of(const std::string& sql) {
    vx::Connection connection;
    vx::open_system_database(connection, u"Provider=SQLite;Data Source=data/system.db", vx::OpenOptions());
    return vx::Statement(connection, sql).query().value(0, 0).to_int64();
  }

  vx::test::ScopedTestKeyRing ring_;
  std::unique_ptr<TvxConfigManager> store_;
  std::string work_;
};
