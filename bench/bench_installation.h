// An install root of the benchmarks in a temp folder: the registry folder,
// VELMOSYS and the link file "cfg/vxsyscfg.udl" naming the database (by
// default the SQLite file "queue.db" of the root), whose system tables it
// creates; the folder goes with the object. Benchmarks only; one at a time
// (it sets the process's environment).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/db/postgres_test_cluster.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"

namespace vx::bench {

// A new database named `prefix` + the process id on the PostgreSQL cluster
// of scripts/pg-test-cluster.sh named by VX_PG_FIXTURE, as a connection
// string; empty without one.
inline std::u16string postgres_bench_database(const std::string& prefix) {
  const test::PostgresCluster cluster = test::PostgresCluster::from_environment();
  if (cluster.port.empty()) return u"";
  const std::string database = prefix + std::to_string(getpid());
  const std::string base = "Provider=PostgreSQL;Host=" + cluster.host + ";Port=" + cluster.port + ";User ID=" +
                           cluster.user + ";SSL Mode=disable;Database=";
  Connection admin;
  open_system_database(admin, utf8_to_utf16(base + "postgres"), OpenOptions{});
  admin.run_script("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
  admin.run_script("CREATE DATABASE " + database + " ENCODING 'UTF8' TEMPLATE template0");
  return utf8_to_utf16(base + database);
}

class BenchInstallation {
 public:
  // `name` goes into the temp folder's name; an empty connection string
  // gives the root's SQLite file.
  BenchInstallation(const std::string& name, const std::u16string& connection_string) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vx-" + name + "-XXXXXX")).string();
    root_ = std::string(mkdtemp(pattern.data())) + "/";
    std::filesystem::create_directories(root_ + "cfg");
    std::filesystem::create_directories(root_ + "registry");
    setenv("VX_REGISTRY_DIR", (root_ + "registry").c_str(), 1);
    setenv("VELMOSYS", root_.c_str(), 1);
    link_ = connection_string.empty() ? vx::utf8_to_utf16("Provider=SQLite;Data Source=" + database_file())
                                      : connection_string;
    TvxTools::CreateUDLFile(vx::utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), link_);
    vx::Connection connection;
    open(connection);
    vx::create_system_tables(connection);
  }
  ~BenchInstallation() { std::filesystem::remove_all(root_); }
  BenchInstallation(const BenchInstallation&) = delete;
  BenchInstallation& operator=(const BenchInstallation&) = delete;

  std::string database_file() const { return root_ + "queue.db"; }
  // Opens a connection to the installation's database.
  void open(vx::Connection& connection) const {
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(connection, link_, options);
  }

 private:
  std::string root_;
  std::u16string link_;
};

}  // namespace vx::bench
