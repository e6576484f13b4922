// The SQL that differs between the two engines of the database layer:
// first-row limit, version, table and column listings, transaction
// statements and the text form of date-time parameters. Used by the
// backends, the SQL helpers of the run-time layer and the queue.
// Immutable; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime/date_time.h"
#include "platform/db/connection_string.h"

namespace vx {

struct Dialect {
  DbEngine engine;
  const char* provider_name;
  // One row holding the server's version text.
  const char* version_statement;
  // TABLE_NAME of every table, ordered by name.
  const char* tables_statement;
  // COLUMN_NAME of every column of the table :TABLE_NAME, in column order.
  const char* columns_statement;
  const char* begin_statement;        // a reading transaction
  const char* begin_write_statement;  // a writing one (takes the write lock at once on SQLite)
  const char* commit_statement;
  const char* rollback_statement;
  const char* first_row_suffix;  // appended to a SELECT for its first row
  // Appended to a SELECT for its first rows, as many as the parameter
  // :ROW_LIMIT (row_limit_parameter) says.
  const char* first_rows_suffix;

  static constexpr const char* row_limit_parameter = "ROW_LIMIT";

  // The select limited to its first row.
  std::string first_row(std::string_view select) const { return std::string(select) + first_row_suffix; }
  // The select limited to its first :ROW_LIMIT rows.
  std::string first_rows(std::string_view select) const { return std::string(select) + first_rows_suffix; }
};

const Dialect& dialect_of(DbEngine engine);

// A name that may go into statement text as a table or column name: ASCII
// letters, digits and "_", not starting with a digit, 1 to 63 characters.
bool is_plain_identifier(std::string_view name);

// A date-time as the text both engines store and compare:
// "YYYY-MM-DD HH:MM:SS.SSS" (independent of the locale).
std::string date_time_text(TDateTime value);
// The same text written into `out` (its buffer kept).
void write_date_time_text(TDateTime value, std::string& out);
// Reads that text back (also without milliseconds, or a date alone); false
// when the text has another form.
bool parse_date_time_text(std::string_view text, TDateTime& value);

}  // namespace vx
