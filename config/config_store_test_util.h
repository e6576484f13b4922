// Test fixture for the configuration store (tests only): a TEST_P over the
// two engines with a private registry folder, a fixed clock installed for
// the case (tick counts, lease times and waits run on it), the
// configuration table of either generation and a reader of its rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_test_support.h"
#include "runtime/database_schema.h"
#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::test {

class ConfigStoreTest : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registry_ = std::make_unique<ScopedRegistryFolder>(folder_ / "registry");
    scoped_clock_ = std::make_unique<ScopedClock>(clock_);
  }
  void TearDown() override {
    scoped_clock_.reset();
    registry_.reset();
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
  TempDir folder_{"vx-cfgtest-"};
  std::unique_ptr<ScopedRegistryFolder> registry_;
  std::unique_ptr<ScopedClock> scoped_clock_;
};

}  // namespace vx::test
