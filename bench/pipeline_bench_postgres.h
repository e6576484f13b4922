// The PostgreSQL side of the pipeline benchmark (benchmarks only): the
// throwaway cluster of the CTest fixture (postgres_test_cluster.h), or,
// when the program runs on its own, one it starts itself with the
// fixture's script; and databases of the benchmark on it, created empty or
// as a copy of another (CREATE DATABASE ... TEMPLATE, which needs the other
// without sessions) and dropped with the object.
#pragma once

#include <string>

#include "platform/db/connection_string.h"
#include "platform/db/postgres_test_cluster.h"

namespace vx::bench {

// The cluster of the PostgreSQL figure. Made at the start of the program
// (it notes the temp folder of the run before any installation changes
// the environment); stops the cluster it started when it goes.
class BenchCluster {
 public:
  BenchCluster();
  ~BenchCluster();
  BenchCluster(const BenchCluster&) = delete;
  BenchCluster& operator=(const BenchCluster&) = delete;

  // The fixture's cluster when VX_PG_FIXTURE names one; else a cluster
  // started here by scripts/pg-test-cluster.sh (its state file in the temp
  // folder): skip_reason set when PostgreSQL is not installed, failure
  // when it is and the cluster did not start. Once per object.
  test::PostgresCluster start();

 private:
  std::string temp_folder_;
  std::string state_file_;  // set when this object started a cluster
};

class BenchDatabase {
 public:
  // An empty UTF-8 database, or a copy of `template_name`. Raises
  // EDatabaseError when the cluster refuses.
  BenchDatabase(const test::PostgresCluster& cluster, const std::string& template_name = "");
  ~BenchDatabase();
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::string& name() const { return name_; }
  ConnectionSettings settings() const { return cluster_.settings(name_); }
  // The connection string a link file holds for it.
  std::u16string connection_string() const;

 private:
  test::PostgresCluster cluster_;
  std::string name_;
};

}  // namespace vx::bench
