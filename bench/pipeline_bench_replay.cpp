/*
 * Replays the captured statements of one document for other documents and times them. The
 * constructor does the untimed work: it numbers the connections, turns the capture into steps,
 * marks the texts that hold a key to be replaced and opens one SQLite handle per connection. For
 * each document run() builds a list of swaps from old text to new, applies it to the marked texts,
 * then binds, steps and resets the statements. These are prepared on first use, inside the timing,
 * and stay in Handles, so later slices find them ready.
 */
#include "bench/pipeline_bench_replay.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "foundation/vx_tools.h"
#include "platform/db/dialect.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace vx::bench {
namespace sqlite_replay {

using Clock = std::chrono::steady_clock;

// One statement of the capture with the place of each replaced text.
struct Step {
  size_t connection = 0;
  std::string sql;
  std::vector<NamedValue> params;
  // The text holds one of the replaced texts (then it is prepared per
  // document text); which text parameters do.
  bool sql_varies = false;
  // Runs parallel to params: entry i tells whether the text of params[i] has to be swapped for
  // each document.
  std::vector<bool> param_varies;
  // The prepared statements of a fixed text, once looked up.
  const std::vector<sqlite3_stmt*>* prepared = nullptr;
};

// Owns the connections and the statements prepared on them. The statement vectors it hands out
// stay its own; callers must not finalize them.
class Handles {
 public:
  ~Handles() {
    // Statements go before their connections, because sqlite3_close refuses to close a connection
    // that still has unfinalized statements.
    for (auto& [key, statements] : prepared_)
      for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    for (sqlite3* db : dbs_) sqlite3_close(db);
  }
  bool open(const std::string& file, size_t count, std::string& failure) {
    for (size_t i = 0; i < count; ++i) {
      sqlite3* db = nullptr;
      const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
      // Stored before the result is checked: SQLite usually hands back a handle even when opening
      // fails, and the destructor must close that one too.
      dbs_.push_back(db);
      if (rc != SQLITE_OK) {
        failure = "cannot open the copy: " + std::string(sqlite3_errstr(rc));
        return false;
      }
      // The daemon's connection settings.
      sqlite3_busy_timeout(db, 30000);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    return true;
  }
  sqlite3* db(size_t index) const { return dbs_[index]; }
  // The statements of `sql` on connection `index`, prepared on first use.
  const std::vector<sqlite3_stmt*>& statements(size_t index, const std::string& sql, std::string& failure) {
    // The entry is made before preparing, so a text that fails is not prepared again; later calls
    // get the statements that came before the failing part.
    auto [it, added] = prepared_.try_emplace({index, sql});
    if (!added) return it->second;
    const char* tail = sql.c_str();
    // One text may hold several statements. Each call moves tail behind the statement it compiled,
    // and a rest of blanks or comments gives a null statement, which is skipped.
    while (tail && *tail) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v3(dbs_[index], tail, -1, SQLITE_PREPARE_PERSISTENT, &statement, &tail) != SQLITE_OK) {
        if (failure.empty()) failure = sqlite3_errmsg(dbs_[index]) + std::string(" (") + sql + ")";
        break;
      }
      if (statement) it->second.push_back(statement);
    }
    return it->second;
  }

 private:
  std::vector<sqlite3*> dbs_;
  // The connection is part of the key because a prepared statement belongs to the connection it
  // was made on. Map nodes do not move when others are added, which lets Step::prepared point at
  // the vectors.
  std::map<std::pair<size_t, std::string>, std::vector<sqlite3_stmt*>> prepared_;
};

// A value bound for SQLite as a program holding UTF-16 texts binds it
// through the C interface, each kind of value as the database layer takes it.
void bind(sqlite3_stmt* statement, int index, const Variant& given) {
  const Variant& value = given.deref();
  const uint16_t type = value.VarType();
  if (const std::u16string* wide = value.text()) {
    // The length is in bytes, two per UTF-16 unit, so "AB" is bound with 4. SQLITE_TRANSIENT makes
    // SQLite take its own copy, so the source may change or go before the step.
    sqlite3_bind_text16(statement, index, wide->data(), static_cast<int>(wide->size() * 2), SQLITE_TRANSIENT);
  } else if (type == varEmpty || type == varNull) {
    sqlite3_bind_null(statement, index);
  } else if (type == (varArray | varByte)) {
    const std::string* bytes = value.bytes();
    sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
  } else if (type == varBoolean) {
    sqlite3_bind_int(statement, index, value.to_bool() ? 1 : 0);
  } else if (is_integer_var_code(type)) {
    sqlite3_bind_int64(statement, index, value.to_int64());
  } else if (type == varDouble || type == varSingle || type == varCurrency || type == VarFMTBcd()) {
    sqlite3_bind_double(statement, index, value.to_double());
  } else if (type == varDate) {
    const std::string text = date_time_text(value.to_date());
    // The text is a local of this branch and gone before the statement runs, so SQLite has to copy
    // it.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } else {
    const std::string text = utf16_to_utf8(value.to_string());
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

// The index of the parameter `name` among `params` (the one at `position`
// first), or the one at `position`; -1 when there is none.
ptrdiff_t find_value(const std::vector<NamedValue>& params, const std::string& name, size_t position) {
  if (position < params.size() && params[position].name == name) return static_cast<ptrdiff_t>(position);
  // The position did not match by name, so the whole list is searched: with parameters A, B the
  // name B asked for at position 0 gives 1. A nameless parameter normally ends at the fallback by
  // position below.
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) return static_cast<ptrdiff_t>(i);
  return position < params.size() ? static_cast<ptrdiff_t>(position) : -1;
}

}  // namespace sqlite_replay

using namespace sqlite_replay;

bool is_id_text(const std::u16string& text) {
  if (text.size() != 32) return false;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

void replace_all(std::u16string& text, const std::u16string& from, const std::u16string& to) {
  if (from.empty() || from == to) return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // ends: a to aa turns "aba" into "aabaa". An empty search text would match everywhere and is
  // turned away above.
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The texts of one document that stand for it in the statements.
std::vector<std::u16string> document_keys(const SeededDocument& document) {
  // The order is fixed because the replays pair the captured document's keys with another
  // document's by index: id with id, and so on. The blob links come last since their number may
  // differ between documents.
  std::vector<std::u16string> keys = {vx::utf8_to_utf16(document.id), vx::utf8_to_utf16(document.stack_id),
                                      vx::utf8_to_utf16(document.key_hash), document.doc_no};
  keys.insert(keys.end(), document.blob_links.begin(), document.blob_links.end());
  return keys;
}

bool holds_any(const std::u16string& text, const std::vector<std::u16string>& keys) {
  // Empty keys are passed over, as an empty text is found in every text and would mark each
  // statement as varying.
  for (const std::u16string& key : keys)
    if (!key.empty() && text.find(key) != std::u16string::npos) return true;
  return false;
}

std::vector<std::u16string> generated_ids(const std::vector<CapturedStatement>& capture,
                                          const std::vector<std::u16string>& keys) {
  std::vector<std::u16string> generated;
  for (const CapturedStatement& statement : capture)
    for (const NamedValue& param : statement.params)
      if (const std::u16string* text = param.value.text(); text && is_id_text(*text)) {
        bool own = false;
        // Compared with the document's own keys and the ids found so far, so each id is listed
        // once, in order of first appearance. The comparison is exact: the same digits in another
        // letter case count as another id.
        for (const std::u16string& key : keys) own = own || key == *text;
        for (const std::u16string& known : generated) own = own || known == *text;
        if (!own) generated.push_back(*text);
      }
  return generated;
}

// The steps are filled by the constructor and not added to afterwards. What run() changes is the
// result, the prepared pointers of the steps and the statements in handles, which is why two
// threads must not share one object.
struct SqliteReplay::State {
  ReplayResult result;
  std::vector<Step> steps;
  std::vector<std::u16string> captured_keys;
  std::vector<std::u16string> generated;
  std::function<bool(int document, std::string& failure)> after_document;
  Handles handles;
  bool ready = false;
};

SqliteReplay::SqliteReplay(const std::string& database_file, const std::vector<CapturedStatement>& capture,
                           const SeededDocument& captured,
                           std::function<bool(int document, std::string& failure)> after_document)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.after_document = std::move(after_document);
  // The steps, with one index per captured connection.
  std::map<const Connection*, size_t> connections;
  for (const CapturedStatement& statement : capture) {
    if (statement.sql.rfind("PRAGMA", 0) == 0) continue;
    // The size is read before the insertion, so new connections are numbered 0, 1, 2 in order of
    // appearance, matching the order in which the handles are opened.
    const auto [it, added] = connections.try_emplace(statement.connection, connections.size());
    Step& step = s.steps.emplace_back();
    step.connection = it->second;
    step.sql = statement.sql;
    step.params = statement.params;
  }
  s.result.statements_per_document = s.steps.size();
  for (const Step& step : s.steps)
    if (step.sql.find("vx_log") != std::string::npos || step.sql.find("vx_meta") != std::string::npos)
      ++s.result.audit_statements_per_document;
  // Captured 32-digit ids that are not the document's own: generated keys.
  s.captured_keys = document_keys(captured);
  s.generated = generated_ids(capture, s.captured_keys);

  std::vector<std::u16string> replaced = s.captured_keys;
  replaced.insert(replaced.end(), s.generated.begin(), s.generated.end());
  for (Step& step : s.steps) {
    // Worked out once here, so that run() converts and searches just the statement texts that need
    // it.
    step.sql_varies = holds_any(vx::utf8_to_utf16(step.sql), replaced);
    for (const NamedValue& param : step.params) {
      const std::u16string* text = param.value.deref().text();
      // A value that is no text is marked false; run() relies on this when it reads the text of a
      // marked parameter without a check.
      step.param_varies.push_back(text && holds_any(*text, replaced));
    }
  }
  s.ready = s.handles.open(database_file, connections.size(), s.result.first_failure);
}

SqliteReplay::~SqliteReplay() = default;

bool SqliteReplay::ready() const { return state_->ready; }

const ReplayResult& SqliteReplay::result() const { return state_->result; }

// Gives 0 at once when the handles are not ready. The time measured includes making the swaps,
// preparing texts not seen before and the after_document call.
double SqliteReplay::run(const std::vector<SeededDocument>& documents) {
  State& s = *state_;
  ReplayResult& result = s.result;
  if (!s.ready) return 0;
  const Clock::time_point start = Clock::now();
  for (const SeededDocument& document : documents) {
    // This document's texts in place of the captured one's.
    std::vector<std::pair<std::u16string, std::u16string>> swaps;
    const std::vector<std::u16string> keys = document_keys(document);
    // Stops at the shorter list: with 6 captured keys and 5 of this document, the sixth captured
    // text stays as it was.
    for (size_t i = 0; i < s.captured_keys.size() && i < keys.size(); ++i)
      swaps.emplace_back(s.captured_keys[i], keys[i]);
    // One new id per generated key and document, used in all steps, so rows that refer to each
    // other by such an id still do so after the swap.
    for (const std::u16string& key : s.generated) swaps.emplace_back(key, TvxTools::CreateId().text());
    for (Step& step : s.steps) {
      const std::vector<sqlite3_stmt*>* statements = step.prepared;
      if (!statements) {
        std::string sql = step.sql;
        if (step.sql_varies) {
          std::u16string sql16 = vx::utf8_to_utf16(step.sql);
          for (const auto& [from, to] : swaps) replace_all(sql16, from, to);
          sql = vx::utf16_to_utf8(sql16);
        }
        statements = &s.handles.statements(step.connection, sql, result.first_failure);
        // A fixed text keeps its statements for later documents without another map lookup. A
        // varying text is looked up by its swapped form each time.
        if (!step.sql_varies) step.prepared = statements;
      }
      for (sqlite3_stmt* statement : *statements) {
        const int count = sqlite3_bind_parameter_count(statement);
        // SQLite numbers parameters from 1, the captured list from 0, hence i - 1 below.
        for (int i = 1; i <= count; ++i) {
          const char* raw = sqlite3_bind_parameter_name(statement, i);
          // The name comes with its prefix character, which is cut off; a plain question mark has
          // no name and gives null. Letters are then made upper case for the comparison with the
          // captured names.
          std::string name = raw ? raw + 1 : "";
          for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
          const ptrdiff_t found = find_value(step.params, name, static_cast<size_t>(i - 1));
          // Left unbound, the parameter counts as NULL, since the bindings were cleared after the
          // last use.
          if (found < 0) continue;
          const Variant& value = step.params[static_cast<size_t>(found)].value;
          if (step.param_varies[static_cast<size_t>(found)]) {
            const std::u16string* text = value.deref().text();
            std::u16string swapped = *text;
            for (const auto& [from, to] : swaps) replace_all(swapped, from, to);
            sqlite3_bind_text16(statement, i, swapped.data(), static_cast<int>(swapped.size() * 2), SQLITE_TRANSIENT);
          } else {
            bind(statement, i, value);
          }
        }
        int rc;
        // Rows are fetched and dropped: a query has to be stepped to its end for the work to be
        // complete.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
          // The count before the increment is tested, so the text comes from the first statement
          // that fails while the count goes on.
          if (result.failed_statements++ == 0)
            result.first_failure = sqlite3_errmsg(s.handles.db(step.connection)) + std::string(" (") + step.sql + ")";
        }
        // A statement that was stepped must be reset before it takes new bindings. Clearing them
        // keeps a value of this document from reaching the next.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
      }
    }
    if (s.after_document) {
      std::string failure;
      // The number passed is the count before this document is added, so it starts at 0 and runs
      // on over the slices. A false result is counted like a failed statement.
      if (!s.after_document(result.documents, failure) && result.failed_statements++ == 0)
        result.first_failure = failure;
    }
    ++result.documents;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.seconds += seconds;
  return seconds;
}

}  // namespace vx::bench
