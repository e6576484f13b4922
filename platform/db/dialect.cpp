// Dialects of the two engines and the date-time text form: see dialect.h.
#include "platform/db/dialect.h"

#include <cstdio>

namespace vx {
namespace {

constexpr Dialect kSqlite = {
    DbEngine::sqlite,
    "SQLite",
    "SELECT sqlite_version()",
    "SELECT name AS TABLE_NAME FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
    "ORDER BY name",
    "SELECT name AS COLUMN_NAME FROM pragma_table_info(:TABLE_NAME) ORDER BY cid",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    " LIMIT 1",
    " LIMIT :ROW_LIMIT",
};

// Table names are compared case-sensitively here, and PostgreSQL stores unquoted names in lower
// case, so :TABLE_NAME must be given as stored.
constexpr Dialect kPostgres = {
    DbEngine::postgresql,
    "PostgreSQL",
    "SELECT version()",
    "SELECT table_name AS TABLE_NAME FROM information_schema.tables WHERE table_schema = current_schema() "
    "ORDER BY table_name",
    "SELECT column_name AS COLUMN_NAME FROM information_schema.columns WHERE table_schema = current_schema() "
    "AND table_name = :TABLE_NAME ORDER BY ordinal_position",
    "BEGIN",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    " LIMIT 1",
    " LIMIT :ROW_LIMIT",
};

// Reads exactly `count` ASCII digits, without sign or blanks. After a false result `value` may
// hold a partial number.
bool digits(std::string_view text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

const Dialect& dialect_of(DbEngine engine) { return engine == DbEngine::sqlite ? kSqlite : kPostgres; }

bool is_plain_identifier(std::string_view name) {
  // PostgreSQL cuts identifiers after 63 bytes, so longer names could collide.
  if (name.empty() || name.size() > 63 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string date_time_text(TDateTime value) {
  std::string text;
  write_date_time_text(value, text);
  return text;
}

void write_date_time_text(TDateTime value, std::string& out) {
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  // A five-digit year does not fit the fixed template below, where put would drop its leading
  // digit.
  if (y > 9999) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", y, mo, d, h, mi, s, ms);
    out.assign(buffer, static_cast<size_t>(n));
    return;
  }
  char text[] = "0000-00-00 00:00:00.000";
  // Fills the field from its last digit backwards, which gives the leading zeros: put(20, 7, 3)
  // writes "007".
  const auto put = [&text](size_t at, unsigned number, size_t width) {
    for (size_t i = width; i-- > 0; number /= 10) text[at + i] = static_cast<char>('0' + number % 10);
  };
  put(0, y, 4);
  put(5, mo, 2);
  put(8, d, 2);
  put(11, h, 2);
  put(14, mi, 2);
  put(17, s, 2);
  put(20, ms, 3);
  out.assign(text, sizeof text - 1);
}

bool parse_date_time_text(std::string_view text, TDateTime& value) {
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  // The length test must stay ahead of text[4] and text[7], which it keeps in bounds.
  if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
      !digits(text, 8, 2, d))
    return false;
  if (text.size() > 10) {
    if ((text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, h) || text.size() < 19 || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
      return false;
    if (text.size() > 19) {
      if (text[19] != '.') return false;
      // PostgreSQL writes up to six fraction digits; milliseconds are kept.
      size_t end = 20;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      // Refuses a bare "." and anything after the fraction, such as a zone offset.
      if (end == 20 || end != text.size()) return false;
      int scale = 100;
      // Further digits are cut, not rounded: ".5" gives 500 and ".1239" gives 123.
      for (size_t i = 20; i < end && scale > 0; ++i, scale /= 10) ms += (text[i] - '0') * scale;
    }
  }
  // Only the form is checked up to here; "2024-13-45" still reaches this call, which decides the
  // result.
  return TryEncodeDateTime(y, mo, d, h, mi, s, ms, value);
}

}  // namespace vx
