// TvxSQL: see vx_sql.h.
#include <array>
#include <string>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/vx_sql.h"

namespace {

// Compared with an upper-cased copy of the text, so entries must be upper case. The trailing blank
// keeps a longer word such as "SELECTED" from matching.
constexpr std::array<std::u16string_view, 11> kInjectionKeywords = {
    u"SELECT ", u"INSERT ", u"UPDATE ", u"DELETE ", u"ALTER ", u"CREATE ",
    u"EXEC ",   u"DROP ",   u"MODIFY ", u"DUMP ",   u"--"};
// The array size must equal the number of entries: a larger one adds empty views, and an empty
// view is found in every text, so SecureSQL would raise on any keyword at all.
constexpr std::array<std::u16string_view, 12> kFollowWords = {
    u"FROM ", u"TABLE ", u"DATABASE ", u"SET ", u"WHERE ", u"INTO ", u"INDEX ", u"VIEW ", u"PRIMARY ", u"KEY ",
    u"(",     u";"};

// Rows of the whole query on its own connection.
vx::ResultSet run_query(const std::u16string& connection_string, const std::string& sql,
                        const std::u16string* table_name) {
  // The connection and the statement end with this call, so callers can use only what the returned
  // ResultSet itself holds. A table_name is passed only for a statement that has the :TABLE_NAME
  // parameter.
  vx::Connection connection;
  vx::open_system_database(connection, connection_string, vx::OpenOptions{});
  vx::Statement statement(connection, sql);
  if (table_name) statement.bind("TABLE_NAME", *table_name);
  return statement.query();
}

// The texts of every field of the first row, each after one blank.
std::u16string first_row_texts(const vx::ResultSet& rows) {
  std::u16string out;
  if (rows.empty()) return out;
  // A NULL field still adds its blank, so fields "a", NULL, "b" give " a  b". GetDatabaseType
  // relies on the leading blank to separate the product name from the version.
  for (size_t c = 0; c < rows.column_count(); ++c) {
    Variant v = rows.value(0, c);
    out += u" ";
    out += v.is_null() ? std::u16string() : v.to_string();
  }
  return out;
}

}  // namespace

std::u16string TvxSQL::CreateTransactionId() {
  std::u16string program = UpperCaseCopy(TvxFiles::ExtractPureFileName(TvxTools::GetModuleFileName()));
  // The fixed part takes 20 characters: 4 for "VXTA", 9 for the time, then "_", 5 characters of a
  // new id and "_". The cut to 32 therefore leaves at most 12 characters of the program name and
  // never touches the unique part.
  std::u16string id = u"VXTA" + FormatDateTime(u"hhnnsszzz", Now()) + u"_" + TvxTools::CreateId().text().substr(0, 5) +
                      u"_" + program;
  return id.substr(0, 32);
}

std::u16string TvxSQL::GetTransactionStatement(const std::u16string& TransactionId, TvxDatabaseType DatabaseType,
                                               TvxTransactionType TransactionType) {
  // MySQL and PostgreSQL get statements without the id. Oracle uses the id as a savepoint name,
  // except on commit. The default branch serves SQLite and every type not listed, and any
  // TransactionType other than begin or commit yields a rollback.
  switch (DatabaseType) {
    case vxDBT_MySQL:
    case vxDBT_PostgreSQL:
      return TransactionType == vxTT_Begin ? u"START TRANSACTION" : TransactionType == vxTT_Commit ? u"COMMIT"
                                                                                                   : u"ROLLBACK";
    case vxDBT_Oracle:
      return TransactionType == vxTT_Begin    ? u"SAVEPOINT " + TransactionId
             : TransactionType == vxTT_Commit ? std::u16string(u"COMMIT WORK RELEASE")
                                              : u"ROLLBACK TO SAVEPOINT " + TransactionId;
    default:
      return TransactionType == vxTT_Begin    ? u"BEGIN TRANSACTION " + TransactionId
             : TransactionType == vxTT_Commit ? u"COMMIT TRANSACTION " + TransactionId
                                              : u"ROLLBACK TRANSACTION " + TransactionId;
  }
}

bool TvxSQL::PrepareSQL(TStrings& SQL) {
  // Lines are converted one by one in place, so the count and order of the list stay the same.
  for (int32_t i = 0; i < SQL.Count(); ++i) SQL.Put(i, PrepareSQL(SQL.Get(i)));
  return true;
}

std::u16string TvxSQL::PrepareSQL(const std::u16string& Statement) {
  std::u16string out = Statement;
  // Every double quote changes, wherever it stands, so a quoted identifier turns into a string
  // literal: SELECT "a" becomes SELECT 'a'.
  for (char16_t& c : out)
    if (c == u'"') c = u'\'';
  return out;
}

std::u16string TvxSQL::SecureSQL(const std::u16string& InStr, bool Convert, TvxSQLQueryType SQLQueryType) {
  std::u16string result = InStr;
  // Only SELECT texts are converted, and only on request. No replacement inserts a character that
  // a later one looks for, so each is wrapped once: "f(x)" becomes "f[(]x[)]". Wrapping "[" or "]"
  // as well would break this.
  if (Convert && SQLQueryType == vxSQT_SELECT) {
    vx::replace_all(result, u"'", u"''");
    vx::replace_all(result, u"(", u"[(]");
    vx::replace_all(result, u")", u"[)]");
    vx::replace_all(result, u"^", u"[^]");
    vx::replace_all(result, u"\"", u"[\"]");
    vx::replace_all(result, u";", u"[;]");
  }
  // The checks run on a normalised copy, while the caller gets result with its own case and
  // spacing. Removing the blanks after ";" puts a following keyword directly behind it: "x; DROP
  // TABLE y" is tested as "X;DROP TABLE Y", where the character before DROP is ";".
  std::u16string test = UpperCaseCopy(result);
  while (test.find(u"  ") != std::u16string::npos) vx::replace_all(test, u"  ", u" ");
  while (test.find(u"; ") != std::u16string::npos) vx::replace_all(test, u"; ", u";");
  for (std::u16string_view keyword : kInjectionKeywords) {
    size_t pos = test.find(keyword);
    if (pos == std::u16string::npos) continue;
    if (pos > 0 && test[pos - 1] == u';') throw Exception("possible SQL injection attack detected!");
    // The follow word must lie wholly within the 10 characters after the keyword, its own blank
    // included. "Select * from t" leaves "* FROM T", which contains "FROM " and raises; "select
    // the best" leaves "THE BEST" and passes. The start is never past the end of test, so substr
    // cannot raise.
    std::u16string_view after = std::u16string_view(test).substr(pos + keyword.size(), 10);
    for (std::u16string_view follow : kFollowWords)
      if (after.find(follow) != std::u16string_view::npos) throw Exception("possible SQL injection attack detected!");
  }
  return result;
}

TvxDatabaseType TvxSQL::GetDatabaseType(const std::u16string& ConnectionString, std::u16string& DatabaseVersion) {
  // Set before anything can fail, so the caller reads "Unknown" whenever no probe answers or the
  // database does not open.
  DatabaseVersion = u"Unknown";
  vx::Connection connection;
  try {
    vx::open_system_database(connection, ConnectionString, vx::OpenOptions{});
  } catch (const std::exception&) {
    return vxDBT_Unknown;
  }
  struct Probe {
    const char* sql;
    const char16_t* name;
    TvxDatabaseType type;
    const char16_t* must_begin;  // the first field must begin so
  };
  // SQLite and PostgreSQL come first: "SELECT VERSION()" succeeds on
  // PostgreSQL as well and would read it as MySQL.
  static const Probe kProbes[] = {
      {"SELECT sqlite_version()", u"SQLITE", vxDBT_SQLite, nullptr},
      {"SELECT version()", u"POSTGRESQL", vxDBT_PostgreSQL, u"PostgreSQL"},
      {"SELECT SERVERPROPERTY(\"PRODUCTVERSION\"), SERVERPROPERTY (\"PRODUCTLEVEL\"), SERVERPROPERTY (\"EDITION\")",
       u"MSSQL", vxDBT_MSSQL, nullptr},
      {"SELECT VERSION()", u"MYSQL", vxDBT_MySQL, nullptr},
      {"SELECT * FROM V$VERSION", u"ORACLE", vxDBT_Oracle, nullptr},
      {"SELECT SERVICE_LEVEL, FIXPACK_NUM, BLD_LEVEL FROM TABLE (SYSPROC.ENV_GET_INST_INFO()) AS A", u"DB2",
       vxDBT_DB2, nullptr},
  };
  // The first statement that runs and passes its prefix check decides the type, so the order of
  // the table matters. A server that answers version() without the "PostgreSQL" prefix moves on
  // and can still be taken as MySQL by the later probe without a check.
  for (const Probe& probe : kProbes) {
    try {
      // PrepareSQL turns the double quotes of the SERVERPROPERTY arguments into the single quotes
      // of string literals.
      std::string sql = vx::utf16_to_utf8(PrepareSQL(vx::utf8_to_utf16(probe.sql)));
      vx::ResultSet rows = vx::Statement(connection, sql).query();
      std::u16string values = first_row_texts(rows);
      // The expected prefix gets a blank in front because first_row_texts starts each field with
      // one. An empty result fails this check, but is accepted by a probe that has no prefix.
      if (probe.must_begin && values.rfind(std::u16string(u" ") + probe.must_begin, 0) != 0) continue;
      DatabaseVersion = probe.name + values;
      return probe.type;
    } catch (const std::exception&) {
      // passed over: the next probe
    }
  }
  return vxDBT_Unknown;
}

TvxDatabaseType TvxSQL::GetDatabaseType(const std::u16string& ConnectionString) {
  std::u16string version;
  return GetDatabaseType(ConnectionString, version);
}

namespace {

// The listing statements of a type; nullptr for a type without them.
struct Listing {
  const char* tables;
  const char* columns;
};

// Both callers ask for the listing before they open a connection, so an unsupported type raises
// without touching the database.
Listing listing_of(TvxDatabaseType type) {
  switch (type) {
    case vxDBT_MSSQL:
    case vxDBT_MySQL:
      return {"SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME",
              "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :TABLE_NAME"};
    case vxDBT_Oracle:
      return {"SELECT TABLE_NAME FROM DBA_TABLES ORDER BY TABLE_NAME",
              "SELECT COLUMN_NAME FROM COLS WHERE TABLE_NAME = :TABLE_NAME"};
    case vxDBT_DB2:
      // The aliases are needed because append_column reads the result by the names TABLE_NAME and
      // COLUMN_NAME, whatever the catalogue calls them.
      return {"SELECT TABNAME AS TABLE_NAME FROM SYSCAT.TABLES ORDER BY TABLE_NAME",
              "SELECT COLNAME AS COLUMN_NAME FROM SYSCAT.COLUMNS WHERE TABNAME = :TABLE_NAME"};
    case vxDBT_SQLite:
    case vxDBT_PostgreSQL: {
      const vx::Dialect& d = vx::dialect_of(type == vxDBT_SQLite ? vx::DbEngine::sqlite : vx::DbEngine::postgresql);
      return {d.tables_statement, d.columns_statement};
    }
    default:
      throw Exception("unsupported database type");
  }
}

void append_column(const vx::ResultSet& rows, std::string_view column, TStrings& list) {
  // Adds behind what the list already holds; a caller that wants only the new names must clear it
  // first.
  for (size_t r = 0; r < rows.row_count(); ++r) list.Add(rows.text(r, column));
}

}  // namespace

bool TvxSQL::GetTables(const std::u16string& ConnectionString, TvxDatabaseType DatabaseType, TStrings& Tables) {
  const Listing listing = listing_of(DatabaseType);
  std::string sql = vx::utf16_to_utf8(PrepareSQL(vx::utf8_to_utf16(listing.tables)));
  append_column(run_query(ConnectionString, sql, nullptr), "TABLE_NAME", Tables);
  return true;
}

bool TvxSQL::GetColumns(const std::u16string& ConnectionString, TvxDatabaseType DatabaseType,
                        const std::u16string& Table, TStrings& Columns) {
  const Listing listing = listing_of(DatabaseType);
  // The table name travels as a bound value, so quotes in it cannot alter the statement.
  append_column(run_query(ConnectionString, listing.columns, &Table), "COLUMN_NAME", Columns);
  return true;
}
