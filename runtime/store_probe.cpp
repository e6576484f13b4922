// The store probe (see store_probe.h).
#include "runtime/store_probe.h"

#include <exception>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"

namespace vx {
namespace {

// A lock held longer than this is left to the program's own open.
constexpr int kProbeStatementSecs = 1;

// A text on one line: each run of line breaks and the blanks around it
// becomes one blank.
std::u16string one_line(const std::string& text) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      // Breaks at the start leave nothing pending, and breaks at the end never get their blank, as
      // it is added only before a further character. "a \r\n  b" becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending && (c == ' ' || c == '\t')) continue;
    if (pending) out += ' ';
    pending = false;
    out += c;
  }
  return utf8_to_utf16(out);
}

}  // namespace

std::u16string system_store_failure(const std::u16string& connection_string, StoreProbe mode) {
  const bool serving_only = mode == StoreProbe::serving_only;
  Connection probe;
  // Stays sqlite if the connection string itself cannot be read, so serving_only then returns an
  // empty text from the first handler. Once the settings are known, a PostgreSQL failure is
  // reported in both modes.
  DbEngine engine = DbEngine::sqlite;
  try {
    engine = system_connection_settings(connection_string).engine;
    OpenOptions options;
    options.set_journal_mode = false;
    options.connect_timeout_secs = kStoreProbeConnectSecs;
    if (serving_only) options.command_timeout_secs = kProbeStatementSecs;
    open_system_database(probe, connection_string, options);
  } catch (const std::exception& e) {
    return serving_only && engine == DbEngine::sqlite ? u"" : one_line(e.what());
  }
  try {
    // The condition yields no rows, yet the database must still resolve the table and each column,
    // which is what the probe tests.
    Statement(probe, std::string("SELECT ") + kSystemTableColumns + " FROM " + kSystemTable + " WHERE 1 = 0").query();
    return u"";
  } catch (const EDatabaseError& e) {
    if (serving_only && (e.lock_conflict() || e.timed_out())) return u"";
    const std::u16string reason = one_line(e.what());
    try {
      // Asked only after the select has failed, to tell a database without tables from one with
      // other tables or another shape.
      const char* tables = engine == DbEngine::sqlite
                               ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                               : "SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()";
      if (Statement(probe, tables).query().value(0, 0).to_int64() == 0) return u"the database is empty (" + reason + u")";
    } catch (const std::exception&) {
      // With every_failure a failed count falls through to the reason of the select.
      if (serving_only) return u"";
    }
    return reason;
  } catch (const std::exception& e) {
    return serving_only ? u"" : one_line(e.what());
  }
}

}  // namespace vx
