// The daemon's own database connections and data sets: see daemon_connections.h.
#include "daemon/daemon_connections.h"

#include <exception>

#include "daemon/daemon_internal.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/db/statement.h"
#include "platform/rtl/last_error.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr char16_t kLinkFileName[] = u"vxsyscfg.udl";
// The rebuild waits this long before it opens the new connection.
constexpr uint32_t kRebuildPauseMsecs = 1000;
constexpr int32_t kRebuildConnectTimeoutSecs = 30;
constexpr int32_t kRebuildCommandTimeoutSecs = 180;

using vx::daemon_internal::u16;

// Does nothing without console tools, which is the state until TDaemonConnections::Open has stored
// them.
void log_line(TvxConsoleTools* tools, TvxLogInfoType type, const std::u16string& text) {
  if (tools) tools->Log(type, text, u"localhost", 0, vxLOT_System);
}

}  // namespace

// --- TDaemonConnection -----------------------------------------------------------------

namespace {

// "" for a connection string that names no provider the layer knows (Open
// then raises the reason).
std::string provider_of(const std::u16string& connection_string) {
  // Caught here because the constructor of TDaemonConnection calls this: an escaping exception
  // would keep the object from being built.
  try {
    return vx::provider_name(vx::system_connection_settings(connection_string).engine);
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

// provider_ is derived from the member connection_string_, since the parameter has been moved from
// by then. This needs connection_string_ declared before provider_ in the class, because members
// are initialised in declaration order.
TDaemonConnection::TDaemonConnection(std::string Name, std::u16string ConnectionString)
    : name_(std::move(Name)),
      connection_string_(std::move(ConnectionString)),
      provider_(provider_of(connection_string_)) {}

void TDaemonConnection::Open(int32_t ConnectTimeoutSecs, int32_t CommandTimeoutSecs) {
  vx::OpenOptions options;
  options.connect_timeout_secs = ConnectTimeoutSecs;
  options.command_timeout_secs = CommandTimeoutSecs;
  // Held for the whole attempt: Connected, Status, Close and Use on this object wait until the
  // opening has ended.
  std::lock_guard<std::mutex> guard(lock_);
  vx::open_system_database(connection_, connection_string_, options);
}

void TDaemonConnection::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  connection_.close();
}

bool TDaemonConnection::Connected() {
  std::lock_guard<std::mutex> guard(lock_);
  return connection_.is_open();
}

std::string TDaemonConnection::Status() {
  std::lock_guard<std::mutex> guard(lock_);
  return connection_.status();
}

std::string TDaemonConnection::ProviderName() const { return provider_; }

// --- TDaemonDataSet --------------------------------------------------------------------

namespace {

// The limit is a bound value, not digits in the SQL, so the text stays the same when the limit
// changes from 3 to 4. A limit of 0 or below leaves the text and its parameters as given.
vx::Statement bound_statement(vx::Connection& connection, std::string sql, const TDataSetParams& params,
                              int32_t row_limit) {
  if (row_limit > 0) sql = connection.dialect().first_rows(sql);
  vx::Statement statement(connection, std::move(sql));
  for (const auto& [name, value] : params) statement.bind(name, value);
  if (row_limit > 0) statement.bind(vx::Dialect::row_limit_parameter, Variant(int64_t{row_limit}));
  return statement;
}

}  // namespace

vx::ResultSet TDaemonDataSet::Open(const std::string& Sql, const TDataSetParams& Params) {
  if (!connection_) throw vx::EDatabaseError(name_ + " has no connection");
  // Read once, before the connection is taken: a limit set by another thread during the query
  // counts from the next Open.
  const int32_t limit = RowLimit();
  return connection_->Use(
      [&](vx::Connection& connection) { return bound_statement(connection, Sql, Params, limit).query(); });
}

int64_t TDaemonDataSet::Execute(const std::string& Sql, const TDataSetParams& Params) {
  if (!connection_) throw vx::EDatabaseError(name_ + " has no connection");
  // Passes 0 whatever RowLimit gives, so no row limit is added to a changing statement.
  return connection_->Use(
      [&](vx::Connection& connection) { return bound_statement(connection, Sql, Params, 0).execute(); });
}

// --- TDaemonConnections ----------------------------------------------------------------

TDaemonConnections::TDaemonConnections() = default;

void TDaemonConnections::Open(TvxConsoleTools& ConsoleTools, int32_t QueueStackSize) {
  console_tools_ = &ConsoleTools;
  const std::u16string config_path = TvxVelmo::GetConfigPath();
  if (!TvxFiles::FileExists(config_path + kLinkFileName))
    log_line(console_tools_, vxLog_Critical, u"vxsyscfg.udl connection file not found in " + config_path);

  const std::u16string connection_string = TvxVelmo::GetConnectionString(false);
  const vx::OpenOptions defaults;
  auto processing = std::make_shared<TDaemonConnection>("PRAdoConnection", connection_string);
  // The slot is filled before the opening. If Open raises, the slot holds an unopened object that
  // still has its name and connection string, which is what CheckDatabaseConnection needs for a
  // rebuild.
  PRAdoConnection.Set(processing);
  processing->Open(defaults.connect_timeout_secs, defaults.command_timeout_secs);
  auto queue = std::make_shared<TDaemonConnection>("QUAdoConnection", connection_string);
  QUAdoConnection.Set(queue);
  queue->Open(defaults.connect_timeout_secs, defaults.command_timeout_secs);

  if (processing->Connected()) {
    log_line(console_tools_, vxLog_Startup, u"successfully connected to " + u16(processing->ProviderName()));
    log_line(console_tools_, vxLog_Startup, TvxVelmo::GetDatabaseVersion());
  } else {
    log_line(console_tools_, vxLog_Warning, u"database connection is offline");
  }

  // Reached only when nothing above raised; after an exception at start-up the data sets stay
  // unattached and raise on use.
  PRAdoQuery.Attach(processing);
  FLAdoQuery.Attach(processing);
  ADOCommand.Attach(queue);
  QUAdoQuery.Attach(queue);
  QUAdoQuery.SetRowLimit(QueueStackSize);
  STAdoQuery.Attach(queue);
  STAdoQuery.SetRowLimit(QueueStackSize);
}

std::string TDaemonConnections::GetConnectionProperty(const std::shared_ptr<TDaemonConnection>& Connection,
                                                      const std::string& Name) {
  // Tested before the name, so a closed connection gives "-1" even for "Provider Name" or an
  // unknown name.
  if (!Connection || !Connection->Connected()) return "-1";
  const std::string name = vx::ascii_upper_copy(Name);
  if (name == "CONNECTION STATUS") return Connection->Status();
  if (name == "PROVIDER NAME") return Connection->ProviderName();
  return "";
}

bool TDaemonConnections::CheckDatabaseConnection(TDaemonConnectionSlot& Connection) {
  try {
    const std::shared_ptr<TDaemonConnection> old = Connection.Get();
    if (!old) return false;
    const std::string name = old->Name();
    const std::u16string connection_string = old->ConnectionString();
    // Both "0" and "-1" lead to a rebuild; "1" returns at once, without pause or log line.
    if (GetConnectionProperty(old, "Connection Status") == "1") return true;

    // Waits for a statement still running on the old object. The slot keeps that object during the
    // pause, so readers see "-1".
    old->Close();
    vx::sleep_msecs(kRebuildPauseMsecs);
    auto rebuilt = std::make_shared<TDaemonConnection>(name, connection_string);
    try {
      // Opened before it enters the slot, so readers of the slot do not wait on its lock during
      // the attempt.
      rebuilt->Open(kRebuildConnectTimeoutSecs, kRebuildCommandTimeoutSecs);
    } catch (const vx::EDatabaseError&) {
      // Not reachable yet: reported as still offline below; the data sets
      // stay on the old object until a later rebuild succeeds.
      vx::record_current_exception("database connection check");
    }
    // Set after a failed opening too: the new object carries the name and connection string, so
    // the next check finds "-1" and tries again.
    Connection.Set(rebuilt);
    const std::u16string provider = u16(rebuilt->ProviderName());
    if (!rebuilt->Connected()) {
      log_line(console_tools_, vxLog_Error,
               u"database connection " + u16(name) + u" to " + provider +
                   u" is still offline - possible network or database problem");
      return false;
    }
    // The object's name, not the slot, decides which data sets move. Attach takes no lock, so this
    // must run in the thread that uses them. It changes only the connection; their row limits
    // stay.
    const std::string upper = vx::ascii_upper_copy(name);
    if (upper == "PRADOCONNECTION") {
      PRAdoQuery.Attach(rebuilt);
      FLAdoQuery.Attach(rebuilt);
    } else if (upper == "QUADOCONNECTION") {
      QUAdoQuery.Attach(rebuilt);
      STAdoQuery.Attach(rebuilt);
      ADOCommand.Attach(rebuilt);
    }
    if (console_tools_)
      console_tools_->Log(u"info", u"database connection " + u16(name) + u" to " + provider + u" successfully restored",
                          u"localhost", 0, vxLOT_System);
    return true;
  } catch (const std::exception& e) {
    log_line(console_tools_, vxLog_Error, u"exception during database connection check (" + u16(e.what()) + u")");
    return false;
  }
}

void TDaemonConnections::Close() {
  // The data sets let go first, then the slots. A connection is destroyed with its last copy,
  // which a reader may still hold. Afterwards a statement on a data set raises and a check of an
  // empty slot returns false.
  for (TDaemonDataSet* data_set : {&PRAdoQuery, &FLAdoQuery, &QUAdoQuery, &STAdoQuery, &ADOCommand})
    data_set->Attach(nullptr);
  PRAdoConnection.Set(nullptr);
  QUAdoConnection.Set(nullptr);
}
