// The daemon's two database connections of its own and their data sets:
// PRAdoConnection (processing thread: PRAdoQuery, FLAdoQuery) and
// QUAdoConnection (queue thread: QUAdoQuery, STAdoQuery and ADOCommand, the
// deletions of the queue maintenance). Opened at start-up from the
// installation's link file; a connection that stopped working is rebuilt by
// CheckDatabaseConnection in the thread that owns its data sets.
// Thread-safety: each connection slot is swapped under a small mutex and
// readers take a copy, so a rebuilt connection lives on until its last
// reader is done; each connection serialises its own use (a statement and a
// property read never run on it at once). A data set belongs to one thread;
// only its row limit may be set from another one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/result_set.h"
#include "platform/variant/variant.h"

class TvxConsoleTools;

// One connection with its component name and the connection string it was
// opened from (kept for the rebuild, never logged).
class TDaemonConnection {
 public:
  TDaemonConnection(std::string Name, std::u16string ConnectionString);
  TDaemonConnection(const TDaemonConnection&) = delete;
  TDaemonConnection& operator=(const TDaemonConnection&) = delete;

  // Opens through the database layer; raises EDatabaseError.
  void Open(int32_t ConnectTimeoutSecs, int32_t CommandTimeoutSecs);
  void Close();
  // Open (a handle exists).
  bool Connected();
  // "1" usable, "0" broken, "-1" without a handle.
  std::string Status();
  // "SQLite" or "PostgreSQL" (from the connection string; "" when it names neither).
  std::string ProviderName() const;
  const std::string& Name() const { return name_; }
  const std::u16string& ConnectionString() const { return connection_string_; }

  // Runs fn(vx::Connection&) while holding the connection; for the data sets.
  template <typename Fn>
  auto Use(Fn&& fn) {
    std::lock_guard<std::mutex> guard(lock_);
    return fn(connection_);
  }

 private:
  const std::string name_;
  const std::u16string connection_string_;
  const std::string provider_;
  std::mutex lock_;
  vx::Connection connection_;
};

// A context member holding one connection: swapped under a small mutex.
class TDaemonConnectionSlot {
 public:
  std::shared_ptr<TDaemonConnection> Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_;
  }
  void Set(std::shared_ptr<TDaemonConnection> Connection) {
    std::lock_guard<std::mutex> guard(lock_);
    connection_.swap(Connection);
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<TDaemonConnection> connection_;
};

// Named ":NAME" parameters of a data set's statement.
using TDataSetParams = std::vector<std::pair<std::string, Variant>>;

// A data set or command: statements on the connection it is attached to
// (prepared once per text by the connection). With a row limit above 0 a
// query returns at most that many rows: the limit is appended in the
// dialect's form and bound as a parameter.
class TDaemonDataSet {
 public:
  explicit TDaemonDataSet(std::string Name) : name_(std::move(Name)) {}
  TDaemonDataSet(const TDaemonDataSet&) = delete;
  TDaemonDataSet& operator=(const TDaemonDataSet&) = delete;

  void Attach(std::shared_ptr<TDaemonConnection> Connection) { connection_ = std::move(Connection); }
  const std::shared_ptr<TDaemonConnection>& Connection() const { return connection_; }
  const std::string& Name() const { return name_; }

  // 0: no limit. Safe from any thread (the refresh sets it).
  void SetRowLimit(int32_t Rows) { row_limit_.store(Rows); }
  int32_t RowLimit() const { return row_limit_.load(); }

  // Runs a query and gives its rows; raises EDatabaseError (also when not
  // attached).
  vx::ResultSet Open(const std::string& Sql, const TDataSetParams& Params);
  // Runs a statement and gives the number of rows it changed; raises.
  int64_t Execute(const std::string& Sql, const TDataSetParams& Params);

 private:
  const std::string name_;
  std::shared_ptr<TDaemonConnection> connection_;
  std::atomic<int32_t> row_limit_{0};
};

class TDaemonConnections {
 public:
  TDaemonConnections();
  TDaemonConnections(const TDaemonConnections&) = delete;
  TDaemonConnections& operator=(const TDaemonConnections&) = delete;

  TDaemonConnectionSlot PRAdoConnection;
  TDaemonConnectionSlot QUAdoConnection;
  TDaemonDataSet PRAdoQuery{"PRAdoQuery"};
  TDaemonDataSet FLAdoQuery{"FLAdoQuery"};
  TDaemonDataSet QUAdoQuery{"QUAdoQuery"};
  TDaemonDataSet STAdoQuery{"STAdoQuery"};
  // On QUAdoConnection, the queue thread's own connection.
  TDaemonDataSet ADOCommand{"ADOCommand"};

  // Start-up: logs the critical line when the link file is missing, opens
  // PRAdoConnection and QUAdoConnection from it (raises EDatabaseError when
  // one cannot be opened), logs the provider and the database version (or
  // the offline warning), and attaches the data sets, the two job data sets
  // with the row limit QueueStackSize. Keeps ConsoleTools for the log lines
  // of CheckDatabaseConnection.
  void Open(TvxConsoleTools& ConsoleTools, int32_t QueueStackSize);

  // The value of the property Name ("Connection Status", "Provider Name";
  // compared without regard to case) as text; "" for another name; "-1"
  // when there is no connection or it has no handle.
  static std::string GetConnectionProperty(const std::shared_ptr<TDaemonConnection>& Connection,
                                           const std::string& Name);

  // Tests the connection of the slot and, when its status is not "1",
  // rebuilds it after a pause of 1 s (connect time-out 30 s, command
  // time-out 180 s) and puts the new object into the slot; a connected
  // rebuild takes over the data sets of that connection. True when the
  // connection is usable afterwards. Never raises.
  bool CheckDatabaseConnection(TDaemonConnectionSlot& Connection);

  // Closes and releases every data set and both connections (shutdown).
  void Close();

 private:
  TvxConsoleTools* console_tools_ = nullptr;
};
