// A pool of open connections to one database: a user takes a connection of
// its own for one operation and gives it back at the end, and the next user
// gets it with the prepared statements it keeps. A connection goes back to
// the idle list only in autocommit: an open transaction is rolled back
// first, and a connection that is broken (or whose rollback failed) is
// closed instead. One that idled for a minute is checked with a round trip
// before it is handed out again; a SQLite connection whose database file
// was replaced under its path is closed. The TULM manager takes every
// operation's connection from here.
// The pool is safe on any thread; a handed-out connection serves its holder
// alone (one thread at a time), as any Connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/db/connection.h"

namespace vx {

class ConnectionPool;
struct PooledEntry;

// A connection taken from a pool; given back when destroyed. Movable.
class PooledConnection {
 public:
  PooledConnection() noexcept;
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  ~PooledConnection();
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;

  Connection& get() const;
  Connection& operator*() const { return get(); }
  Connection* operator->() const { return &get(); }
  explicit operator bool() const noexcept { return entry_ != nullptr; }

  // Closes the connection now instead of giving it back.
  void discard() noexcept;

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<PooledEntry> entry) noexcept;
  void release() noexcept;

  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<PooledEntry> entry_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  static constexpr size_t kDefaultMaxIdle = 8;
  // Idle connections older than this get a round trip before reuse.
  static constexpr int64_t kCheckAfterIdleMsecs = 60000;

  // A pool of its own; beyond max_idle idle connections, a given-back
  // connection is closed.
  static std::shared_ptr<ConnectionPool> create(const ConnectionSettings& settings, const OpenOptions& options,
                                                size_t max_idle = kDefaultMaxIdle);
  // The pool of these settings and options that all its holders share: made
  // when no holder keeps one alive; the last holder's release closes it.
  static std::shared_ptr<ConnectionPool> shared(const ConnectionSettings& settings, const OpenOptions& options);

  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection, or a new one opened with the pool's settings.
  // Raises EDatabaseError when none can be opened.
  PooledConnection acquire();

  const ConnectionSettings& settings() const { return settings_; }
  const OpenOptions& options() const { return options_; }
  // Connections waiting for their next user.
  size_t idle_count() const;
  // Connections this pool has opened since it was made.
  uint64_t opened_count() const;

 private:
  friend class PooledConnection;
  ConnectionPool(const ConnectionSettings& settings, const OpenOptions& options, size_t max_idle);
  void give_back(std::unique_ptr<PooledEntry> entry) noexcept;
  std::unique_ptr<PooledEntry> open_entry();
  bool still_serves(PooledEntry& entry) const;

  const ConnectionSettings settings_;
  const OpenOptions options_;
  const size_t max_idle_;
  mutable std::mutex mutex_;
  // Most recently given back last.
  std::vector<std::unique_ptr<PooledEntry>> idle_;
  uint64_t opened_ = 0;
};

}  // namespace vx
