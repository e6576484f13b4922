// TvxSQL: transaction ids and statements per database type, quote
// rewriting, the injection heuristic for values that scripts put into SQL
// text, the probe of the database type behind a connection string, and
// table and column listings. Published to scripts. Stateless; each
// database call opens its own connection. Safe on any thread.
#pragma once

#include <string>

#include "foundation/enumerations.h"
#include "platform/classes/string_list.h"

class TvxSQL {
 public:
  TvxSQL() = delete;

  // "VXTA" + local time "hhnnsszzz" + "_" + five characters of a new id +
  // "_" + the program's name in upper case, cut to 32 characters.
  static std::u16string CreateTransactionId();
  // The begin, commit or rollback statement of the type (PostgreSQL takes
  // the MySQL forms, SQLite the default ones).
  static std::u16string GetTransactionStatement(const std::u16string& TransactionId, TvxDatabaseType DatabaseType,
                                                TvxTransactionType TransactionType);
  // Every double quote becomes an apostrophe (each line of the list); the
  // list form always gives true.
  static bool PrepareSQL(TStrings& SQL);
  static std::u16string PrepareSQL(const std::u16string& Statement);
  // A heuristic kept for scripts: it looks only at the first occurrence of
  // each keyword, and a tab or line break in place of a blank passes it.
  // Our own code never puts values into SQL text; it binds parameters.
  // With Convert and vxSQT_SELECT, quotes, brackets and ";" are escaped
  // first. Raises Exception "possible SQL injection attack detected!".
  static std::u16string SecureSQL(const std::u16string& InStr, bool Convert, TvxSQLQueryType SQLQueryType);
  // The type of the database behind the connection string (vxDBT_Unknown
  // when it cannot be reached); DatabaseVersion gets its name in upper case
  // and the probe's values, or "Unknown". Never raises.
  static TvxDatabaseType GetDatabaseType(const std::u16string& ConnectionString, std::u16string& DatabaseVersion);
  static TvxDatabaseType GetDatabaseType(const std::u16string& ConnectionString);
  // Appends the names of the tables / of the table's columns (the list is
  // not emptied). Raise Exception "unsupported database type" for a type
  // without statement, and pass database failures on.
  static bool GetTables(const std::u16string& ConnectionString, TvxDatabaseType DatabaseType, TStrings& Tables);
  static bool GetColumns(const std::u16string& ConnectionString, TvxDatabaseType DatabaseType,
                         const std::u16string& Table, TStrings& Columns);
};
