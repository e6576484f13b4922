#include "bench/pipeline_bench_postgres.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/text/text_convert.h"

namespace vx::bench {

BenchDatabase::BenchDatabase(const test::PostgresCluster& cluster, const std::string& template_name) : cluster_(cluster) {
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
