// Connections: see connection.h.
#include "platform/db/connection.h"

#include "platform/db/db_error.h"
#include "platform/db/statement_counter.h"

namespace vx {

Connection::Connection() = default;
Connection::~Connection() { close(); }

// The settings are stored before the backend opens. If opening throws, the connection has no
// handle, but reopen() can try again with them.
void Connection::open(const ConnectionSettings& settings, const OpenOptions& options) {
  close();
  settings_ = settings;
  options_ = options;
  backend_ = settings.engine == DbEngine::sqlite ? open_sqlite_backend(settings, options)
                                                 : open_postgres_backend(settings, options);
}

// Never creates a file: a SQLite database that has vanished raises an error instead of being
// replaced by an empty one.
void Connection::reopen() {
  OpenOptions options = options_;
  options.create_missing = false;
  open(settings_, options);
}

void Connection::close() noexcept {
  backend_.reset();
  in_transaction_ = false;
}

std::string Connection::status() { return backend_ ? backend_->status() : "-1"; }

void Connection::set_command_timeout(int secs) {
  // Stored even without a handle, and reopen() passes it on to the new backend.
  options_.command_timeout_secs = secs;
  if (backend_) backend_->set_command_timeout(secs);
}

// Has to be called before the statement runs, since the observer is promised the text beforehand.
void Connection::notify_observer(const std::string& sql, std::span<const NamedValue> params) const {
  StatementCounter::note(*this, settings_.engine, sql, params.data(), params.size());
  if (observer_) observer_(sql, params);
}

DbBackend& Connection::backend() {
  if (!backend_) throw EDatabaseError("database connection is closed");
  return *backend_;
}

void Connection::begin(bool write) {
  const char* sql = write ? dialect().begin_write_statement : dialect().begin_statement;
  notify_observer(sql, {});
  backend().run_script(sql);
  // Set only after the statement succeeded, so a failed begin leaves no transaction to roll back.
  in_transaction_ = true;
}

void Connection::commit() {
  // Cleared first, so in_transaction() is false even if the commit throws; reusable() then rests
  // on the backend's own check.
  in_transaction_ = false;
  notify_observer(dialect().commit_statement, {});
  backend().run_script(dialect().commit_statement);
}

void Connection::rollback() {
  in_transaction_ = false;
  notify_observer(dialect().rollback_statement, {});
  backend().run_script(dialect().rollback_statement);
}

void Connection::run_script(const std::string& sql) {
  StatementCounter::note(*this, settings_.engine, sql, nullptr, 0);
  backend().run_script(sql);
}

}  // namespace vx
