#include "bench/pipeline_bench_postgres.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace vx::bench {

BenchCluster BenchCluster::from_environment() {
  BenchCluster cluster;
  const char* state = getenv("VX_PG_FIXTURE");
  if (!state || !*state) {
    cluster.absent = "no PostgreSQL cluster";
    return cluster;
  }
  std::string text;
  if (!vx::read_whole_file(state, text)) {
    cluster.failure = std::string("the PostgreSQL test cluster is not running (no ") + state + ")";
    return cluster;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "host") cluster.host = value;
    if (key == "port") cluster.port = value;
    if (key == "user") cluster.user = value;
    if (key == "skip") cluster.absent = "no PostgreSQL cluster: " + value;
  }
  if (cluster.absent.empty() && cluster.port.empty()) cluster.failure = "the cluster state file names no port";
  return cluster;
}

ConnectionSettings BenchCluster::settings(const std::string& database) const {
  ConnectionSettings s;
  s.engine = DbEngine::postgresql;
  s.host = host;
  s.port = port;
  s.user = user;
  s.database = database;
  s.ssl_mode = "disable";
  return s;
}

BenchDatabase::BenchDatabase(const BenchCluster& cluster, const std::string& template_name) : cluster_(cluster) {
  static std::atomic<unsigned> counter{0};
  name_ = "vxbench_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  Connection admin;
  admin.open(cluster_.settings("postgres"), OpenOptions{});
  admin.run_script("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE " +
                   (template_name.empty() ? "template0" : template_name));
}

BenchDatabase::~BenchDatabase() {
  try {
    Connection admin;
    admin.open(cluster_.settings("postgres"), OpenOptions{});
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
