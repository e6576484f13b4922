// The throwaway PostgreSQL cluster of the CTest fixture (tests and
// benchmarks only; no GoogleTest): where it listens, read from the state
// file that VX_PG_FIXTURE names (scripts/pg-test-cluster.sh writes it).
#pragma once

#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/db/connection_string.h"

namespace vx::test {

// The cluster of the fixture, read from the state file named by VX_PG_FIXTURE.
struct PostgresCluster {
  std::string host, port, user;
  std::string dir;          // the cluster's folder (its data in dir + "/data")
  std::string skip_reason;  // set when the PostgreSQL runs must skip
  std::string failure;      // set when the fixture should have a cluster and has none

  static PostgresCluster from_environment() {
    PostgresCluster cluster;
    const char* state = getenv("VX_PG_FIXTURE");
    if (!state || !*state) {
      cluster.skip_reason = "VX_PG_FIXTURE is not set: run through ctest, whose fixture starts the cluster";
      return cluster;
    }
    return from_state_file(state);
  }

  // The cluster of a state file that scripts/pg-test-cluster.sh wrote.
  static PostgresCluster from_state_file(const std::string& state) {
    PostgresCluster cluster;
    std::ifstream file(state);
    if (!file) {
      cluster.failure = "the PostgreSQL test cluster is not running (no " + state + ")";
      return cluster;
    }
    std::string line;
    while (std::getline(file, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "host") cluster.host = value;
      if (key == "port") cluster.port = value;
      if (key == "user") cluster.user = value;
      if (key == "skip") cluster.skip_reason = value;
      if (key == "dir") cluster.dir = value;
    }
    if (cluster.skip_reason.empty() && cluster.port.empty()) cluster.failure = "the cluster state file names no port";
    return cluster;
  }

  ConnectionSettings settings(const std::string& database) const {
    ConnectionSettings s;
    s.engine = DbEngine::postgresql;
    s.host = host;
    s.port = port;
    s.user = user;
    s.database = database;
    s.ssl_mode = "disable";
    return s;
  }
};

}  // namespace vx::test
