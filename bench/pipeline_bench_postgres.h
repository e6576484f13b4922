// The PostgreSQL side of the pipeline benchmark (benchmarks only): the
// throwaway cluster of the CTest fixture, found through the state file
// VX_PG_FIXTURE names (as the database tests find it), and databases of
// the benchmark on it, created empty or as a copy of another (CREATE
// DATABASE ... TEMPLATE, which needs the other without sessions) and
// dropped with the object.
#pragma once

#include <string>

#include "platform/db/connection_string.h"

namespace vx::bench {

struct BenchCluster {
  std::string host, port, user;
  // Why there is no cluster to measure on (the variable is not set, or the
  // fixture found no PostgreSQL programs); empty when there is one.
  std::string absent;
  // Set when the variable names a cluster that is not there.
  std::string failure;

  static BenchCluster from_environment();
  ConnectionSettings settings(const std::string& database) const;
};

class BenchDatabase {
 public:
  // An empty UTF-8 database, or a copy of `template_name`. Raises
  // EDatabaseError when the cluster refuses.
  BenchDatabase(const BenchCluster& cluster, const std::string& template_name = "");
  ~BenchDatabase();
  BenchDatabase(const BenchDatabase&) = delete;
  BenchDatabase& operator=(const BenchDatabase&) = delete;

  const std::string& name() const { return name_; }
  ConnectionSettings settings() const { return cluster_.settings(name_); }
  // The connection string a link file holds for it.
  std::u16string connection_string() const;

 private:
  BenchCluster cluster_;
  std::string name_;
};

}  // namespace vx::bench
