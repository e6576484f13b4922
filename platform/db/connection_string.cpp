// Connection strings: see connection_string.h.
#include "platform/db/connection_string.h"

#include <utility>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

// Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up don't turn negative and get cut off
// as blanks. The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, whatever the locale; bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Splits "key=value;key=value" into trimmed pairs; a value that starts with
// a double quote runs to the closing quote.
std::vector<std::pair<std::string, std::string>> split_entries(std::string_view text) {
  // The pairs own copies of their text, so the caller may pass a temporary string.
  std::vector<std::pair<std::string, std::string>> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t equals = text.find_first_of("=;", pos);
    // The key ends at the first "=", so "Password=a=b" gives the value "a=b". A piece with no "="
    // before its ";" becomes a key with an empty value, and an empty piece, as in ";;", is
    // dropped.
    if (equals == std::string_view::npos || text[equals] == ';') {
      std::string_view bare = trim(text.substr(pos, equals == std::string_view::npos ? text.npos : equals - pos));
      if (!bare.empty()) entries.emplace_back(std::string(bare), std::string());
      if (equals == std::string_view::npos) break;
      pos = equals + 1;
      continue;
    }
    std::string key(trim(text.substr(pos, equals - pos)));
    size_t value_start = equals + 1;
    while (value_start < text.size() && (text[value_start] == ' ' || text[value_start] == '\t')) ++value_start;
    std::string value;
    if (value_start < text.size() && text[value_start] == '"') {
      size_t i = value_start + 1;
      for (; i < text.size(); ++i) {
        if (text[i] != '"') {
          value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          value += '"';
          ++i;
        } else {
          break;
        }
      }
      // The search starts at the closing quote, so a ";" inside the quotes doesn't end the entry:
      // "a;b""c" in quotes yields a;b"c. Text between the closing quote and the next ";" is
      // ignored, and without a closing quote the value runs to the end of the text.
      size_t semicolon = text.find(';', i);
      pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    } else {
      size_t semicolon = text.find(';', value_start);
      value = std::string(trim(text.substr(value_start, semicolon == std::string_view::npos ? text.npos
                                                                                            : semicolon - value_start)));
      pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    }
    entries.emplace_back(std::move(key), std::move(value));
  }
  return entries;
}

[[noreturn]] void unsupported_key(const std::string& key) {
  throw EDatabaseError("unsupported connection string key (" + key + ")");
}

}  // namespace

// parse_connection_string accepts either name back as a provider, since it compares without case.
const char* provider_name(DbEngine engine) { return engine == DbEngine::sqlite ? "SQLite" : "PostgreSQL"; }

ConnectionSettings parse_connection_string(std::u16string_view text, std::string_view base_folder) {
  const auto entries = split_entries(utf16_to_utf8(text));
  std::string provider;
  bool has_provider = false;
  // The provider is looked up before the other keys are read because it decides which of them are
  // allowed; it may therefore stand anywhere in the string. The first one counts, and the loop
  // below skips any repeat.
  for (const auto& [key, value] : entries)
    if (upper(key) == "PROVIDER") {
      provider = value;
      has_provider = true;
      break;
    }
  if (!has_provider || provider.empty()) throw EDatabaseError("no database link");

  ConnectionSettings settings;
  const std::string kind = upper(provider);
  if (kind == "SQLITE") {
    settings.engine = DbEngine::sqlite;
  } else if (kind == "POSTGRESQL") {
    settings.engine = DbEngine::postgresql;
  } else {
    throw EDatabaseError("unsupported provider (" + provider + ")");
  }

  bool has_database = false;
  // When a key is repeated, the last value wins, also for has_database: "Database=a;Database=" is
  // refused.
  for (const auto& [key, value] : entries) {
    const std::string name = upper(key);
    if (name == "PROVIDER") continue;
    if (settings.engine == DbEngine::sqlite) {
      if (name != "DATA SOURCE") unsupported_key(key);
      // The two parts are joined without adding a separator: "data/a.db" below "/srv/app/" becomes
      // "/srv/app/data/a.db".
      settings.file = !value.empty() && value[0] == '/' ? value : std::string(base_folder) + value;
      continue;
    }
    if (name == "HOST") settings.host = value;
    else if (name == "PORT") settings.port = value.empty() ? "5432" : value;
    else if (name == "DATABASE") { settings.database = value; has_database = !value.empty(); }
    else if (name == "USER ID") settings.user = value;
    else if (name == "PASSWORD") settings.password = value;
    else if (name == "SSL MODE") {
      static const char* const kModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
      // The lowercase copy is what gets matched and stored, so "Require" is kept as "require". An
      // empty value matches no mode and raises, unlike an empty port, which falls back to 5432.
      std::string mode = value;
      for (char& c : mode)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      bool known = false;
      for (const char* m : kModes) known = known || mode == m;
      if (!known) throw EDatabaseError("unsupported ssl mode (" + value + ")");
      settings.ssl_mode = mode;
    } else {
      unsupported_key(key);
    }
  }
  if (settings.engine == DbEngine::sqlite && settings.file.empty())
    throw EDatabaseError("connection string names no data source");
  if (settings.engine == DbEngine::postgresql && !has_database)
    throw EDatabaseError("connection string names no database");
  // Signs and inner blanks are refused too, as in "-1" or "54 32". With SQLite the default port is
  // still in place and passes.
  for (char c : settings.port)
    if (c < '0' || c > '9') throw EDatabaseError("invalid port (" + settings.port + ")");
  return settings;
}

}  // namespace vx
