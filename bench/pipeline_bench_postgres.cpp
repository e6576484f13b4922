/*
 * Gives the benchmark a PostgreSQL server and databases that last as long as an object. A server
 * named by the environment is used as it stands; otherwise the fixture's script starts one, and
 * the state file path kept in the object later tells the destructor what to stop. Databases are
 * created and dropped over short connections to the postgres database, so a BenchDatabase has to
 * go before the cluster it lives on is stopped.
 */
#include "bench/pipeline_bench_postgres.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/text_convert.h"

namespace vx::bench {

namespace {

// A text as one word of a shell command line.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the fixture's script; true when it ended well. Its output is kept
// beside the state file, for the text of a failed start.
bool run_cluster_script(const std::string& temp_folder, const std::string& action, const std::string& state) {
  const std::string command = "TMPDIR=" + shell_quoted(temp_folder) + " " + shell_quoted(VX_PG_CLUSTER_SCRIPT) +
                              " " + action + " " + shell_quoted(state) + " >" + shell_quoted(state + ".out") +
                              " 2>&1";
  const int status = std::system(command.c_str());
  return status == 0;
}

}  // namespace

BenchCluster::BenchCluster() {
  std::error_code error;
  temp_folder_ = std::filesystem::temp_directory_path(error).string();
  if (error || temp_folder_.empty()) temp_folder_ = "/tmp";
}

BenchCluster::~BenchCluster() {
  if (state_file_.empty()) return;
  run_cluster_script(temp_folder_, "stop", state_file_);
  std::error_code error;
  std::filesystem::remove(state_file_ + ".out", error);
}

test::PostgresCluster BenchCluster::start() {
  const char* fixture = getenv("VX_PG_FIXTURE");
  if (fixture && *fixture) return test::PostgresCluster::from_environment();
  // The process id keeps runs at the same time apart. The path is set before the script runs, so
  // the destructor also calls stop after a start that failed halfway.
  state_file_ = (std::filesystem::path(temp_folder_) / ("vx-pipebench-pg-" + std::to_string(getpid()) + ".state"))
                    .string();
  const bool started = run_cluster_script(temp_folder_, "start", state_file_);
  test::PostgresCluster cluster;
  if (started) {
    // The state file as the fixture's tests read it.
    setenv("VX_PG_FIXTURE", state_file_.c_str(), 1);
    cluster = test::PostgresCluster::from_environment();
    // The variable is set just for this read; left in place, it would send a later start() down
    // the branch for a cluster given from outside.
    unsetenv("VX_PG_FIXTURE");
  }
  // A script that ended well but left neither a reason nor a port also counts as a failed start.
  if (!started || (cluster.skip_reason.empty() && cluster.failure.empty() && cluster.port.empty())) {
    std::string output;
    if (FILE* file = std::fopen((state_file_ + ".out").c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, file)) output += buffer;
      std::fclose(file);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    cluster.failure = "the PostgreSQL test cluster did not start" + (output.empty() ? "" : ": " + output);
  }
  return cluster;
}

BenchDatabase::BenchDatabase(const test::PostgresCluster& cluster, const std::string& template_name) : cluster_(cluster) {
  static std::atomic<unsigned> counter{0};
  // The counter is shared by all objects of the process, so process 4711 makes vxbench_4711_1,
  // then vxbench_4711_2.
  name_ = "vxbench_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  Connection admin;
  admin.open(cluster_.settings("postgres"), OpenOptions{});
  // template0 is the template that accepts an encoding other than its own, so UTF8 works whatever
  // the cluster's default is.
  admin.run_script("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE " +
                   (template_name.empty() ? "template0" : template_name));
}

BenchDatabase::~BenchDatabase() {
  try {
    Connection admin;
    admin.open(cluster_.settings("postgres"), OpenOptions{});
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    admin.run_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const EDatabaseError&) {
    // the cluster is thrown away after the run: a database left is no harm
  }
}

std::u16string BenchDatabase::connection_string() const {
  return vx::utf8_to_utf16("Provider=PostgreSQL;Host=" + cluster_.host + ";Port=" + cluster_.port +
                           ";Database=" + name_ + ";User ID=" + cluster_.user + ";SSL Mode=disable");
}

}  // namespace vx::bench
