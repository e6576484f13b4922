// Test fixture for the Dreva project storage (tests only): a TEST_P over the
// database engines with a private registry folder naming an install root
// whose link file points at the case's database (system tables created),
// a toolkit object, and a store object of the test's own that writes the
// nodes a load reads and inspects what a save wrote.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "testing/file_test_util.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"

class DrevaStorageTest : public vx::test::DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (const char* velmosys = getenv("VELMOSYS")) saved_velmosys_ = velmosys;
    unsetenv("VELMOSYS");
    registry_ = std::make_unique<vx::test::ScopedRegistryFolder>(folder_ / "registry");
    root_ = folder_ / "velmo/";
    for (const char* sub : {"cfg", "sys", "data"}) std::filesystem::create_directories(root_ + sub);
    ASSERT_TRUE(vx::test::write_file(root_ + "sys/vxmosrelsrv", "#!/bin/sh\n"));
    Variant path(vx::utf8_to_utf16(root_));
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Path", path, true));
    ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), db().connection_string()));
    vx::Connection connection;
    db().open(connection);
    vx::create_system_tables(connection);
    tools_ = std::make_unique<TvxDrevaTools>();
    store_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
  }
  void TearDown() override {
    store_.reset();
    tools_.reset();
    registry_.reset();
    if (saved_velmosys_) setenv("VELMOSYS", saved_velmosys_->c_str(), 1);
    DbEngineTest::TearDown();
  }

  TvxDrevaTools& tools() { return *tools_; }
  TvxConfigManager& store() { return *store_; }

  // The node of a project, or of a path below it ("Forms/A/Fields/F").
  static std::u16string project_node(const std::u16string& project, const std::u16string& below = u"") {
    return u"/velmo/Software/velmo Dreva/Projects/" + project + (below.empty() ? u"" : u"/" + below);
  }
  void set(const std::u16string& node, const std::u16string& name, const Variant& value) {
    ASSERT_TRUE(store_->SetConfigValue(node, name, value)) << vx::test::u8(store_->Message);
  }
  // A value as the test's own store reads it now (the empty text when missing).
  std::u16string text(const std::u16string& node, const std::u16string& name) {
    store_->ResetCache();
    return TvxTypes::VarToStr(store_->GetConfigValue(node, name, Variant(u""), false));
  }
  bool exists(const std::u16string& node) {
    store_->ResetCache();
    return store_->NodeExists(node, false);
  }
  // Every row of the configuration table (id, parent, name, type, value),
  // so a test sees that nothing was renamed, deleted or written.
  std::u16string table_snapshot() {
    vx::Connection connection;
    db().open(connection);
    const vx::ResultSet rows =
        vx::Statement(connection, "SELECT ID,PARENTID,KEYNAME,DATATYPE,KEYVALUE FROM vx_configuration ORDER BY ID")
            .query();
    std::u16string snapshot;
    for (size_t r = 0; r < rows.row_count(); ++r) {
      for (const char* column : {"ID", "PARENTID", "KEYNAME", "DATATYPE", "KEYVALUE"})
        snapshot += rows.text(r, column) + u"|";
      snapshot += u"\n";
    }
    return snapshot;
  }

  std::string root_;

 private:
  vx::test::TempDir folder_{"vx-drevastore-"};
  std::unique_ptr<vx::test::ScopedRegistryFolder> registry_;
  std::unique_ptr<TvxDrevaTools> tools_;
  std::unique_ptr<TvxConfigManager> store_;
  std::optional<std::string> saved_velmosys_;
};

// The SQLite runs only (the checks that need no second engine).
#define VX_INSTANTIATE_SQLITE_ONLY(Suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(::vx::DbEngine::sqlite), ::vx::test::engine_name)
