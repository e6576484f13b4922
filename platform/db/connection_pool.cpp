// Connection pools: see connection_pool.h.
#include "platform/db/connection_pool.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/db/db_error.h"
#include "platform/files/file_identity.h"

namespace vx {

// Owned by one unique_ptr that wanders between the idle list and a PooledConnection. The
// Connection itself stays at its address, so only the pointer changes hands.
struct PooledEntry {
  Connection connection;
  // SQLite: the database file the connection opened.
  std::optional<FileIdentity> file;
  // Set when the connection is given back; still_serves() reads it for PostgreSQL only.
  std::chrono::steady_clock::time_point idle_since;
};

namespace {

// The key of a pool in the shared registry: every setting and option.
std::string pool_registry_key(const ConnectionSettings& s, const OpenOptions& o) {
  std::string key;
  for (const std::string* part : {&s.file, &s.host, &s.port, &s.database, &s.user, &s.password, &s.ssl_mode}) {
    // The length in front keeps neighbouring parts from running together: "ab", "c" becomes
    // 2:ab1:c, while "a", "bc" becomes 1:a2:bc.
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  key += s.engine == DbEngine::sqlite ? "s" : "p";
  key += std::to_string(o.connect_timeout_secs) + "/" + std::to_string(o.command_timeout_secs) + "/" +
         (o.create_missing ? "c" : "-") + (o.set_journal_mode ? "w" : "-") + o.journal_mode_table + "(" +
         o.journal_mode_columns + ")";
  return key;
}

// Holds weak pointers, so a shared pool lives only as long as someone uses it. The mutex guards
// the map, not the pools in it.
struct PoolRegistry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<ConnectionPool>> pools;
};

PoolRegistry& pool_registry() {
  static PoolRegistry registry;
  return registry;
}

}  // namespace

// --- PooledConnection ---------------------------------------------------------

PooledConnection::PooledConnection() noexcept = default;

PooledConnection::PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<PooledEntry> entry) noexcept
    : pool_(std::move(pool)), entry_(std::move(entry)) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), entry_(std::move(other.entry_)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  // Moving onto itself has to be skipped, because release() would give the connection away first.
  // Otherwise the one held so far returns to its own pool before it is replaced.
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

PooledConnection::~PooledConnection() { release(); }

// The reference is good only while this handle keeps the entry. An empty, released or moved-from
// handle raises an error.
Connection& PooledConnection::get() const {
  if (!entry_) throw EDatabaseError("database connection is closed");
  return entry_->connection;
}

// Closes the connection instead of returning it, for a caller that doesn't want it used again.
void PooledConnection::discard() noexcept {
  entry_.reset();
  pool_.reset();
}

// Leaves the handle empty, so a second call, or the destructor afterwards, does nothing.
void PooledConnection::release() noexcept {
  if (entry_ && pool_) pool_->give_back(std::move(entry_));
  entry_.reset();
  pool_.reset();
}

// --- ConnectionPool -------------------------------------------------------------

ConnectionPool::ConnectionPool(const ConnectionSettings& settings, const OpenOptions& options, size_t max_idle)
    : settings_(settings), options_(options), max_idle_(max_idle) {}

ConnectionPool::~ConnectionPool() = default;

// A pool has to be owned by a shared_ptr, because acquire() hands out shared_from_this(); each
// handle thereby keeps its pool alive.
std::shared_ptr<ConnectionPool> ConnectionPool::create(const ConnectionSettings& settings, const OpenOptions& options,
                                                       size_t max_idle) {
  return std::shared_ptr<ConnectionPool>(new ConnectionPool(settings, options, max_idle));
}

std::shared_ptr<ConnectionPool> ConnectionPool::shared(const ConnectionSettings& settings, const OpenOptions& options) {
  PoolRegistry& registry = pool_registry();
  const std::string key = pool_registry_key(settings, options);
  // Held across both lookup and creation, so that two callers with equal settings can't each
  // create a pool.
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Drops pools that have ended, so the map doesn't grow with every setting ever used.
  for (auto it = registry.pools.begin(); it != registry.pools.end();)
    it = it->second.expired() ? registry.pools.erase(it) : std::next(it);
  // A new key gets an empty weak pointer here, whose lock() fails and leads to the creation below.
  std::weak_ptr<ConnectionPool>& slot = registry.pools[key];
  if (std::shared_ptr<ConnectionPool> pool = slot.lock()) return pool;
  std::shared_ptr<ConnectionPool> pool = create(settings, options, kDefaultMaxIdle);
  slot = pool;
  return pool;
}

size_t ConnectionPool::idle_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size();
}

uint64_t ConnectionPool::opened_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

std::unique_ptr<PooledEntry> ConnectionPool::open_entry() {
  auto entry = std::make_unique<PooledEntry>();
  entry->connection.open(settings_, options_);
  // Read after opening, since opening may have just created the file.
  if (settings_.engine == DbEngine::sqlite) entry->file = file_identity(settings_.file);
  // Locked only for the counter: a slow connect doesn't hold up other threads, and an open that
  // throws isn't counted.
  std::lock_guard<std::mutex> lock(mutex_);
  ++opened_;
  return entry;
}

// An idle connection still serves when its SQLite file is the one at the
// path, and one that idled long still answers.
bool ConnectionPool::still_serves(PooledEntry& entry) const {
  if (!entry.connection.reusable()) return false;
  // If the file at the path was replaced, the open handle would still work on the old one, so the
  // entry is refused.
  if (settings_.engine == DbEngine::sqlite) return entry.file && entry.file == file_identity(settings_.file);
  const auto idle = std::chrono::steady_clock::now() - entry.idle_since;
  // Spares the round trip of status() for a connection used a moment ago.
  if (idle < std::chrono::milliseconds(kCheckAfterIdleMsecs)) return true;
  return entry.connection.status() == "1";
}

// Takes the most recently returned connection first and passes over those that no longer serve.
// Once the list is empty it opens a new one; the number handed out at a time has no limit here.
PooledConnection ConnectionPool::acquire() {
  for (;;) {
    std::unique_ptr<PooledEntry> entry;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.empty()) break;
      entry = std::move(idle_.back());
      idle_.pop_back();
    }
    // A connection that no longer serves is closed here, outside the lock.
    if (still_serves(*entry)) return PooledConnection(shared_from_this(), std::move(entry));
  }
  return PooledConnection(shared_from_this(), open_entry());
}

void ConnectionPool::give_back(std::unique_ptr<PooledEntry> entry) noexcept {
  Connection& connection = entry->connection;
  try {
    // Runs while the observer is still attached, so the observer sees this rollback; after that it
    // is removed, so it can't watch the next user.
    if (connection.in_transaction()) connection.rollback();
    connection.observe_statements(nullptr);
    if (connection.command_timeout() != options_.command_timeout_secs)
      connection.set_command_timeout(options_.command_timeout_secs);
  } catch (const std::exception&) {
    // A connection that cannot be brought back to its starting state is
    // closed (the database rolls back what it left open).
    return;
  }
  // Returning here destroys the entry, which closes a broken connection.
  if (!connection.reusable()) return;
  entry->idle_since = std::chrono::steady_clock::now();
  // Declared outside the locked block so that a surplus connection closes after the mutex is free.
  // With a max_idle_ of 0 each returned connection ends up here.
  std::unique_ptr<PooledEntry> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() >= max_idle_) {
      surplus = std::move(entry);
    } else {
      // This method is noexcept, so an exception that escaped would end the process.
      try {
        idle_.push_back(std::move(entry));
      } catch (const std::bad_alloc&) {
        // No room in the list: the connection is closed below.
      }
    }
  }
}

}  // namespace vx
