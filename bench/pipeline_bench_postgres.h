// The PostgreSQL side of the pipeline benchmark (benchmarks only):
// databases of the benchmark on the throwaway cluster of the CTest fixture
// (postgres_test_cluster.h), created empty or as a copy of another (CREATE
// DATABASE ... TEMPLATE, which needs the other without sessions) and
// dropped with the object.
#pragma once

#include <string>

#include "platform/db/connection_string.h"
#include "platform/db/postgres_test_cluster.h"

namespace vx::bench {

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
