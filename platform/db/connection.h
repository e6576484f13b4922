// One connection of the database layer to SQLite or PostgreSQL: open with a
// connect time-out, status ("1" usable, "0" broken, "-1" without handle),
// close and reopen, a command time-out, transactions (autocommit
// otherwise) and plain scripts. Statements run through Statement
// (statement.h); prepared statements are kept per connection. One thread
// at a time; distinct connections on distinct threads freely.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/db/connection_string.h"
#include "platform/db/db_backend.h"
#include "platform/db/dialect.h"

namespace vx {

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens (closing a previous handle first); raises EDatabaseError. A SQLite
  // file is not created unless options.create_missing.
  void open(const ConnectionSettings& settings, const OpenOptions& options);
  // Opens again with the settings of the last open.
  void reopen();
  void close() noexcept;
  bool is_open() const { return backend_ != nullptr; }
  // Open, not known to be broken and in autocommit, judged without a round
  // trip: what a pool asks before it keeps a connection for another user.
  bool reusable() const { return backend_ && !in_transaction_ && backend_->reusable(); }

  // "1" when usable, "0" when broken, "-1" without a handle. On PostgreSQL
  // it makes a cheap round trip.
  std::string status();
  // "SQLite" or "PostgreSQL" (of the last open).
  const char* provider_name() const { return vx::provider_name(settings_.engine); }
  DbEngine engine() const { return settings_.engine; }
  const Dialect& dialect() const { return dialect_of(settings_.engine); }

  // Seconds; 0 for none. Applies to every later statement.
  void set_command_timeout(int secs);
  int command_timeout() const { return options_.command_timeout_secs; }

  // A writing transaction on SQLite takes the write lock at once (BEGIN
  // IMMEDIATE), so a concurrent writer waits on the busy time-out.
  void begin(bool write);
  void commit();
  void rollback();
  bool in_transaction() const { return in_transaction_; }

  // Statements without parameters, separated by ";".
  void run_script(const std::string& sql);

  // Sees the text and parameters of every statement the connection runs
  // (the transaction statements without parameters) before it runs; for
  // tools that capture what a component sends. None by default.
  using StatementObserver = std::function<void(const std::string& sql, std::span<const NamedValue> params)>;
  void observe_statements(StatementObserver observer) { observer_ = std::move(observer); }
  // Also counts the statement (statement_counter.h).
  void notify_observer(const std::string& sql, std::span<const NamedValue> params) const;

  // Used by Statement; raises EDatabaseError when not open.
  DbBackend& backend();

 private:
  ConnectionSettings settings_;
  OpenOptions options_;
  std::unique_ptr<DbBackend> backend_;
  bool in_transaction_ = false;
  StatementObserver observer_;
};

}  // namespace vx
