// The ":NAME" scanner: see named_parameters.h.
#include "platform/db/named_parameters.h"

namespace vx {
namespace {

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
// Letters of PostgreSQL identifiers and dollar-quote tags (bytes of
// non-ASCII UTF-8 characters included); "$" continues an identifier.
bool tag_start(char c) { return name_start(c) || static_cast<unsigned char>(c) >= 0x80; }
bool tag_char(char c) { return tag_start(c) || (c >= '0' && c <= '9'); }
bool identifier_char(char c) { return tag_char(c) || c == '$'; }

// The end of a dollar-quoted text ("$$...$$", "$tag$...$tag$") opening at
// `pos`, or `pos` when no dollar quote opens there ("$1", or "$" inside an
// identifier). An unclosed text runs to the end.
size_t skip_dollar_quoted(std::string_view sql, size_t pos) {
  if (pos > 0 && identifier_char(sql[pos - 1])) return pos;
  size_t i = pos + 1;
  if (i < sql.size() && tag_start(sql[i]))
    while (i < sql.size() && tag_char(sql[i])) ++i;
  if (i >= sql.size() || sql[i] != '$') return pos;
  const std::string_view delimiter = sql.substr(pos, i + 1 - pos);
  const size_t close = sql.find(delimiter, i + 1);
  return close == std::string_view::npos ? sql.size() : close + delimiter.size();
}

// The end of a quoted run starting at `pos` (the quote character), a
// doubled quote inside it being part of the run.
size_t skip_quoted(std::string_view sql, size_t pos) {
  const char quote = sql[pos];
  size_t i = pos + 1;
  while (i < sql.size()) {
    if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    // E'...' strings may escape the quote with a backslash.
    if (sql[i] == '\\' && quote == '\'' && pos > 0 && (sql[pos - 1] == 'E' || sql[pos - 1] == 'e')) ++i;
    ++i;
  }
  return sql.size();
}

}  // namespace

RewrittenSql rewrite_named_parameters(std::string_view sql) {
  RewrittenSql out;
  out.sql.reserve(sql.size() + 8);
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = 0;
    if (c == '\'' || c == '"') {
      end = skip_quoted(sql, i);
      out.sql.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '$' && (end = skip_dollar_quoted(sql, i)) > i) {
      out.sql.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
      out.sql.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.sql.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out.sql.append("::");  // a cast, and the type name after it is no parameter
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() && name_start(sql[i + 1])) {
      end = i + 1;
      while (end < sql.size() && name_char(sql[end])) ++end;
      std::string name(sql.substr(i + 1, end - i - 1));
      for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      size_t index = 0;
      while (index < out.names.size() && out.names[index] != name) ++index;
      if (index == out.names.size()) out.names.push_back(name);
      out.sql += '$';
      out.sql += std::to_string(index + 1);
      i = end;
    } else {
      out.sql += c;
      ++i;
    }
  }
  return out;
}

}  // namespace vx
