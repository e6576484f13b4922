// A process-wide count of the statements run on every database connection,
// and a capture of their texts, parameters and connections, for tests and
// benchmarks that measure what a component sends (statements per document).
// Compiled in only where tests or benchmarks are built; in the program the
// count stays 0 and a capture stays empty.
// Thread-safe: the count is atomic, the capture list is guarded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection_string.h"
#include "platform/db/db_backend.h"

namespace vx {

class Connection;

struct CapturedStatement {
  // The connection that ran it (its address while it lived) and its engine.
  const Connection* connection = nullptr;
  DbEngine engine = DbEngine::sqlite;
  std::string sql;
  std::vector<NamedValue> params;
};

class StatementCounter {
 public:
  // True where counting is compiled in.
  static bool available();
  // Statements run since the process began, every connection included
  // (queries, changes, scripts and the transaction statements).
  static uint64_t count();
  // Starts a new capture (an earlier one's statements are dropped).
  static void start_capture();
  // Ends the capture and hands over what it saw, in the order run.
  static std::vector<CapturedStatement> stop_capture();

  // Called by the connection for every statement before it runs.
  static void note(const Connection& connection, DbEngine engine, const std::string& sql, const NamedValue* params,
                   size_t param_count);
};

}  // namespace vx
