// The interface between Connection and the two engines (internal to
// platform/db): one open database handle with its cache of prepared
// statements. One thread at a time, as its Connection.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/db/connection_string.h"
#include "platform/db/result_set.h"
#include "platform/variant/variant.h"

namespace vx {

struct NamedValue {
  std::string name;  // upper-cased, without ":"
  uint64_t name_hash = 0;  // of name, for a quick look-up
  Variant value;
};

struct OpenOptions {
  int connect_timeout_secs = 30;
  int command_timeout_secs = 30;  // 0: none
  bool create_missing = false;    // SQLite: create a missing database file
  // SQLite: put a database file that is not in WAL mode yet into it (needs
  // the exclusive lock); off for connections that only use a database
  // others of the process have opened.
  bool set_journal_mode = true;
  // SQLite: when not empty, that switch is made only in a database that
  // holds this table (with journal_mode_columns, a list "A, B", when not
  // empty), so an empty file, another program's database or a table of
  // that name with another shape stays byte for byte as it is.
  std::string journal_mode_table;
  std::string journal_mode_columns;
};

class DbBackend {
 public:
  virtual ~DbBackend() = default;
  // Runs one statement with its named parameters (prepared once per text
  // and kept); fills `rows` when given and returns the number of rows the
  // statement changed.
  virtual int64_t run(const std::string& sql, std::span<const NamedValue> params, ResultSet* rows) = 0;
  // Runs statements without parameters, several separated by ";".
  virtual void run_script(const std::string& sql) = 0;
  // "1" usable, "0" broken.
  virtual std::string status() = 0;
  // Open, not known to be broken and outside a transaction (autocommit),
  // judged without a round trip to the server.
  virtual bool reusable() const = 0;
  virtual void set_command_timeout(int secs) = 0;
};

std::unique_ptr<DbBackend> open_sqlite_backend(const ConnectionSettings& settings, const OpenOptions& options);
std::unique_ptr<DbBackend> open_postgres_backend(const ConnectionSettings& settings, const OpenOptions& options);

// The value of the parameter `name` (upper case) among `params`, or
// nullptr; params[hint] is tried first (values are mostly bound in the
// order of the statement's parameters).
const Variant* find_parameter(std::span<const NamedValue> params, std::string_view name, size_t hint);

}  // namespace vx
