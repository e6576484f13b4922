// TvxQueueManager: construction, the connection and its check, the table
// probe and the shared failure and audit paths (see vx_queue_manager.h).
#include <exception>

#include "config/vx_config_manager.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "queue/queue_check_thread.h"
#include "queue/queue_statements.h"
#include "queue/vx_queue_manager.h"
#include "runtime/database_link.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

// Only the connect timeout varies: 10 seconds at construction, 5 when the check reconnects. The
// 120 seconds for commands hold for both.
vx::OpenOptions connection_options(int connect_timeout_secs) {
  vx::OpenOptions options;
  options.connect_timeout_secs = connect_timeout_secs;
  options.command_timeout_secs = 120;
  return options;
}

// Every engine other than PostgreSQL is treated as SQLite.
TvxDatabaseType database_type_of(vx::DbEngine engine) {
  return engine == vx::DbEngine::postgresql ? vxDBT_PostgreSQL : vxDBT_SQLite;
}

}  // namespace

TvxQueueManager::TvxQueueManager() : TvxQueueManager(std::make_shared<vx::TimedCheckTicks>()) {}

// The order matters: the blob path is settled and the connection opened before the table is
// probed, and the check thread starts last because its callback uses the connection, the lock and
// Message.
TvxQueueManager::TvxQueueManager(std::shared_ptr<vx::CheckTickSource> Ticks) {
  ConnectionString = TvxVelmo::GetConnectionString(false);
  BlobPath = TvxVelmo::GetBlobPath();
  ConsoleTools = std::make_unique<TvxConsoleTools>(false);
  {
    TvxConfigManager store(false, u"", u"vx_configuration");
    store.RaiseExceptions = true;
    const Variant value =
        store.GetConfigValue(u"/velmo/Software/velmo kesp daemon/Basics", u"BlobPath", Variant(BlobPath), false);
    BlobPath = TvxFiles::CheckPathExt(value.to_string());
  }
  TvxFiles::CreatePath(BlobPath, true);
  ADOConnection = std::make_unique<vx::Connection>();
  vx::open_system_database(*ADOConnection, ConnectionString, connection_options(10));
  // The row-limit form of the lists follows the engine actually opened.
  DatabaseType = database_type_of(ADOConnection->engine());
  QueueTableType = GetTableStructureType();
  HelperThread = std::make_unique<vx::QueueCheckThread>(std::move(Ticks), [this] { WStringCheckCallBackProc(); });
}

TvxQueueManager::~TvxQueueManager() {
  // Joins the check thread before the lock is taken. A running check needs DatabaseLock itself, so
  // joining it while holding the lock would deadlock.
  HelperThread.reset();
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  ADOConnection.reset();
  ConsoleTools.reset();
  Message.clear();
}

// Tries the newest layout first: a query naming a column the table lacks throws, and any exception
// counts as "not this layout". A table without ORIGIN but with SUBJECT thus gives vxQTT_V2, and
// vxQTT_V1 is the fallback that is not probed.
TvxQueueTableType TvxQueueManager::GetTableStructureType() {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  auto probe = [this](const char* sql) {
    try {
      vx::Statement(*ADOConnection, sql).bind("FAKEID", Variant(u"NIL")).query();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  if (probe("SELECT ID,DOCTYPE,MESSAGES,SUBJECT,ORIGIN FROM vx_queue WHERE ID = :FAKEID")) return vxQTT_V3;
  if (probe("SELECT ID,DOCTYPE,MESSAGES,SUBJECT FROM vx_queue WHERE ID = :FAKEID")) return vxQTT_V2;
  return vxQTT_V1;
}

bool TvxQueueManager::IsConnected() {
  std::lock_guard<std::mutex> lock(CheckLock);
  try {
    return ADOConnection->status() == "1";
  } catch (const std::exception& e) {
    Message = u"error during database connection check (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}

// Safe to call with DatabaseLock already held, as fail() does from inside CreateQueueRecord: the
// mutex is recursive. Message stays untouched while the connection is up.
bool TvxQueueManager::CheckADOConnection() {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  try {
    if (ADOConnection->status() == "1") return true;
    const std::u16string provider = vx::utf8_to_utf16(ADOConnection->provider_name());
    ADOConnection->close();
    vx::sleep_msecs(1000);
    // The new connection is opened beside the old one and swapped in only once it reports "1".
    // After a failed attempt ADOConnection still points to the closed object, never to null, and a
    // later check can try again.
    auto fresh = std::make_unique<vx::Connection>();
    vx::open_system_database(*fresh, ConnectionString, connection_options(5));
    if (fresh->status() != "1") {
      Message = u"database connection to " + provider + u" is still offline - possible network or database problem";
      return false;
    }
    ADOConnection = std::move(fresh);
    Message = u"database connection to " + provider + u" successful restored";
    return true;
  } catch (const std::exception& e) {
    Message = u"error during database connection check (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}

void TvxQueueManager::WStringCheckCallBackProc() { CheckADOConnection(); }

// The table name is joined into the SQL text, where no parameter can stand, so it passes through
// the check each time.
const std::string& TvxQueueManager::table() { return vx::checked_queue_table_name(QueueTableName); }

// The outcome of the reconnect is not returned; if it fails, the caller's first statement has to
// report it.
void TvxQueueManager::ensure_connected() {
  if (!IsConnected()) CheckADOConnection();
}

// `prefix` must end with an open parenthesis, which is closed here. The check runs after Message
// is set, so on a lost connection its own text replaces the error.
void TvxQueueManager::fail(const std::u16string& prefix, const std::exception& error) {
  Message = prefix + vx::utf8_to_utf16(error.what()) + u")";
  CheckADOConnection();
}

void TvxQueueManager::audit(TvxLogInfoType Type, const std::u16string& Text, const TIdType& DocId,
                            const TIdType& StackId, const std::u16string& Address, const std::u16string& User,
                            const std::u16string& Application, const TvxMetaData& MetaData) {
  try {
    ConsoleTools->DocLog(Type, Text, DocId, StackId, Address, User, Application, MetaData);
  } catch (...) {
    // An audit entry that cannot be written fails no operation.
  }
}
