// The PostgreSQL engine of the database layer (libpq). Statements are
// prepared once per text with :NAME rewritten to $n; parameters go as text
// with unspecified types, bytes as binary (bytea). Autocommit unless a
// transaction was begun, so a failed statement leaves no aborted
// transaction behind. The command time-out is statement_timeout. A kept
// statement that the server refuses after a table change ("cached plan
// must not change result type") or no longer knows is prepared again: at
// once and run once more outside a transaction, on the next call inside one
// (the failure has aborted the transaction). The connection is made and
// each call waits for the server on the socket (non-blocking), so that a
// stop of the process gives up any wait (database_waits.h): a connection
// attempt ends, a statement is cancelled on the server, and a server that
// does not answer the cancel loses the connection. Messages are one line.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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

using SteadyClock = std::chrono::steady_clock;

// The server's message on one line: libpq's position lines ("LINE 1: ..."
// and the caret under it) dropped, the other lines (DETAIL, HINT, a failed
// connection's second line) joined with a blank.
std::string one_line(const std::string& message) {
  std::string out;
  size_t begin = 0;
  while (begin < message.size()) {
    size_t end = message.find('\n', begin);
    if (end == std::string::npos) end = message.size();
    std::string_view line(message.data() + begin, end - begin);
    begin = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.rfind("LINE ", 0) == 0 || line.find_first_not_of("^ ") == std::string_view::npos)
      continue;
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

// The socket of `conn` ready for `events`, or `step_ms` passed.
void poll_socket(PGconn* conn, short events, int step_ms) {
  pollfd ready{PQsocket(conn), events, 0};
  poll(&ready, 1, step_ms);
}

// Growing poll steps: a quick answer is seen at once, a long wait costs
// ten wake-ups a second.
int poll_step_ms(size_t step) {
  static constexpr int kSteps[] = {1, 2, 5, 10, 20, 50};
  return step < std::size(kSteps) ? kSteps[step] : 100;
}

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
    connect(keys.data(), values.data(), options.connect_timeout_secs);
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
  // A connection given up at a stop may still have bytes queued for a
  // server that reads nothing: the non-blocking mode keeps PQfinish from
  // waiting for it.
  ~PostgresBackend() override { PQfinish(conn_); }

  int64_t run(const std::string& sql, std::span<const NamedValue> params, ResultSet* rows) override {
    require_connection();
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
    require_connection();
    ResultHolder result(await(PQsendQuery(conn_, sql.c_str())));
    check(result.result);
  }

  std::string status() override {
    if (!conn_) return dropped_.empty() ? "-1" : "0";
    if (PQstatus(conn_) != CONNECTION_OK) return "0";
    // libpq notices a server that went away only after a failed call.
    // (PQexec would wait for it in blocking mode, past any stop.)
    ResultHolder result(await(PQsendQuery(conn_, "")));
    return conn_ && PQstatus(conn_) == CONNECTION_OK ? "1" : "0";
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
  // Makes conn_ for the parameters, waiting on the socket: at most
  // `timeout_secs` (libpq's connect_timeout, 2 s at least; none for 0 or
  // less) for the connection and the start-up exchange, and until the stop
  // gives the attempt up (database_waits.h). Raises EDatabaseError with
  // libpq's reason.
  void connect(const char* const* keys, const char* const* values, int timeout_secs) {
    conn_ = PQconnectStartParams(keys, values, 0);
    if (!conn_) throw EDatabaseError("cannot connect to PostgreSQL (out of memory)");
    const SteadyClock::time_point began = SteadyClock::now();
    const SteadyClock::time_point deadline =
        timeout_secs > 0 ? began + std::chrono::seconds(std::max(timeout_secs, 2)) : SteadyClock::time_point::max();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    std::string failure;
    for (size_t step = 0; failure.empty();) {
      if (PQstatus(conn_) == CONNECTION_BAD || polling == PGRES_POLLING_FAILED) {
        failure = one_line(PQerrorMessage(conn_));
        break;
      }
      if (polling == PGRES_POLLING_OK) break;
      const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
      pollfd ready{PQsocket(conn_), events, 0};
      if (poll(&ready, 1, poll_step_ms(step++)) > 0) {
        polling = PQconnectPoll(conn_);
        step = 0;
        if (polling == PGRES_POLLING_OK || polling == PGRES_POLLING_FAILED) continue;
      }
      const SteadyClock::time_point now = SteadyClock::now();
      if (now >= deadline)
        failure = "timeout expired";
      else if (database_waits_abandoned(now - began))
        failure = "connection attempt given up at the stop";
    }
    if (failure.empty()) {
      if (PQsetnonblocking(conn_, 1) == 0) return;
      failure = one_line(PQerrorMessage(conn_));
    }
    PQfinish(conn_);
    conn_ = nullptr;
    throw EDatabaseError("cannot connect to PostgreSQL (" + failure + ")");
  }

  // A connection given up at a stop (drop()) serves no later call.
  void require_connection() const {
    if (!conn_) throw EDatabaseError(dropped_);
  }

  // The result of the command that PQsend... gave to the server (`sent` is
  // its return value), as PQexec returns it: the first failure, else the
  // last result; nullptr when it could not be sent (PQerrorMessage says
  // why) or the connection was given up (dropped_ says why).
  PGresult* await(int sent) {
    if (!sent) return nullptr;
    StopWait stop;
    stop.began = SteadyClock::now();
    PGresult* kept = nullptr;
    for (;;) {
      if (!wait_for_result(stop)) {
        PQclear(kept);
        drop("statement given up at the stop: the server did not answer");
        return nullptr;
      }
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

  // One command's wait as the stop sees it.
  struct StopWait {
    SteadyClock::time_point began;
    // When the stop gave the command up, and when a cancel request was
    // last sent; min: not yet.
    SteadyClock::time_point given_up = SteadyClock::time_point::min();
    SteadyClock::time_point cancel_sent = SteadyClock::time_point::min();
  };

  // Waits on the socket in growing steps up to 100 ms until PQgetResult
  // would not block (or the connection broke, which PQgetResult then
  // reports); true then. Once the stop gives the command up
  // (database_waits.h), asks the server to cancel it (the command then ends
  // with its failure), again every kStopGrace / 4 while it has not ended (a
  // request that came before the server began the command is lost); a
  // server that has not answered kStopGrace after the give-up gives false:
  // the caller drops the connection.
  bool wait_for_result(StopWait& stop) {
    for (size_t step = 0;; ++step) {
      const int flushed = PQflush(conn_);
      if (flushed < 0 || (flushed == 0 && !PQisBusy(conn_))) return true;
      poll_socket(conn_, static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), poll_step_ms(step));
      // Read also after a quiet poll: bytes an SSL layer holds already do
      // not make the socket readable.
      if (!PQconsumeInput(conn_)) return true;
      if (!PQisBusy(conn_)) continue;
      const SteadyClock::time_point now = SteadyClock::now();
      constexpr SteadyClock::time_point kNever = SteadyClock::time_point::min();
      if (stop.given_up == kNever) {
        if (!database_waits_abandoned(now - stop.began)) continue;
        stop.given_up = now;
      } else if (now - stop.given_up >= kStopGrace) {
        return false;
      }
      if ((stop.cancel_sent == kNever || now - stop.cancel_sent >= kStopGrace / 4) && request_cancel())
        stop.cancel_sent = now;
    }
  }

  // Sends the server a cancel request for the running command from a
  // detached thread that owns its PGcancel (libpq's PQcancel waits for the
  // server without a time-out); false when the connection has one in
  // flight already (or none could be made).
  bool request_cancel() {
    if (cancel_in_flight_->exchange(true)) return false;
    PGcancel* cancel = PQgetCancel(conn_);
    if (!cancel) {
      cancel_in_flight_->store(false);
      return false;
    }
    try {
      std::thread([cancel, in_flight = cancel_in_flight_] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
        in_flight->store(false);
      }).detach();
    } catch (const std::system_error&) {
      PQfreeCancel(cancel);
      cancel_in_flight_->store(false);
      return false;
    }
    return true;
  }

  // Closes a connection whose server did not answer at the stop; later
  // calls raise `reason`.
  void drop(const std::string& reason) {
    PQfinish(conn_);
    conn_ = nullptr;
    dropped_ = reason;
  }

  void check(PGresult* result) {
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
    if (!conn_) throw EDatabaseError(dropped_);
    std::string message = one_line(result ? PQresultErrorMessage(result) : "");
    if (message.empty()) message = one_line(PQerrorMessage(conn_));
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
    if (!conn_ || outdated_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
    const std::vector<std::string> names = std::move(outdated_);
    outdated_.clear();
    for (const std::string& name : names) {
      if (!conn_) break;
      // Its failure leaves at worst an unused statement on the server.
      ResultHolder result(await(PQsendQuery(conn_, ("DEALLOCATE " + name).c_str())));
    }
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
  // Why conn_ was given up (drop()).
  std::string dropped_;
  // A cancel request of this connection is on its way (request_cancel).
  std::shared_ptr<std::atomic<bool>> cancel_in_flight_ = std::make_shared<std::atomic<bool>>(false);
  std::unordered_map<std::string, Prepared> cache_;
  std::vector<std::string> outdated_;  // names of dropped statements still on the server
  unsigned counter_ = 0;
};

}  // namespace

std::unique_ptr<DbBackend> open_postgres_backend(const ConnectionSettings& settings, const OpenOptions& options) {
  return std::make_unique<PostgresBackend>(settings, options);
}

}  // namespace vx
