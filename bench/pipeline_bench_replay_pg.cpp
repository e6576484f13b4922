/*
 * Replays a captured document over libpq, on connections that stay open as long as the object. The
 * constructor splits the capture in two: session settings, run once after connecting, and steps,
 * run for each document. For each step run() swaps the document's keys into the texts, asks
 * PgHandles for the prepared form and sends it with arrays of values, or as a plain command where
 * it cannot be prepared. A failed statement does not end the run; it is counted, and the text of
 * the first is kept.
 */
#include "bench/pipeline_bench_replay_pg.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "foundation/vx_tools.h"
#include "platform/db/db_backend.h"
#include "platform/db/dialect.h"
#include "platform/db/named_parameters.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace vx::bench {
namespace pg_replay {

using Clock = std::chrono::steady_clock;

// One captured statement; param_varies runs parallel to params. It keeps no pointer to its
// prepared form, so run() looks that up by text for each document.
struct PgStep {
  size_t connection = 0;
  std::string sql;
  std::vector<NamedValue> params;
  bool sql_varies = false;
  std::vector<bool> param_varies;
};

// One statement text on one connection: prepared, or sent as a command.
struct Prepared {
  // Set for transaction statements and for texts without parameters that the server refused to
  // prepare; name is then not used to run it.
  bool command = false;
  std::string name;
  // Entry i names the value sent as the i-th parameter of the prepared statement.
  std::vector<std::string> parameter_names;
  std::string error;  // why the server would not prepare it
};

// libpq ends its messages with a line break; without it the SQL text can follow in brackets on the
// same line.
std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// No result at all, as when libpq runs out of memory, counts as a failure; an empty query counts
// as success.
bool succeeded(const PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

bool is_transaction_statement(const std::string& sql) {
  const Dialect& dialect = dialect_of(DbEngine::postgresql);
  // An exact comparison with the dialect's own texts: a statement in another spelling goes through
  // the ordinary preparation.
  return sql == dialect.begin_statement || sql == dialect.begin_write_statement || sql == dialect.commit_statement ||
         sql == dialect.rollback_statement;
}

// Owns the connections and remembers what was prepared on each. The server drops prepared
// statements with their session, so closing the connections is all the clean-up needed.
class PgHandles {
 public:
  ~PgHandles() {
    for (PGconn* conn : conns_) PQfinish(conn);
  }
  // As the database layer connects.
  bool open(const ConnectionSettings& s, size_t count, std::string& failure) {
    // Keys and values are matched by position and both lists end with a null pointer, so an entry
    // added to one needs its partner at the same place in the other.
    const char* keys[] = {"host", "port", "dbname", "user", "sslmode", "client_encoding", "application_name", nullptr};
    const char* values[] = {s.host.c_str(),     s.port.c_str(), s.database.c_str(), s.user.c_str(),
                            s.ssl_mode.c_str(), "UTF8",         "vxkesp",           nullptr};
    for (size_t i = 0; i < count; ++i) {
      PGconn* conn = PQconnectdbParams(keys, values, 0);
      // Stored before the check, because a connection object that failed to connect must also be
      // given to PQfinish.
      conns_.push_back(conn);
      if (!conn || PQstatus(conn) != CONNECTION_OK) {
        failure = "cannot connect to the copy: " + trimmed(conn ? PQerrorMessage(conn) : "out of memory");
        return false;
      }
      // Notices are swallowed; by default libpq prints them to stderr, in the middle of the
      // benchmark's output.
      PQsetNoticeProcessor(
          conn, [](void*, const char*) {}, nullptr);
      // Both settings go in one call. They fix how the session reads and writes dates and times,
      // whatever the server's defaults are.
      if (!command(i, "SET datestyle = 'ISO, YMD'; SET TIME ZONE 'UTC'", failure)) return false;
    }
    return true;
  }
  PGconn* conn(size_t index) const { return conns_[index]; }
  bool command(size_t index, const std::string& sql, std::string& failure) {
    PGresult* result = PQexec(conns_[index], sql.c_str());
    const bool ok = succeeded(result);
    // An earlier failure text is kept. The message belongs to the result, so it is copied before
    // PQclear frees it.
    if (!ok && failure.empty()) failure = trimmed(PQresultErrorMessage(result)) + " (" + sql + ")";
    PQclear(result);
    return ok;
  }
  // The text on connection `index`, prepared on first use.
  const Prepared& prepared(size_t index, const std::string& sql, bool has_params) {
    // The entry stays even when preparing fails, so a refused text is not sent for preparation
    // again.
    auto [it, added] = prepared_.try_emplace({index, sql});
    if (!added) return it->second;
    Prepared& p = it->second;
    if (!has_params && is_transaction_statement(sql)) {
      p.command = true;
      return p;
    }
    RewrittenSql rewritten = rewrite_named_parameters(sql);
    // The counter runs over all connections, giving b1, b2 and so on, so a name is never used
    // twice in a session.
    p.name = "b" + std::to_string(++counter_);
    p.parameter_names = std::move(rewritten.names);
    PGresult* result = PQprepare(conns_[index], p.name.c_str(), rewritten.sql.c_str(), 0, nullptr);
    if (!succeeded(result)) {
      // A text without parameters can still be sent as it is, for example several statements in
      // one text, which PostgreSQL does not prepare. With parameters there is no such way, so the
      // reason is kept for run() to report.
      if (p.parameter_names.empty())
        p.command = true;
      else
        p.error = trimmed(PQresultErrorMessage(result));
    }
    PQclear(result);
    return p;
  }

 private:
  std::vector<PGconn*> conns_;
  std::map<std::pair<size_t, std::string>, Prepared> prepared_;
  unsigned counter_ = 0;
};

// As the database layer sends a value; false for NULL.
bool to_parameter(const Variant& value, std::string& out, int& format) {
  const uint16_t type = value.VarType();
  if (type == varEmpty || type == varNull) return false;
  if (type == (varArray | varByte)) {
    out = *value.bytes();
    // Format 1 is binary: the bytes go as they are, with the length beside them, so zero bytes
    // inside do no harm.
    format = 1;
  } else if (type == varBoolean) {
    out = value.to_bool() ? "true" : "false";
  } else if (is_integer_var_code(type) || type == varUInt64) {
    // An unsigned 64-bit value goes by way of its text, since the upper half of its range does not
    // fit a signed 64-bit integer.
    out = type == varUInt64 ? utf16_to_utf8(value.to_string()) : std::to_string(value.to_int64());
  } else if (type == varDouble || type == varSingle || type == varCurrency || type == VarFMTBcd()) {
    char buffer[40];
    // 17 significant digits bring any finite double back unchanged: 0.1 is sent as
    // 0.10000000000000001.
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

}  // namespace pg_replay

using namespace pg_replay;

struct PostgresReplay::State {
  ReplayResult result;
  std::vector<PgStep> steps;
  std::vector<std::u16string> captured_keys;
  std::vector<std::u16string> generated;
  PgHandles handles;
  bool ready = false;
};

PostgresReplay::PostgresReplay(const ConnectionSettings& database, const std::vector<CapturedStatement>& capture,
                               const SeededDocument& captured)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  ReplayResult& result = s.result;
  std::vector<std::pair<size_t, std::string>> set_up;
  std::map<const Connection*, size_t> connections;
  for (const CapturedStatement& statement : capture) {
    // The connection is numbered before the test for SET, so one that issued just settings still
    // gets a handle for them to run on.
    const auto [it, added] = connections.try_emplace(statement.connection, connections.size());
    if (statement.sql.rfind("SET ", 0) == 0) {
      // Kept with the connection's number, to be run once when the connections are open and
      // outside the timing.
      set_up.emplace_back(it->second, statement.sql);
      continue;
    }
    PgStep& step = s.steps.emplace_back();
    step.connection = it->second;
    step.sql = statement.sql;
    step.params = statement.params;
  }
  result.statements_per_document = s.steps.size();
  for (const PgStep& step : s.steps)
    if (step.sql.find("vx_log") != std::string::npos || step.sql.find("vx_meta") != std::string::npos)
      ++result.audit_statements_per_document;
  s.captured_keys = document_keys(captured);
  s.generated = generated_ids(capture, s.captured_keys);
  std::vector<std::u16string> replaced = s.captured_keys;
  replaced.insert(replaced.end(), s.generated.begin(), s.generated.end());
  for (PgStep& step : s.steps) {
    step.sql_varies = holds_any(vx::utf8_to_utf16(step.sql), replaced);
    for (const NamedValue& param : step.params) {
      const std::u16string* text = param.value.deref().text();
      step.param_varies.push_back(text && holds_any(*text, replaced));
    }
  }
  // On a failure here or in the settings below ready stays false, and run() then does nothing; the
  // reason is already in first_failure.
  if (!s.handles.open(database, connections.size(), result.first_failure)) return;
  for (const auto& [index, sql] : set_up)
    if (!s.handles.command(index, sql, result.first_failure)) return;
  s.ready = true;
}

PostgresReplay::~PostgresReplay() = default;

bool PostgresReplay::ready() const { return state_->ready; }

const ReplayResult& PostgresReplay::result() const { return state_->result; }

double PostgresReplay::run(const std::vector<SeededDocument>& documents) {
  State& s = *state_;
  ReplayResult& result = s.result;
  if (!s.ready) return 0;
  PgHandles& handles = s.handles;
  const std::vector<std::u16string>& captured_keys = s.captured_keys;
  const std::vector<std::u16string>& generated = s.generated;
  // Declared outside the loops so that their memory is reused from statement to statement.
  std::vector<std::string> texts;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  const Clock::time_point start = Clock::now();
  for (const SeededDocument& document : documents) {
    std::vector<std::pair<std::u16string, std::u16string>> swaps;
    const std::vector<std::u16string> keys = document_keys(document);
    for (size_t i = 0; i < captured_keys.size() && i < keys.size(); ++i) swaps.emplace_back(captured_keys[i], keys[i]);
    // The new id holds for all steps of this document, so statements that shared a generated id
    // share the new one.
    for (const std::u16string& key : generated) swaps.emplace_back(key, TvxTools::CreateId().text());
    for (const PgStep& step : s.steps) {
      std::string sql = step.sql;
      if (step.sql_varies) {
        std::u16string sql16 = vx::utf8_to_utf16(step.sql);
        for (const auto& [from, to] : swaps) replace_all(sql16, from, to);
        sql = vx::utf16_to_utf8(sql16);
      }
      const Prepared& p = handles.prepared(step.connection, sql, !step.params.empty());
      PGresult* outcome = nullptr;
      if (p.command) {
        outcome = PQexec(handles.conn(step.connection), sql.c_str());
      } else {
        const size_t n = p.parameter_names.size();
        // Each array is reset to n entries, so nothing of the last statement is left: a value not
        // filled in below has a null pointer and is sent as NULL.
        texts.assign(n, std::string());
        values.assign(n, nullptr);
        lengths.assign(n, 0);
        formats.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
          const Variant* found = find_parameter(step.params, p.parameter_names[i], i);
          if (!found) continue;
          const Variant& value = found->deref();
          bool varies = false;
          // The marks are kept by index while the lookup gives a pointer, so the index is found
          // again by comparing addresses.
          for (size_t k = 0; k < step.params.size(); ++k)
            if (&step.params[k].value == found) varies = step.param_varies[k];
          if (varies) {
            std::u16string swapped = *value.text();
            for (const auto& [from, to] : swaps) replace_all(swapped, from, to);
            texts[i] = utf16_to_utf8(swapped);
          } else if (!to_parameter(value, texts[i], formats[i])) {
            continue;  // NULL
          }
          // Taken once the text is final. The vector already has its full size, so no later entry
          // can move the strings and leave this pointer dangling.
          values[i] = texts[i].data();
          // libpq needs the length for binary values; for those in text format it goes by the
          // closing zero.
          lengths[i] = static_cast<int>(texts[i].size());
        }
        outcome = PQexecPrepared(handles.conn(step.connection), p.name.c_str(), static_cast<int>(n), values.data(),
                                 lengths.data(), formats.data(), 0);
      }
      // Where preparing was refused, the name is unknown to the server and this call fails too;
      // the reason kept from the preparation is then reported, as it names the real cause. Without
      // a result the connection's own message is used.
      if (!succeeded(outcome) && result.failed_statements++ == 0)
        result.first_failure = (!p.error.empty() ? p.error
                                : outcome        ? trimmed(PQresultErrorMessage(outcome))
                                                 : trimmed(PQerrorMessage(handles.conn(step.connection)))) +
                               " (" + step.sql + ")";
      PQclear(outcome);
    }
    ++result.documents;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Adds up over the slices, while the return value is the time of this slice alone.
  result.seconds += seconds;
  return seconds;
}

}  // namespace vx::bench
