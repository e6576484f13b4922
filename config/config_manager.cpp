// TvxConfigManager: construction and destruction, statements, path
// resolution and the path of a node id, the table probe and the change
// columns (see vx_config_manager.h).
#include <string>

#include "config/config_check_thread.h"
#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr char16_t kSystemKey[] = u"SOFTWARE\\velmo\\System\\";
using vx::kTree;
constexpr int kMaxPathDepth = 256;

int32_t registry_number(const char16_t* name, int32_t fallback) {
  Variant def(fallback);
  return TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSystemKey, name, def, false).to_int32();
}

// Accepts an ASCII letter or "_" first, then digits too, up to 64 characters: "cfg_2" passes,
// "2cfg" and "a.b" do not. The name is joined into the SQL text and cannot be bound as a
// parameter, so widening this set changes what can get into every statement.
bool valid_table_name(const std::u16string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    if (!letter && (i == 0 || c < u'0' || c > u'9')) return false;
  }
  return true;
}

}  // namespace

// --- Construction -------------------------------------------------------------------

TvxConfigManager::TvxConfigManager(bool v4Init, const std::u16string& UserConStr, const std::u16string& TableName)
    : ADOConnection(std::make_unique<vx::Connection>()) {
  try {
    LastDbChangeTicks = vx::tick_count();
    CfgTabName = TableName;
    v4Mode = v4Init;
    Username = TvxTools::GetUserNameEx(8);
    // The name goes into every statement: only an identifier is accepted.
    if (!valid_table_name(TableName)) {
      set_message(u"invalid table name");
      // Leaves a constructed object whose table_ok_ is still unset: there is no open connection
      // and no helper thread, and query() and execute() throw from require_table().
      return;
    }
    table_ok_ = true;
    table_utf8_ = vx::utf16_to_utf8(TableName);
    MaxDbRetry = registry_number(u"DbConReadRetries", 2);
    DatabaseType = TvxVelmo::GetDatabaseType(true, vxDBT_MSSQL);
    ConnectionString = UserConStr.empty() ? TvxVelmo::GetConnectionString(true) : UserConStr;
    open_connection(true);
    TableStructureType = GetTableStructureType();
    // The cache settings are values of the store itself, so they can be read only after the
    // connection is open and the table generation is known. The last argument, true, makes
    // GetConfigValue store the default when the value is missing.
    if (v4Init) {
      LoadClassKeyIds(false);
      const std::u16string common = u"/velmo/Software/Basics/Common";
      int64_t size = GetConfigValue(common, u"ConfigCacheSize", Variant(uint16_t(1000)), true).to_int64();
      // Limits the stored number to 0..100000 before narrowing it: 250000 gives 100000 and -1
      // gives 0.
      CacheSize = static_cast<int32_t>(size >= 100000 ? 100000 : size < 0 ? 0 : size);
      CacheLeaseTime = static_cast<uint32_t>(
          GetConfigValue(common, u"ConfigCacheLeaseTime", Variant(uint32_t(600000)), true).to_int64());
      CacheCheckTime =
          static_cast<uint32_t>(GetConfigValue(common, u"ConfigCacheCheckTime", Variant(uint16_t(5000)), true).to_int64());
    }
    // Must follow the block above, which may change CacheSize; assign() replaces the whole content
    // with that many blank records.
    ConfigCache.assign(static_cast<size_t>(CacheSize), TConfigCacheRecord());
    const uint32_t interval = static_cast<uint32_t>(registry_number(u"DbConCheckInterval", 1800));
    // Created last because the callback captures this and works on the members set up above.
    HelperThread = std::make_unique<vx::ConfigCheckThread>(interval, [this] { WStringCheckCallBackProc(); });
  } catch (const std::exception& e) {
    set_message(error_text(e));
    // Throws only with RaiseExceptions set. Otherwise construction ends normally and the caller
    // finds the reason in Message.
    RaiseException(message());
  }
}

TvxConfigManager::~TvxConfigManager() {
  try {
    // The helper thread goes first, since its callback uses this object. Taking and releasing both
    // locks afterwards waits for a thread still inside a locked section before the connection is
    // destroyed.
    HelperThread.reset();
    { std::lock_guard<std::recursive_mutex> db(DatabaseLock); }
    { std::lock_guard<std::recursive_mutex> cache(CacheLock); }
    ADOConnection.reset();
    set_message({});
  } catch (const std::exception&) {
  }
}

// Opens ADOConnection on ConnectionString. At construction a connection
// that is not open is tried again after 5 seconds until the connect
// time-out has passed; an error ends the attempts with "ado connection
// exception (...)".
void TvxConfigManager::open_connection(bool constructing) {
  vx::OpenOptions options;
  options.connect_timeout_secs = registry_number(u"DbConTimeout", 120);
  // One command time-out per connection: that of the store's statements
  // (the data set's default, 120 s).
  options.command_timeout_secs = registry_number(u"DbConCmdTimeout", 120);
  const uint32_t start = vx::tick_count();
  try {
    for (;;) {
      vx::open_system_database(*ADOConnection, ConnectionString, options);
      if (ADOConnection->is_open() || !constructing) break;
      vx::sleep_msecs(5000);
      // The elapsed time is cut to whole seconds and must exceed the limit. With 120 and attempts
      // that take no time themselves, 24 waits give 120 and go on, and the 25th gives 125 and ends
      // the loop.
      if ((vx::tick_count() - start) / 1000 > static_cast<uint32_t>(options.connect_timeout_secs)) break;
    }
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    open_failure_.clear();
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::recursive_mutex> db(DatabaseLock);
      open_failure_ = error_text(e);
    }
    // A later reopening passes the error to its caller. At construction it ends up in Message
    // instead, and the constructor carries on with a closed connection.
    if (!constructing) throw;
    set_message(u"ado connection exception (" + error_text(e) + u")");
  }
  // The engine actually opened replaces the configured DatabaseType; every engine other than
  // SQLite counts as PostgreSQL here. Without an open connection the configured value stays.
  if (ADOConnection->is_open())
    DatabaseType = ADOConnection->engine() == vx::DbEngine::sqlite ? vxDBT_SQLite : vxDBT_PostgreSQL;
}

// --- Statements -----------------------------------------------------------------------

void TvxConfigManager::require_table() const {
  if (!table_ok_) throw Exception("invalid table name");
}

// Holds DatabaseLock from preparing the statement to fetching the result, so threads sharing this
// store take turns on the one connection. The mutex is recursive because callers such as
// resolve_path() already hold it.
vx::ResultSet TvxConfigManager::query(const std::string& sql, const SqlParams& params) {
  require_table();
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  vx::Statement statement(*ADOConnection, sql);
  for (const auto& [name, value] : params) statement.bind(name, value);
  return statement.query();
}

int64_t TvxConfigManager::execute(const std::string& sql, const SqlParams& params) {
  require_table();
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  vx::Statement statement(*ADOConnection, sql);
  for (const auto& [name, value] : params) statement.bind(name, value);
  return statement.execute();
}

// The store's failure convention: the message in Message, a connection
// check (whose text may replace it), then RaiseException.
void TvxConfigManager::fail(const std::exception& error) {
  set_message(error_text(error));
  if (table_ok_) CheckADOConnection();
  RaiseException(message());
}

std::u16string TvxConfigManager::error_text(const std::exception& e) {
  // The program's own Exception hands over its UTF-16 text directly; for other exceptions what()
  // is read as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return vx::utf8_to_utf16(e.what());
}

// Message is shared between threads, hence the lock here and the copy returned by message(). Code
// that already holds DatabaseLock may call both, as the lock is recursive.
void TvxConfigManager::set_message(std::u16string text) {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  Message = std::move(text);
}

std::u16string TvxConfigManager::message() {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  return Message;
}

// Returns normally when RaiseExceptions is off, so code after fail() or this call still needs a
// result of its own, as in GetKeyNameByNodeId().
void TvxConfigManager::RaiseException(const std::u16string& MyMessage) {
  if (RaiseExceptions) throw Exception(MyMessage);
}

std::u16string TvxConfigManager::V4PathToWindowsPath(const std::u16string& Path) {
  std::u16string out = Path;
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

// Blanks and control characters do not count as content, so an id of spaces is empty too. The cast
// keeps bytes from 128 up from comparing as negative numbers and being taken for blanks.
bool TvxConfigManager::IsTIdStringEmpty(const TIdType& Id) {
  for (char c : Id.view())
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// --- Table generation and change columns ---------------------------------------------

TTableStructureType TvxConfigManager::GetTableStructureType() {
  // The statement names CHANGEUSER and CHANGEDATE, so it fails on a table without them. Whether a
  // row is found does not matter, and any error counts as the first generation.
  try {
    query("SELECT ID,PARENTID,KEYNAME,DIMENSION,DATATYPE,KEYVALUE,CHANGEUSER,CHANGEDATE FROM " + table() +
              " WHERE ID = :FAKEID",
          {{"FAKEID", Variant(u"NIL")}});
    return TST_V2;
  } catch (const std::exception&) {
    return TST_V1;
  }
}

// Only fills the record. insert_row() and update_row() look at Set and leave both change columns
// out of their SQL when it is false, which a first-generation table depends on.
bool TvxConfigManager::ExtendRecord(TvxConfigRowChange& Row) {
  if (TableStructureType == TST_V2 && TrackChanges) {
    Row.Set = true;
    Row.ChangeUser = Username;
    Row.ChangeDate = Now();
  }
  return true;
}

// Records a given user and date instead of the current ones. ForceTrackChanges overrides
// TrackChanges but not the table generation, and an empty User leaves Row untouched.
bool TvxConfigManager::ExtendRecord(TvxConfigRowChange& Row, const std::u16string& User, TDateTime Date,
                                    bool ForceTrackChanges) {
  if (TableStructureType == TST_V2 && (TrackChanges || ForceTrackChanges) && !User.empty()) {
    Row.Set = true;
    Row.ChangeUser = User;
    Row.ChangeDate = Date;
  }
  return true;
}

// --- Paths -------------------------------------------------------------------------------

void TvxConfigManager::insert_row(const TIdType& id, const TIdType& parent, const std::u16string& name,
                                  const std::u16string& type, const Variant& value, const TvxConfigRowChange& change) {
  std::string columns = "ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE";
  std::string values = ":ID, :PARENTID, :KEYNAME, :DATATYPE, :KEYVALUE";
  SqlParams params = {{"ID", Variant(id.text())},
                      {"PARENTID", Variant(parent.text())},
                      {"KEYNAME", Variant(name)},
                      {"DATATYPE", Variant(type)},
                      {"KEYVALUE", value}};
  // Column list, value list and parameters must grow together, because each ":NAME" in the text
  // needs a bound value of the same name.
  if (change.Set) {
    columns += ", CHANGEUSER, CHANGEDATE";
    values += ", :CHANGEUSER, :CHANGEDATE";
    params.push_back({"CHANGEUSER", Variant(change.ChangeUser)});
    params.push_back({"CHANGEDATE", Variant::FromDate(change.ChangeDate)});
  }
  execute("INSERT INTO " + table() + " (" + columns + ") VALUES (" + values + ")", params);
}

// Builds the SET list from the column names, which also serve as parameter names: KEYVALUE gives
// "KEYVALUE = :KEYVALUE". The names go into the SQL as they are, so they must come from code, and
// the list must not end up empty.
void TvxConfigManager::update_row(const std::u16string& id, SqlParams columns, const TvxConfigRowChange& change) {
  if (change.Set) {
    columns.push_back({"CHANGEUSER", Variant(change.ChangeUser)});
    columns.push_back({"CHANGEDATE", Variant::FromDate(change.ChangeDate)});
  }
  std::string sets;
  for (const auto& [column, value] : columns) sets += std::string(sets.empty() ? "" : ", ") + column + " = :" + column;
  // The row's present id is bound under a name of its own because "ID" may itself be among the
  // columns. GetParentTreeId() uses that to give a node a new id: :ID is the new one, :ROWID the
  // old one.
  columns.push_back({"ROWID", Variant(id)});
  execute("UPDATE " + table() + " SET " + sets + " WHERE ID = :ROWID", columns);
}

// Expects the name already decoded, as KEYNAME holds a plain "/" and not "%2F". An empty id asks
// for a newly created one; the id used is returned.
TIdType TvxConfigManager::insert_node(const std::u16string& name, const TIdType& parent, const TIdType& id) {
  TvxConfigRowChange change;
  ExtendRecord(change);
  const TIdType new_id = id.empty() ? TvxTools::CreateId() : id;
  insert_row(new_id, parent, name, kTree, Variant(u""), change);
  return new_id;
}

// Finds one tree node by name below parent and gives an empty id when there is none. At the first
// level parent is empty, and rows whose PARENTID is NULL count as top nodes as well as those with
// an empty text. The counter shows the tests whether the cache or the table answered.
TIdType TvxConfigManager::query_level(const std::u16string& name, const TIdType& parent, bool first_level) {
  ++level_queries_;
  const std::string sql =
      "SELECT * FROM " + table() +
      (first_level ? " WHERE KEYNAME = :KEYNAME AND (PARENTID = :PARENTID OR PARENTID IS NULL) AND DATATYPE = :DATATYPE"
                   : " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND DATATYPE = :DATATYPE");
  vx::ResultSet rows = query(sql, {{"KEYNAME", Variant(vx::decode_key_part(name))},
                                   {"PARENTID", Variant(parent.text())},
                                   {"DATATYPE", Variant(kTree)}});
  return rows.empty() ? TIdType() : TIdType(rows.text(0, "ID"));
}

// Looks for the whole key in the cache, then walks it from the left: levels come from the cache as
// long as each longer prefix is found there, the rest from the table. For "a/b/c/" with "a/"
// cached, only "b" and "c" are queried.
TIdType TvxConfigManager::resolve_path(const std::u16string& stored, bool Create, bool ForceLoad) {
  bool use_cache = CacheEnabled;
  if (!ForceLoad) {
    TIdType cached;
    if (GetCacheKeyId(stored, cached, true)) return cached;
  }
  TIdType parent;
  {
    // Held over the whole walk, so that two threads sharing this store cannot both miss a level
    // and insert it twice.
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    std::u16string path;
    size_t pos = 0;
    bool first = true;
    while (pos < stored.size()) {
      size_t slash = stored.find(u'/', pos);
      if (slash == std::u16string::npos) slash = stored.size();
      std::u16string name = stored.substr(pos, slash - pos);
      pos = slash + 1;
      // An empty level gets a fixed name, so "/a//b" is resolved as a, Unnamed, b.
      if (name.empty()) name = u"Unnamed";
      path += name + u"/";
      if (use_cache) {
        TIdType cached;
        if (GetCacheKeyId(path, cached, false)) {
          parent = cached;
          first = false;
          continue;
        }
        // After the first prefix that is not cached, the remaining levels go straight to the
        // table.
        use_cache = false;
      }
      TIdType found = query_level(name, parent, first);
      if (found.empty()) {
        // A missing path returns without a cache entry, so the next request asks the table again.
        if (!Create) return TIdType();
        found = insert_node(vx::decode_key_part(name), parent, TIdType());
      }
      parent = found;
      first = false;
    }
  }
  // Caches the complete key alone. A prefix becomes a cache hit only when it has been requested as
  // a key itself.
  SetCacheKeyId(stored, parent);
  return parent;
}

// Repeats the lookup after errors and throws when it gives up, whatever RaiseExceptions says. An
// empty key such as "/" yields an empty id without touching the database.
TIdType TvxConfigManager::GetParentTreeId(const std::u16string& Key, bool Create, bool ForceLoad) {
  const std::u16string stored = vx::prepare_key(Key);
  int attempts = 0, failures = 0;
  for (;;) {
    try {
      require_table();
      if (stored.empty()) return TIdType();  // no levels
      return resolve_path(stored, Create, ForceLoad);
    } catch (const std::exception& e) {
      set_message(error_text(e));
      ++attempts;
      ++failures;
      // A failure after which the connection check returns true is taken back, leaving the 10
      // attempts as the limit. With MaxDbRetry at 2 and a check that returns false, the first
      // error leads to one more try and the second one throws. An invalid table name ends the loop
      // at once, as repeating cannot help.
      if (table_ok_ && CheckADOConnection()) --failures;
      if (failures >= MaxDbRetry || attempts >= 10 || !table_ok_) throw Exception(message());
    }
  }
}

// Resolves without the cache and lets the caller choose the id of the last level; the levels above
// it get created ids. Errors are not retried here and are always thrown.
TIdType TvxConfigManager::GetParentTreeId(const std::u16string& Key, const TIdType& DefKeyId, bool Create) {
  try {
    require_table();
    const std::u16string stored = vx::prepare_key(Key);
    TIdType parent;
    size_t pos = 0;
    bool first = true;
    while (pos < stored.size()) {
      size_t slash = stored.find(u'/', pos);
      if (slash == std::u16string::npos) slash = stored.size();
      const std::u16string name = stored.substr(pos, slash - pos);
      pos = slash + 1;
      // The stored form ends in "/", so the last level is reached when pos arrives at the end: in
      // "d/e/" the slash after "e" is at 3, pos becomes 4, and that is the size.
      const bool last = pos >= stored.size();
      std::lock_guard<std::recursive_mutex> db(DatabaseLock);
      TIdType found = query_level(name, parent, first);
      if (!found.empty()) {
        // An existing last node is given the requested id, but only with Create set and when the
        // ids differ. If the update fails, the old id remains in found and is returned.
        if (Create && last && !IsTIdStringEmpty(DefKeyId) && !(found == DefKeyId)) {
          try {
            TvxConfigRowChange change;
            ExtendRecord(change);
            update_row(found.text(), {{"ID", Variant(DefKeyId.text())}}, change);
            found = DefKeyId;
          } catch (const std::exception&) {
            // the id stays as it was
          }
        }
      } else if (Create) {
        found = insert_node(vx::decode_key_part(name), parent, last && !IsTIdStringEmpty(DefKeyId) ? DefKeyId : TIdType());
      } else {
        return TIdType();
      }
      parent = found;
      first = false;
    }
    return parent;
  } catch (const std::exception& e) {
    set_message(error_text(e));
    if (table_ok_) CheckADOConnection();
    throw Exception(message());
  }
}

// Climbs from the node through PARENTID to the top and puts each name in front of the path so far.
// The walk's result has the display form, while a cached answer comes back as the cache holds it,
// so callers must accept both.
std::u16string TvxConfigManager::GetKeyNameByNodeId(const TIdType& NodeId) {
  try {
    std::u16string cached;
    if (GetCacheKeyById(NodeId, cached)) return cached;
    std::u16string path;
    TIdType current = NodeId;
    {
      std::lock_guard<std::recursive_mutex> db(DatabaseLock);
      for (int depth = 0; !IsTIdStringEmpty(current); ++depth) {
        // Parent ids that form a cycle would be followed for ever.
        if (depth >= kMaxPathDepth) {
          // Ends with an empty path and a message, not an exception, even when RaiseExceptions is
          // set.
          set_message(u"node path too deep or cyclic");
          return {};
        }
        vx::ResultSet rows = query("SELECT ID,PARENTID,KEYNAME,DATATYPE FROM " + table() + " WHERE ID = :NODEID",
                                   {{"NODEID", Variant(current.text())}});
        // A parent id without a row ends the climb, and the names collected so far make up the
        // path.
        if (rows.empty()) break;
        // Only tree nodes add a name, so the id of a value row gives the path of the node it
        // belongs to. Encoding keeps a "/" inside a name from reading as a level break.
        if (vx::trim_key(rows.text(0, "DATATYPE")) == kTree)
          path = u"/" + vx::encode_key_part(rows.text(0, "KEYNAME")) + path;
        current = TIdType(vx::trim_key(rows.text(0, "PARENTID")));
      }
    }
    SetCacheKeyId(path, NodeId);
    return vx::convert_to_vis_key(path);
  } catch (const std::exception& e) {
    fail(e);
    return {};
  }
}

// The five ids are written and read under DatabaseLock: any thread's first
// change-marker check may load them.
void TvxConfigManager::LoadClassKeyIds(bool Force) {
  {
    // Unless forced, the five ids are loaded again as soon as one of them is blank. The lock ends
    // with this block, before the paths are resolved.
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    if (!Force && !IsTIdStringEmpty(KId_ClassesStyleIcons) && !IsTIdStringEmpty(KId_ClassesContextHelpSys) &&
        !IsTIdStringEmpty(KId_ClassesContextHelpCus) && !IsTIdStringEmpty(KId_ClassesStatus) &&
        !IsTIdStringEmpty(KId_ClassesLocale))
      return;
  }
  const std::pair<TIdType*, const char16_t*> nodes[] = {
      {&KId_ClassesStyleIcons, u"/velmo/Classes/Style/Icons"},
      {&KId_ClassesContextHelpSys, u"/velmo/Classes/Help/Context/System"},
      {&KId_ClassesContextHelpCus, u"/velmo/Classes/Help/Context/Customer"},
      {&KId_ClassesStatus, u"/velmo/Classes/Statuses"},
      {&KId_ClassesLocale, u"/velmo/Classes/Behaviour/Local"},
  };
  for (const auto& [field, key] : nodes) {
    // Creates the node when it is missing. The lock is taken afterwards, just for the assignment.
    const TIdType id = GetParentTreeId(key, true, true);
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    *field = id;
  }
}

// Takes the member by reference but copies it under the lock, so that a reader cannot see an id
// that LoadClassKeyIds() is half through writing.
TIdType TvxConfigManager::class_id(const TIdType& field) {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  return field;
}
