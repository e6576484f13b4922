// The audit log's connections kept per thread (see doc_log_connection.h).
#include "runtime/doc_log_connection.h"

#include <atomic>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files/file_identity.h"
#include "runtime/database_link.h"

namespace vx {

struct KeptAuditConnection {
  ConnectionSettings settings;
  // SQLite: the database file the connection opened.
  std::optional<FileIdentity> file;
  Connection connection;
  // The thread's check scope in which the connection was last checked; 0
  // for none.
  uint64_t checked_in_scope = 0;
};

namespace {

// More than one connection string per thread is rare (tests); the oldest
// kept connection is closed beyond this.
constexpr size_t kMaxKeptPerThread = 4;

std::atomic<uint64_t> opened_count {0};
std::atomic<uint64_t> check_count {0};

// The calling thread's check scopes: how deep they nest, and the number of
// the outermost one (0 outside any).
struct CheckScopes {
  int depth = 0;
  uint64_t current = 0;
  uint64_t last = 0;
};

CheckScopes& thread_scopes() {
  thread_local CheckScopes scopes;
  return scopes;
}

struct KeptEntry {
  std::u16string connection_string;
  std::unique_ptr<KeptAuditConnection> kept;
};

// Most recently used last. Destroyed, and its connections closed, when the
// thread ends (for the main thread before the static objects of exit).
std::vector<KeptEntry>& thread_kept() {
  thread_local std::vector<KeptEntry> kept;
  return kept;
}

std::unique_ptr<KeptAuditConnection> take_kept(const std::u16string& connection_string) {
  std::vector<KeptEntry>& list = thread_kept();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->connection_string != connection_string) continue;
    std::unique_ptr<KeptAuditConnection> kept = std::move(it->kept);
    list.erase(it);
    return kept;
  }
  return nullptr;
}

bool same_settings(const ConnectionSettings& a, const ConnectionSettings& b) {
  return a.engine == b.engine && a.file == b.file && a.host == b.host && a.port == b.port &&
         a.database == b.database && a.user == b.user && a.password == b.password && a.ssl_mode == b.ssl_mode;
}

// A kept connection serves the call when the connection string still gives
// its settings and, for SQLite, the file at its path is still the one it
// opened (a file deleted and created again would otherwise take rows that
// nobody sees).
bool still_serves(KeptAuditConnection& kept, const ConnectionSettings& settings) {
  if (!kept.connection.is_open() || !same_settings(kept.settings, settings)) return false;
  if (settings.engine != DbEngine::sqlite) return true;
  return kept.file && kept.file == file_identity(settings.file);
}

}  // namespace

AuditConnection::AuditConnection(std::u16string connection_string)
    : connection_string_(std::move(connection_string)) {}

AuditConnection::~AuditConnection() = default;

Connection& AuditConnection::get() {
  if (kept_) return kept_->connection;
  const uint64_t scope = thread_scopes().current;
  if (scope != 0) {
    // Checked already in this scope: taken as it is.
    std::vector<KeptEntry>& list = thread_kept();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->connection_string != connection_string_) continue;
      if (it->kept->checked_in_scope != scope || !it->kept->connection.is_open()) break;
      kept_ = std::move(it->kept);
      list.erase(it);
      reused_ = true;
      return kept_->connection;
    }
  }
  check_count.fetch_add(1, std::memory_order_relaxed);
  const ConnectionSettings settings = system_connection_settings(connection_string_);
  std::unique_ptr<KeptAuditConnection> kept = take_kept(connection_string_);
  if (kept && still_serves(*kept, settings)) {
    kept->checked_in_scope = scope;
    kept_ = std::move(kept);
    reused_ = true;
    return kept_->connection;
  }
  kept.reset();
  kept = std::make_unique<KeptAuditConnection>();
  kept->settings = settings;
  OpenOptions options;
  options.command_timeout_secs = 0;  // the audit statements run without a time-out
  // The daemon's own connections made the database WAL; changing the mode
  // here would wait for a lock that another connection of the process may
  // hold for as long as this call waits.
  options.set_journal_mode = false;
  kept->connection.open(settings, options);
  opened_count.fetch_add(1, std::memory_order_relaxed);
  if (settings.engine == DbEngine::sqlite) kept->file = file_identity(settings.file);
  kept->checked_in_scope = scope;
  kept_ = std::move(kept);
  reused_ = false;
  return kept_->connection;
}

void AuditConnection::discard() noexcept {
  kept_.reset();
  reused_ = false;
}

void AuditConnection::keep() noexcept {
  if (!kept_) return;
  std::vector<KeptEntry>& list = thread_kept();
  // A nested call on this thread may have kept one of its own meanwhile.
  std::unique_ptr<KeptAuditConnection> older = take_kept(connection_string_);
  older.reset();
  try {
    list.push_back(KeptEntry {connection_string_, std::move(kept_)});
  } catch (const std::bad_alloc&) {
    // No memory for the entry: the connection is closed with it and the
    // next call opens one.
    kept_.reset();
    return;
  }
  if (list.size() > kMaxKeptPerThread) list.erase(list.begin());
}

uint64_t AuditConnection::opened() { return opened_count.load(std::memory_order_relaxed); }

uint64_t AuditConnection::checks() { return check_count.load(std::memory_order_relaxed); }

void AuditConnection::close_kept() noexcept { thread_kept().clear(); }

AuditCheckScope::AuditCheckScope() {
  CheckScopes& scopes = thread_scopes();
  if (scopes.depth++ == 0) scopes.current = ++scopes.last;
}

AuditCheckScope::~AuditCheckScope() {
  CheckScopes& scopes = thread_scopes();
  if (--scopes.depth == 0) scopes.current = 0;
}

}  // namespace vx
