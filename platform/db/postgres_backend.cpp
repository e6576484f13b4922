// The PostgreSQL engine of the database layer (libpq). Statements are
// prepared once per text with :NAME rewritten to $n; parameters go as text
// with unspecified types, bytes as binary (bytea). Autocommit unless a
// transaction was begun, so a failed statement leaves no aborted
// transaction behind. The command time-out is statement_timeout. A kept
// statement that the server refuses after a table change ("cached plan
// must not change result type") or no longer knows is prepared again: at
// once and run once more outside a transaction, on the next call inside one
// (the failure has aborted the transaction). Each call waits for the server
// on the socket, so that a stop of the process ends any wait (the server is
// asked to cancel the statement, database_waits.h).
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/db_backend.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/named_parameters.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

// Type oids of the built-in types we read as something else than text.
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700, kDateOid = 1082, kTimestampOid = 1114, kTimestampTzOid = 1184;

struct ResultHolder {
  PGresult* result;
  explicit ResultHolder(PGresult* r) : result(r) {}
  ~ResultHolder() { PQclear(result); }
  ResultHolder(const ResultHolder&) = delete;
  ResultHolder& operator=(const ResultHolder&) = delete;
};

struct Prepared {
  std::string name;
  std::vector<std::string> parameter_names;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea in the hex output form "\x0a1b...".
std::string decode_bytea(const char* text, size_t length) {
  std::string out;
  if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
    out.reserve((length - 2) / 2);
    for (size_t i = 2; i + 1 < length; i += 2)
      out += static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
    return out;
  }
  size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
  if (raw) out.assign(reinterpret_cast<char*>(raw), n);
  PQfreemem(raw);
  return out;
}

class PostgresBackend : public DbBackend {
 public:
  PostgresBackend(const ConnectionSettings& settings, const OpenOptions& options) {
    const std::string timeout = std::to_string(options.connect_timeout_secs > 0 ? options.connect_timeout_secs : 0);
    std::vector<const char*> keys, values;
    auto add = [&](const char* key, const std::string& value) {
      if (value.empty()) return;
      keys.push_back(key);
      values.push_back(value.c_str());
    };
    add("host", settings.host);
    add("port", settings.port);
    add("dbname", settings.database);
    add("user", settings.user);
    add("password", settings.password);
    add("sslmode", settings.ssl_mode);
    add("connect_timeout", timeout);
    const std::string encoding = "UTF8", application = "vxkesp";
    add("client_encoding", encoding);
    add("application_name", application);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      PQfinish(conn_);
      conn_ = nullptr;
      throw EDatabaseError("cannot connect to PostgreSQL (" + message + ")");
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    try {
      run_script("SET datestyle = 'ISO, YMD'; SET TIME ZONE 'UTC'");
      set_command_timeout(options.command_timeout_secs);
    } catch (...) {
      PQfinish(conn_);
      conn_ = nullptr;
      throw;
    }
  }
  ~PostgresBackend() override { PQfinish(conn_); }

  int64_t run(const std::string& sql, std::span<const NamedValue> params, ResultSet* rows) override {
    for (bool retried = false;; retried = true) {
      bool kept = false;
      const Prepared& p = prepare(sql, kept);
      const size_t n = p.parameter_names.size();
      std::vector<std::string> texts(n);
      std::vector<const char*> values(n, nullptr);
      std::vector<int> lengths(n, 0), formats(n, 0);
      for (size_t i = 0; i < n; ++i) {
        const Variant* found = find_parameter(params, p.parameter_names[i], i);
        if (!found) throw EDatabaseError("parameter without value (" + p.parameter_names[i] + ")");
        const Variant& value = found->deref();
        if (!to_parameter(value, texts[i], formats[i])) continue;  // NULL
        values[i] = texts[i].data();
        lengths[i] = static_cast<int>(texts[i].size());
      }
      ResultHolder result(await(PQsendQueryPrepared(conn_, p.name.c_str(), static_cast<int>(n), values.data(),
                                                    lengths.data(), formats.data(), 0)));
      if (kept && !retried && forget_if_outdated(sql, result.result)) {
        // Outside a transaction the failed call changed nothing: run it
        // again on a new plan. Inside one the caller must roll back first.
        if (PQtransactionStatus(conn_) == PQTRANS_IDLE) continue;
      }
      check(result.result);
      if (rows) fetch(result.result, *rows);
      const char* tuples = PQcmdTuples(result.result);
      return tuples && *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
    }
  }

  void run_script(const std::string& sql) override {
    ResultHolder result(await(PQsendQuery(conn_, sql.c_str())));
    check(result.result);
  }

  std::string status() override {
    if (!conn_) return "-1";
    if (PQstatus(conn_) != CONNECTION_OK) return "0";
    // libpq notices a server that went away only after a failed call.
    ResultHolder result(PQexec(conn_, ""));
    return PQstatus(conn_) == CONNECTION_OK ? "1" : "0";
  }

  bool reusable() const override {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
    // Nothing may be waiting on an idle session: a server that ended it has
    // sent its notice and closed the socket, which libpq notices only at the
    // next statement.
    pollfd waiting{PQsocket(conn_), POLLIN, 0};
    return poll(&waiting, 1, 0) == 0;
  }

  void set_command_timeout(int secs) override {
    run_script("SET statement_timeout = " + std::to_string(secs > 0 ? secs * 1000 : 0));
  }

 private:
  // The result of the command that PQsend... gave to the server (`sent` is
  // its return value), as PQexec returns it: the first failure, else the
  // last result; nullptr when it could not be sent (PQerrorMessage says
  // why).
  PGresult* await(int sent) {
    if (!sent) return nullptr;
    const std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    // When the server was last asked to cancel the command; min: never.
    std::chrono::steady_clock::time_point cancelled_at = std::chrono::steady_clock::time_point::min();
    PGresult* kept = nullptr;
    for (;;) {
      wait_for_result(began, cancelled_at);
      PGresult* next = PQgetResult(conn_);
      if (!next) break;
      if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
        PQclear(next);
        continue;
      }
      PQclear(kept);
      kept = next;
    }
    return kept;
  }

  // Waits on the socket in growing steps up to 100 ms until PQgetResult
  // would not block (or the connection broke, which PQgetResult then
  // reports). Once the stop gives the command up (database_waits.h), asks
  // the server to cancel it, again every kStopGrace / 4 while it has not
  // ended (a request that came before the server began the command is
  // lost); it then ends with its failure.
  void wait_for_result(std::chrono::steady_clock::time_point began,
                       std::chrono::steady_clock::time_point& cancelled_at) {
    static constexpr int kSteps[] = {1, 2, 5, 10, 20, 50};
    const int socket = PQsocket(conn_);
    for (size_t step = 0;; ++step) {
      const int flushed = PQflush(conn_);
      if (flushed < 0 || (flushed == 0 && !PQisBusy(conn_))) return;
      pollfd ready{socket, static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
      poll(&ready, 1, step < std::size(kSteps) ? kSteps[step] : 100);
      // Read also after a quiet poll: bytes an SSL layer holds already do
      // not make the socket readable.
      if (!PQconsumeInput(conn_)) return;
      if (!PQisBusy(conn_)) continue;
      const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
      const bool asked = cancelled_at != std::chrono::steady_clock::time_point::min();
      if ((!asked || now - cancelled_at >= kStopGrace / 4) && database_waits_abandoned(now - began)) {
        cancelled_at = now;
        if (PGcancel* cancel = PQgetCancel(conn_)) {
          char error[256];
          PQcancel(cancel, error, sizeof error);
          PQfreeCancel(cancel);
        }
      }
    }
  }

  void check(PGresult* result) {
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (message.empty()) message = PQerrorMessage(conn_);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    EDatabaseError::Kind kind = EDatabaseError::Kind::other;
    if (state && std::string(state) == "23505") kind = EDatabaseError::Kind::primary_key_violation;
    if (state && std::string(state) == "57014") kind = EDatabaseError::Kind::timeout;
    // Deadlock victim, serialization failure.
    if (state && (std::string(state) == "40P01" || std::string(state) == "40001"))
      kind = EDatabaseError::Kind::lock_conflict;
    throw EDatabaseError(message, kind);
  }

  // The kept statement of `sql`, prepared now when there is none (`kept`
  // false then).
  const Prepared& prepare(const std::string& sql, bool& kept) {
    auto found = cache_.find(sql);
    kept = found != cache_.end();
    if (kept) return found->second;
    if (cache_.size() >= 256) {
      run_script("DEALLOCATE ALL");
      cache_.clear();
      outdated_.clear();
    }
    deallocate_outdated();
    RewrittenSql rewritten = rewrite_named_parameters(sql);
    Prepared p{"vx" + std::to_string(++counter_), std::move(rewritten.names)};
    ResultHolder result(await(PQsendPrepare(conn_, p.name.c_str(), rewritten.sql.c_str(), 0, nullptr)));
    check(result.result);
    return cache_.emplace(sql, std::move(p)).first->second;
  }

  // Drops the kept statement of `sql` when `result` says that the server
  // can no longer run it: its result columns changed with the table
  // (SQLSTATE 0A000, "cached plan must not change result type") or the
  // server no longer knows it (26000, "prepared statement ... does not
  // exist"). A statement the server still holds is deallocated, inside an
  // aborted transaction only after it.
  bool forget_if_outdated(const std::string& sql, const PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_FATAL_ERROR || !result) return false;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!state) return false;
    const std::string_view code(state);
    if (code != "0A000" && code != "26000") return false;
    auto found = cache_.find(sql);
    if (found == cache_.end()) return false;
    if (code == "0A000") outdated_.push_back(std::move(found->second.name));
    cache_.erase(found);
    deallocate_outdated();
    return true;
  }

  // Deallocates the dropped statements the server still holds, when no
  // transaction is open (a failing DEALLOCATE then aborts nothing).
  void deallocate_outdated() {
    if (outdated_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    for (const std::string& name : outdated_) {
      // Its failure leaves at worst an unused statement on the server.
      ResultHolder result(await(PQsendQuery(conn_, ("DEALLOCATE " + name).c_str())));
    }
    outdated_.clear();
  }

  // The text (or binary) form of a value; false for NULL.
  static bool to_parameter(const Variant& value, std::string& out, int& format) {
    const uint16_t type = value.VarType();
    if (type == varEmpty || type == varNull) return false;
    if (type == (varArray | varByte)) {
      out = *value.bytes();
      format = 1;
    } else if (type == varBoolean) {
      out = value.to_bool() ? "true" : "false";
    } else if (is_integer_var_code(type) || type == varUInt64) {
      out = type == varUInt64 ? utf16_to_utf8(value.to_string()) : std::to_string(value.to_int64());
    } else if (type == varDouble || type == varSingle || type == varCurrency || type == VarFMTBcd()) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", value.to_double());
      out = buffer;
    } else if (type == varDate) {
      out = date_time_text(value.to_date());
    } else if (const std::u16string* text = value.text()) {
      out = utf16_to_utf8(*text);
    } else {
      out = utf16_to_utf8(value.to_string());
    }
    return true;
  }

  static void fetch(PGresult* result, ResultSet& rows) {
    const int columns = PQnfields(result);
    const int count = PQntuples(result);
    std::vector<std::string> names;
    std::vector<Oid> types;
    for (int c = 0; c < columns; ++c) {
      names.emplace_back(PQfname(result, c));
      types.push_back(PQftype(result, c));
    }
    rows = ResultSet(std::move(names));
    rows.reserve_rows(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r)
      for (int c = 0; c < columns; ++c) rows.append(cell_value(result, r, c, types[c]));
  }

  static Variant cell_value(PGresult* result, int r, int c, Oid type) {
    if (PQgetisnull(result, r, c)) return Variant::Null();
    const char* text = PQgetvalue(result, r, c);
    const size_t length = static_cast<size_t>(PQgetlength(result, r, c));
    switch (type) {
      case kBoolOid: return Variant(text[0] == 't');
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: return Variant(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
      case kFloat4Oid:
      case kFloat8Oid:
      case kNumericOid: return Variant(std::strtod(text, nullptr));
      case kByteaOid: return Variant::FromBytes(decode_bytea(text, length));
      case kDateOid:
      case kTimestampOid:
      case kTimestampTzOid: {
        TDateTime when = 0;
        if (parse_date_time_text(std::string_view(text, length), when)) return Variant::FromDate(when);
        break;
      }
      default: break;
    }
    return Variant(utf8_to_utf16(std::string_view(text, length)));
  }

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, Prepared> cache_;
  std::vector<std::string> outdated_;  // names of dropped statements still on the server
  unsigned counter_ = 0;
};

}  // namespace

std::unique_ptr<DbBackend> open_postgres_backend(const ConnectionSettings& settings, const OpenOptions& options) {
  return std::make_unique<PostgresBackend>(settings, options);
}

}  // namespace vx
