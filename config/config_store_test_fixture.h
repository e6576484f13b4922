// Test fixture for the configuration store (tests only): a TEST_P over the
// two engines with an empty registry folder (VX_REGISTRY_DIR), a fixed clock
// installed for the case (tick counts, lease times and waits run on it),
// the configuration table of either generation and a reader of its rows.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_test_support.h"
#include "platform/registry/registry_settings.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"

namespace vx::test {

class ConfigStoreTest : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-cfgtest-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("VX_REGISTRY_DIR", (folder_ + "/registry/").c_str(), 1);
    RegistrySettings settings;
    settings.mime_types_file.clear();
    set_registry_settings(settings);
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
  }
  void TearDown() override {
    scoped_clock_.reset();
    unsetenv("VX_REGISTRY_DIR");
    set_registry_settings(RegistrySettings());
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    DbEngineTest::TearDown();
  }

  void create_table(bool first_generation = false) {
    Connection connection;
    db().open(connection);
    create_database_tables(connection,
                           {first_generation ? &schema_part_configuration_v1() : &schema_part_configuration()});
  }
  void drop_table() {
    Connection connection;
    db().open(connection);
    connection.run_script("DROP TABLE vx_configuration");
  }
  std::unique_ptr<TvxConfigManager> store(bool v4 = false) {
    return std::make_unique<TvxConfigManager>(v4, db().connection_string(), u"vx_configuration");
  }
  // Rows of the table, for checks on what was written.
  ResultSet rows(const std::string& where) {
    Connection connection;
    db().open(connection);
    return Statement(connection, "SELECT * FROM vx_configuration " + where).query();
  }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(1700000000000, 5000000);
  std::unique_ptr<ScopedClock> scoped_clock_;
  std::string folder_;
};

}  // namespace vx::test
