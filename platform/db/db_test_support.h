// Test support for database code (tests only; needs GoogleTest): every
// database test is written once and runs on both engines as a TEST_P over
// DbEngine. DbEngineTest gives each case an empty database of its own: a
// SQLite file in a temp folder, or a new database on the throwaway
// PostgreSQL cluster of the CTest fixture (vx_module(... FIXTURE postgres),
// scripts/pg-test-cluster.sh), dropped afterwards. The PostgreSQL runs skip
// only when the fixture found no PostgreSQL programs (or the program runs
// outside ctest, without VX_PG_FIXTURE); a cluster that did not start fails.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/postgres_test_cluster.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"

namespace vx::test {

// An empty database of the engine for one test case.
class TestDatabase {
 public:
  // Fills skip_reason or failure instead when the engine is not available.
  explicit TestDatabase(DbEngine engine) : engine_(engine) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    name_ = "vxt_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(random() % 100000);
    if (engine == DbEngine::sqlite) {
      std::string pattern = (std::filesystem::temp_directory_path() / "vx-dbtest-XXXXXX").string();
      folder_ = mkdtemp(pattern.data());
      folder_ += "/";
      return;
    }
    cluster_ = PostgresCluster::from_environment();
    if (!cluster_.skip_reason.empty() || !cluster_.failure.empty()) return;
    try {
      Connection admin;
      admin.open(cluster_.settings("postgres"), OpenOptions{});
      admin.run_script("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
      created_ = true;
    } catch (const EDatabaseError& e) {
      cluster_.failure = std::string("cannot create a test database: ") + e.what();
    }
  }
  ~TestDatabase() {
    if (engine_ == DbEngine::sqlite) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    } else if (created_) {
      try {
        Connection admin;
        admin.open(cluster_.settings("postgres"), OpenOptions{});
        admin.run_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
      } catch (const EDatabaseError&) {
      }
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& skip_reason() const { return cluster_.skip_reason; }
  const std::string& failure() const { return cluster_.failure; }
  DbEngine engine() const { return engine_; }
  // A temp folder of the case (SQLite: holds the database file).
  const std::string& folder() const { return folder_; }

  ConnectionSettings settings() const {
    if (engine_ == DbEngine::postgresql) return cluster_.settings(name_);
    ConnectionSettings s;
    s.file = folder_ + "test.db";
    return s;
  }
  // The connection string of the database.
  std::u16string connection_string() const {
    if (engine_ == DbEngine::sqlite) return utf8_to_utf16("Provider=SQLite;Data Source=" + folder_ + "test.db");
    return utf8_to_utf16("Provider=PostgreSQL;Host=" + cluster_.host + ";Port=" + cluster_.port +
                         ";Database=" + name_ + ";User ID=" + cluster_.user + ";SSL Mode=disable");
  }
  // Opens a connection, creating the SQLite file.
  void open(Connection& connection) const {
    OpenOptions options;
    options.create_missing = true;
    connection.open(settings(), options);
  }
  // A script, or a query's rows, on a connection of its own.
  void run_script(const std::string& sql) const {
    Connection connection;
    open(connection);
    connection.run_script(sql);
  }
  ResultSet query(const std::string& sql) const {
    Connection connection;
    open(connection);
    return Statement(connection, sql).query();
  }

 private:
  DbEngine engine_;
  std::string name_;
  std::string folder_;
  PostgresCluster cluster_;
  bool created_ = false;
};

inline std::string engine_name(const ::testing::TestParamInfo<DbEngine>& info) {
  return info.param == DbEngine::sqlite ? "SQLite" : "PostgreSQL";
}

// Base of the parameterised database tests: db() is the case's database.
// INSTANTIATE_TEST_SUITE_P(Engines, MyTest, ::testing::Values(DbEngine::sqlite,
// DbEngine::postgresql), vx::test::engine_name);
class DbEngineTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    if (!db_->skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db_->skip_reason();
    ASSERT_TRUE(db_->failure().empty()) << db_->failure();
  }
  void TearDown() override { db_.reset(); }
  TestDatabase& db() { return *db_; }

 private:
  std::unique_ptr<TestDatabase> db_;
};

#define VX_INSTANTIATE_DB_ENGINES(Suite)                                                                 \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(::vx::DbEngine::sqlite, ::vx::DbEngine::postgresql), \
                           ::vx::test::engine_name)

}  // namespace vx::test
