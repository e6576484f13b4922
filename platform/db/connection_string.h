// Connection strings of the database layer: "Provider=SQLite;Data
// Source=<file>" or "Provider=PostgreSQL;Host=...;Port=...;Database=...;
// User ID=...;Password=...;SSL Mode=...". Keys are compared without case,
// entries separated by ";", blanks around keys and values trimmed, a value
// holding ";" stands in double quotes ("" inside quotes is one quote).
// Used by Connection and by the run-time layer that reads link files.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

enum class DbEngine { sqlite, postgresql };

struct ConnectionSettings {
  DbEngine engine = DbEngine::sqlite;
  // SQLite: the database file, absolute.
  std::string file;
  // PostgreSQL (UTF-8).
  std::string host;
  std::string port = "5432";
  std::string database;
  std::string user;
  std::string password;  // empty: libpq's password file
  std::string ssl_mode = "prefer";
};

// The settings of a connection string; a relative SQLite "Data Source" is
// taken below base_folder (a folder path ending with "/"). Raises
// EDatabaseError: "no database link" for an empty text or "Provider=" alone,
// "unsupported provider (" + name + ")", "unsupported connection string key
// (" + key + ")", or a required key missing.
ConnectionSettings parse_connection_string(std::u16string_view text, std::string_view base_folder);

// The provider name an engine is known by: "SQLite" or "PostgreSQL".
const char* provider_name(DbEngine engine);

}  // namespace vx
