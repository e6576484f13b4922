// The SQLite engine of the database layer. The database file is opened
// without being created (unless asked), in WAL mode with full synchronous
// commits (a committed transaction survives a power cut), with a busy time-out
// and a statement deadline (progress handler) equal to the command
// time-out. The journal mode is written only when the file is not in WAL
// mode yet (that write needs the exclusive lock, which a reader of the
// process may hold), and, where the caller names a table, only when the
// database holds it: an empty file or another program's database is left as
// it is. Lock waits and statements give up once the process
// stops, a long lock wait is reported, and so is the cause of a file that
// cannot be written (database_waits.h). Prepared statements are kept per text. Texts of a UTF-8
// database are read as UTF-8 and made UTF-16 once, as SQLite's own UTF-16
// reading would make them (without its intermediate copy).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/db/db_backend.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest text bound through a kept buffer, in UTF-16 units.
constexpr size_t kMaxScratchText = 16384;

struct SqlitePrepared {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> parameter_names;  // upper-cased, without ":", index i for parameter i+1
  std::vector<bool> date_columns;            // declared as a date or time
  std::shared_ptr<std::vector<std::string>> column_names = std::make_shared<std::vector<std::string>>();
  int reprepares = 0;  // SQLITE_STMTSTATUS_REPREPARE when the columns were read
};

// The lead bytes' value bits of SQLite's UTF-8 reader (sqlite3Utf8Trans1
// of its utf.c), for the lead bytes 0xC0 to 0xFF.
constexpr unsigned char kUtf8LeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// UTF-8 text of the database as UTF-16, exactly as sqlite3_column_text16
// gives it (READ_UTF8 and WRITE_UTF16LE of SQLite's utf.c): an overlong
// form, a surrogate, U+FFFE and U+FFFF become U+FFFD, a stray continuation
// byte becomes the character of its value, and values above U+FFFF a pair.
std::u16string utf16_as_sqlite_reads(const unsigned char* z, size_t n) {
  std::u16string out(n, u'\0');  // never more units than bytes
  size_t i = 0, k = 0;
  while (i < n) {
    uint32_t c = z[i++];
    if (c >= 0xC0) {
      c = kUtf8LeadBits[c - 0xC0];
      while (i < n && (z[i] & 0xC0) == 0x80) c = (c << 6) + (0x3F & z[i++]);
      if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    }
    if (c <= 0xFFFF) {
      out[k++] = static_cast<char16_t>(c);
    } else {
      const uint32_t high = 0xD8 + (((c - 0x10000) >> 18) & 0x03);
      const uint32_t low = ((c >> 10) & 0x3F) + (((c - 0x10000) >> 10) & 0xC0);
      out[k++] = static_cast<char16_t>((high << 8) | low);
      out[k++] = static_cast<char16_t>(((0xDC + ((c >> 8) & 0x03)) << 8) | (c & 0xFF));
    }
  }
  out.resize(k);
  return out;
}

// Whether SQLite stores `text`, bound as UTF-16, as the bytes utf16_to_utf8
// makes of it: a text without surrogate units (utf16_to_utf8 makes U+FFFD of
// a lone one, SQLite does not) that does not start with a unit SQLite reads
// as a byte-order mark (U+FEFF, U+FFFE).
bool encodes_as_sqlite(std::u16string_view text) {
  if (!text.empty() && (text.front() == 0xFEFF || text.front() == 0xFFFE)) return false;
  for (const char16_t unit : text)
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  return true;
}

bool declared_as_date(const char* decltype_text) {
  if (!decltype_text) return false;
  std::string upper(decltype_text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper.find("DATE") != std::string::npos || upper.find("TIME") != std::string::npos;
}

// SQLite counts every allocation it makes under a process-wide mutex for
// its memory statistics, which nothing here reads: the counting is turned
// off before the first connection of the process opens (SQLite refuses the
// setting, harmlessly, once it has started).
void configure_sqlite_once() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
}

class SqliteBackend : public DbBackend {
 public:
  SqliteBackend(const ConnectionSettings& settings, const OpenOptions& options) : file_(settings.file) {
    configure_sqlite_once();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (options.create_missing) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(settings.file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      note_if_unwritable(db_ ? sqlite3_extended_errcode(db_) : rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw EDatabaseError("cannot open database file " + settings.file + " (" + message + ")");
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_progress_handler(db_, 1000, &SqliteBackend::progress, this);
    sqlite3_busy_handler(db_, &SqliteBackend::busy, this);
    set_command_timeout(options.command_timeout_secs);
    try {
      if (options.set_journal_mode && pragma_text("PRAGMA journal_mode") != "wal" &&
          holds_table(options.journal_mode_table, options.journal_mode_columns))
        run_script("PRAGMA journal_mode=WAL");
      run_script("PRAGMA synchronous=FULL");
      utf8_texts_ = text_encoding() == "UTF-8";
    } catch (...) {
      close();
      throw;
    }
  }
  ~SqliteBackend() override { close(); }

  int64_t run(const std::string& sql, std::span<const NamedValue> params, ResultSet* rows) override {
    SqlitePrepared& p = prepare(sql);
    Reset reset{p.stmt};
    if (bound_texts_.size() < p.parameter_names.size()) bound_texts_.resize(p.parameter_names.size());
    for (size_t i = 0; i < p.parameter_names.size(); ++i) {
      const Variant* value = find_parameter(params, p.parameter_names[i], i);
      if (!value) throw EDatabaseError("parameter without value (" + p.parameter_names[i] + ")");
      bind(p.stmt, static_cast<int>(i + 1), value->deref(), bound_texts_[i]);
    }
    if (rows) {
      *rows = ResultSet(p.column_names);
      rows->reserve_rows(1);
    }
    start_deadline();
    for (bool first = true;; first = false) {
      int rc = sqlite3_step(p.stmt);
      if (first) reread_columns_if_recompiled(p, rows);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(rc);
      if (rows) fetch_row(p, *rows);
    }
    deadline_ = SteadyClock::time_point::max();
    // A reader of a WAL database gets through while another holds the
    // write lock: only a write or a wait that ended tells that it is free.
    if (waited_ || !sqlite3_stmt_readonly(p.stmt)) db_waits_internal::note_wait_over(file_);
    if (!sqlite3_stmt_readonly(p.stmt)) db_waits_internal::note_write_through(file_);
    return sqlite3_stmt_readonly(p.stmt) ? 0 : sqlite3_changes64(db_);
  }

  void run_script(const std::string& sql) override {
    const bool was_writing = sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE;
    const sqlite3_int64 changes = sqlite3_total_changes64(db_);
    start_deadline();
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    deadline_ = SteadyClock::time_point::max();
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      note_if_unwritable(rc);
      throw EDatabaseError(message, kind_of(rc));
    }
    // Only a script that wrote, took or ended the write lock, or waited for
    // a lock, tells that the database is free (a reading transaction of a
    // WAL database gets through beside another's write lock).
    if (waited_ || was_writing || sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE ||
        sqlite3_total_changes64(db_) != changes)
      db_waits_internal::note_wait_over(file_);
    if (sqlite3_total_changes64(db_) != changes || (was_writing && sqlite3_txn_state(db_, nullptr) != SQLITE_TXN_WRITE))
      db_waits_internal::note_write_through(file_);
  }

  std::string status() override { return db_ ? "1" : "-1"; }

  bool reusable() const override { return db_ && sqlite3_get_autocommit(db_) != 0; }

  // Waiting for another writer's lock counts against the same time-out.
  void set_command_timeout(int secs) override { timeout_ = std::chrono::seconds(secs > 0 ? secs : 0); }

 private:
  struct Reset {
    sqlite3_stmt* stmt;
    ~Reset() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  };

  static int progress(void* self) {
    auto* backend = static_cast<SqliteBackend*>(self);
    const SteadyClock::time_point now = SteadyClock::now();
    if (database_waits_abandoned(now - backend->began_)) return 1;
    if (now < backend->deadline_) return 0;
    backend->timed_out_ = true;
    return 1;
  }

  // The busy handler: waits for a lock in growing steps up to 100 ms (as
  // SQLite's own busy time-out does) until the command time-out has passed
  // (none: without end) or the process stops; reports a wait that reaches
  // the long-wait threshold once.
  static int busy(void* self, int count) {
    auto* backend = static_cast<SqliteBackend*>(self);
    const SteadyClock::time_point now = SteadyClock::now();
    if (count == 0) {
      backend->wait_began_ = now;
      backend->wait_reported_ = false;
    }
    backend->waited_ = true;
    if (database_waits_abandoned(now - backend->wait_began_)) return 0;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - backend->wait_began_);
    if (!backend->wait_reported_ && waited >= db_waits_internal::long_wait_threshold()) {
      backend->wait_reported_ = true;
      db_waits_internal::note_long_wait(backend->file_);
    }
    if (backend->timeout_.count() > 0 && waited >= backend->timeout_) return 0;
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50};
    const int step = count < static_cast<int>(std::size(kSteps)) ? kSteps[count] : 100;
    auto pause = std::chrono::milliseconds(step);
    if (backend->timeout_.count() > 0)
      pause = std::min(pause, std::max(std::chrono::milliseconds(1),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(backend->timeout_) - waited));
    std::this_thread::sleep_for(pause);
    return 1;
  }

  // The text of a pragma's (or a query's) first column, `bound` as its one
  // parameter when given; empty when it gives no row.
  std::string pragma_text(const char* sql, const std::string* bound = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    start_deadline();
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK && bound)
      rc = sqlite3_bind_text(stmt, 1, bound->data(), static_cast<int>(bound->size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    deadline_ = SteadyClock::time_point::max();
    std::string text;
    if (rc == SQLITE_ROW) {
      if (const unsigned char* value = sqlite3_column_text(stmt, 0)) text = reinterpret_cast<const char*>(value);
    } else if (rc != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_finalize(stmt);
      note_if_unwritable(rc);
      throw EDatabaseError(message, kind_of(rc));
    }
    sqlite3_finalize(stmt);
    return text;
  }

  void start_deadline() {
    timed_out_ = false;
    waited_ = false;
    began_ = SteadyClock::now();
    deadline_ = timeout_.count() > 0 ? SteadyClock::now() + timeout_ : SteadyClock::time_point::max();
  }

  static EDatabaseError::Kind kind_of(int rc) {
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
      return EDatabaseError::Kind::primary_key_violation;
    if (rc == SQLITE_INTERRUPT) return EDatabaseError::Kind::timeout;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return EDatabaseError::Kind::lock_conflict;
    return EDatabaseError::Kind::other;
  }

  // A failure of a file that cannot be written: its cause is looked up
  // and reported once (database_waits.h).
  void note_if_unwritable(int rc) const {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL)
      db_waits_internal::note_write_failed(file_);
  }

  [[noreturn]] void fail(int rc) {
    deadline_ = SteadyClock::time_point::max();
    if (timed_out_ && (rc & 0xFF) == SQLITE_INTERRUPT)
      throw EDatabaseError("command time-out expired", EDatabaseError::Kind::timeout);
    note_if_unwritable(sqlite3_extended_errcode(db_));
    throw EDatabaseError(sqlite3_errmsg(db_), kind_of(sqlite3_extended_errcode(db_)));
  }

  SqlitePrepared& prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found != cache_.end()) return found->second;
    if (cache_.size() >= 256) clear_cache();
    SqlitePrepared p;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &p.stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(p.stmt);
      throw EDatabaseError(sqlite3_errmsg(db_), kind_of(rc));
    }
    if (!p.stmt) throw EDatabaseError("empty statement");
    int count = sqlite3_bind_parameter_count(p.stmt);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(p.stmt, i);
      std::string upper = name ? name + 1 : "";
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      p.parameter_names.push_back(upper);
    }
    read_columns(p);
    return cache_.emplace(sql, std::move(p)).first->second;
  }

  // Result sets made earlier keep the names they share.
  static void read_columns(SqlitePrepared& p) {
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<bool> dates;
    int columns = sqlite3_column_count(p.stmt);
    for (int i = 0; i < columns; ++i) {
      names->emplace_back(sqlite3_column_name(p.stmt, i));
      dates.push_back(declared_as_date(sqlite3_column_decltype(p.stmt, i)));
    }
    p.column_names = std::move(names);
    p.date_columns = std::move(dates);
    p.reprepares = sqlite3_stmt_status(p.stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  }

  // sqlite3_step compiles a kept statement again after the schema changed,
  // so "SELECT *" of a table that got a column gives one more; its names
  // are read again before the first row is taken.
  static void reread_columns_if_recompiled(SqlitePrepared& p, ResultSet* rows) {
    if (sqlite3_stmt_status(p.stmt, SQLITE_STMTSTATUS_REPREPARE, 0) == p.reprepares) return;
    read_columns(p);
    if (rows) {
      *rows = ResultSet(p.column_names);
      rows->reserve_rows(1);
    }
  }

  // Binds without a copy: the values (the caller's parameters) and the
  // texts made here (`scratch`, one per parameter) stay as they are until
  // Reset has cleared the bindings at the end of the run.
  void bind(sqlite3_stmt* stmt, int index, const Variant& value, std::string& scratch) {
    int rc = SQLITE_OK;
    const uint16_t type = value.VarType();
    if (const std::u16string* wide = value.text()) {
      rc = bind_text(stmt, index, *wide, scratch, SQLITE_STATIC);
    } else if (type == varEmpty || type == varNull) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (type == (varArray | varByte)) {
      const std::string* bytes = value.bytes();
      rc = sqlite3_bind_blob64(stmt, index, bytes->data(), bytes->size(), SQLITE_STATIC);
    } else if (type == varBoolean) {
      rc = sqlite3_bind_int(stmt, index, value.to_bool() ? 1 : 0);
    } else if (is_integer_var_code(type)) {
      rc = sqlite3_bind_int64(stmt, index, value.to_int64());
    } else if (type == varDouble || type == varSingle || type == varCurrency || type == VarFMTBcd()) {
      rc = sqlite3_bind_double(stmt, index, value.to_double());
    } else if (type == varDate) {
      write_date_time_text(value.to_date(), scratch);
      rc = sqlite3_bind_text(stmt, index, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    } else {
      rc = bind_text(stmt, index, value.to_string(), scratch, SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(db_));
  }

  // A UTF-16 text of a UTF-8 database is bound as the UTF-8 made here
  // when that is what SQLite's own translation would store
  // (encodes_as_sqlite); any other text, a long one (the buffers are kept
  // for the next run) and the texts of a UTF-16 database are left to
  // SQLite, as they stand while the run lasts (SQLITE_STATIC) or copied
  // (SQLITE_TRANSIENT).
  int bind_text(sqlite3_stmt* stmt, int index, const std::u16string& text, std::string& scratch,
                sqlite3_destructor_type text_lifetime) const {
    if (utf8_texts_ && text.size() <= kMaxScratchText && encodes_as_sqlite(text)) {
      utf16_to_utf8(text, scratch);
      return sqlite3_bind_text(stmt, index, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    }
    return sqlite3_bind_text16(stmt, index, text.data(), static_cast<int>(text.size() * 2), text_lifetime);
  }

  // The database's text encoding ("UTF-8", "UTF-16le", "UTF-16be").
  // Whether the database holds the table `name` (true for no name).
  // True when `name` is empty, or the database has a table of that name
  // with the `columns` ("A, B"; empty: any): a select of them compiles.
  bool holds_table(const std::string& name, const std::string& columns) {
    if (name.empty()) return true;
    if (pragma_text("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", &name).empty())
      return false;
    if (columns.empty()) return true;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT " + columns + " FROM \"" + name + "\" WHERE 1 = 0";
    const bool compiles = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return compiles;
  }

  std::string text_encoding() {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      throw EDatabaseError(sqlite3_errmsg(db_));
    }
    std::string encoding;
    if (sqlite3_step(stmt) == SQLITE_ROW) encoding = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return encoding;
  }

  void fetch_row(const SqlitePrepared& p, ResultSet& rows) const {
    const int columns = static_cast<int>(p.column_names->size());
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(p.stmt, i)) {
        case SQLITE_NULL:
          rows.append(Variant::Null());
          break;
        case SQLITE_INTEGER:
          rows.append(Variant(static_cast<int64_t>(sqlite3_column_int64(p.stmt, i))));
          break;
        case SQLITE_FLOAT:
          rows.append(Variant(sqlite3_column_double(p.stmt, i)));
          break;
        case SQLITE_BLOB: {
          const char* data = static_cast<const char*>(sqlite3_column_blob(p.stmt, i));
          rows.append(Variant::FromBytes(std::string(data, static_cast<size_t>(sqlite3_column_bytes(p.stmt, i)))));
          break;
        }
        default: {
          TDateTime when = 0;
          if (p.date_columns[i]) {
            const char* data = reinterpret_cast<const char*>(sqlite3_column_text(p.stmt, i));
            if (parse_date_time_text(std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(p.stmt, i))),
                                     when)) {
              rows.append(Variant::FromDate(when));
              break;
            }
          }
          if (utf8_texts_) {
            const unsigned char* data = sqlite3_column_text(p.stmt, i);
            rows.append_text(utf16_as_sqlite_reads(data, static_cast<size_t>(sqlite3_column_bytes(p.stmt, i))));
          } else {
            const auto* data = static_cast<const char16_t*>(sqlite3_column_text16(p.stmt, i));
            rows.append_text(std::u16string(data, static_cast<size_t>(sqlite3_column_bytes16(p.stmt, i)) / 2));
          }
          break;
        }
      }
    }
  }

  void clear_cache() {
    for (auto& [sql, p] : cache_) sqlite3_finalize(p.stmt);
    cache_.clear();
  }

  void close() {
    if (!db_) return;
    clear_cache();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::string file_;
  std::unordered_map<std::string, SqlitePrepared> cache_;
  std::vector<std::string> bound_texts_;  // texts bound by the run in progress, one per parameter
  std::chrono::seconds timeout_{0};
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
  bool timed_out_ = false;
  SteadyClock::time_point began_;       // of the statement in progress
  SteadyClock::time_point wait_began_;  // of the lock wait in progress
  bool wait_reported_ = false;
  bool waited_ = false;  // the busy handler ran during the statement in progress
  bool utf8_texts_ = true;  // the database stores UTF-8
};

}  // namespace

std::unique_ptr<DbBackend> open_sqlite_backend(const ConnectionSettings& settings, const OpenOptions& options) {
  return std::make_unique<SqliteBackend>(settings, options);
}

}  // namespace vx
