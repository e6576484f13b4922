// TvxVelmo: the system database: link file, connection string, type,
// availability and version (see vx_velmo.h).
#include <string>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/velmo_internal.h"
#include "runtime/vx_sql.h"
#include "runtime/vx_velmo.h"

namespace {

// The provider of the link file ("SQLite" or "PostgreSQL"), else "MSSQL".
std::u16string default_database_type() {
  // The link file is read through GetConnectionString(false), so this result follows the file's
  // provider and not the registry. The catch turns an exception while reading or parsing into the
  // "MSSQL" answer, so GetDatabaseType can use this as a plain default.
  try {
    vx::ConnectionSettings settings = vx::parse_connection_string(TvxVelmo::GetConnectionString(false), "/");
    return vx::utf8_to_utf16(vx::provider_name(settings.engine));
  } catch (const std::exception&) {
    return u"MSSQL";
  }
}

// Pairs an upper-case name with its type; GetDatabaseType upper-cases the configured text before
// comparing, so a lower-case row here could not match.
struct TypeName {
  const char16_t* text;
  TvxDatabaseType type;
};

// Matched as prefixes, so "MSSQL2016" and a year without a row of its own, such as "MSSQL2019",
// both give vxDBT_MSSQL. No entry is a prefix of another, so their order does not matter; a new
// one that breaks this must be placed with care.
constexpr TypeName kCommonPrefixes[] = {
    {u"V4", vxDBT_V4},         {u"MSSQL", vxDBT_MSSQL},     {u"MYSQL", vxDBT_MySQL},
    {u"ORACLE", vxDBT_Oracle}, {u"DB2", vxDBT_DB2},         {u"INFORMIX", vxDBT_Informix},
    {u"SQLITE", vxDBT_SQLite}, {u"POSTGRESQL", vxDBT_PostgreSQL},
};

// Matched as whole texts: "MSSQL2016" gives its own type, while "MSSQL2019" matches no row and
// leaves the caller's default.
constexpr TypeName kExactNames[] = {
    {u"V4", vxDBT_V4},
    {u"MSSQL2000", vxDBT_MSSQL2000},
    {u"MSSQL2005", vxDBT_MSSQL2005},
    {u"MSSQL2008", vxDBT_MSSQL2008},
    {u"MSSQL2012", vxDBT_MSSQL2012},
    {u"MSSQL2014", vxDBT_MSSQL2014},
    {u"MSSQL2016", vxDBT_MSSQL2016},
    {u"MSSQL", vxDBT_MSSQL},
    {u"MYSQL", vxDBT_MySQL},
    {u"ORACLE", vxDBT_Oracle},
    {u"DB2", vxDBT_DB2},
    {u"INFORMIX", vxDBT_Informix},
    {u"SQLITE", vxDBT_SQLite},
    {u"POSTGRESQL", vxDBT_PostgreSQL},
};

// Expects a common type. The year-specific MSSQL types have no case and would raise like V4, DB2
// and Informix, which is why GetDatabaseVersion asks for the common type first.
std::u16string version_statement(TvxDatabaseType type) {
  switch (type) {
    case vxDBT_MSSQL:
      return u"SELECT SERVERPROPERTY(\"PRODUCTVERSION\"), SERVERPROPERTY (\"PRODUCTLEVEL\"), SERVERPROPERTY (\"EDITION\")";
    case vxDBT_MySQL: return u"SELECT VERSION()";
    case vxDBT_Oracle: return u"SELECT * FROM V$VERSION";
    case vxDBT_SQLite: return vx::utf8_to_utf16(vx::dialect_of(vx::DbEngine::sqlite).version_statement);
    case vxDBT_PostgreSQL: return vx::utf8_to_utf16(vx::dialect_of(vx::DbEngine::postgresql).version_statement);
    default: throw Exception(u"invalid database type (" + TvxTypes::GetDatabaseTypeStr(type) + u")!");
  }
}

// An Exception already carries its message as UTF-16, so it is taken unconverted; the what() text
// of other exceptions is read as UTF-8.
std::u16string message_of(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return vx::utf8_to_utf16(e.what());
}

}  // namespace

// With FileLink the result only points to the link file and is returned even if that file does not
// exist. Without it the file's content is read, and a missing file gives an empty string.
std::u16string TvxVelmo::GetConnectionString(bool FileLink) {
  const std::u16string link = GetConfigPath() + vx::velmo::kLinkFileName;
  if (FileLink) return u"FILE NAME=" + link;
  // The link-file reader gives "Provider=" for a missing file.
  if (!TvxFiles::FileExists(link)) return {};
  return TvxTools::GetConnectionstringFromUdlFile(link);
}

// The default handed to system_value is computed before the registry is read, so the link file is
// consulted even when "DatabaseType" is set.
TvxDatabaseType TvxVelmo::GetDatabaseType(bool GetCommonType, TvxDatabaseType Default) {
  const std::u16string text = UpperCaseCopy(
      vx::velmo::system_value(HKEY_LOCAL_MACHINE, u"DatabaseType", Variant(default_database_type())).to_string());
  if (GetCommonType) {
    for (const TypeName& row : kCommonPrefixes)
      if (text.rfind(row.text, 0) == 0) return row.type;
  } else {
    for (const TypeName& row : kExactNames)
      if (text == row.text) return row.type;
  }
  return Default;
}

// The installation test stands outside the try, so an exception from it reaches the caller, while
// one from opening or closing the connection means false.
bool TvxVelmo::IsDatabaseAvailable() {
  if (!IsVelmoInstalled()) return false;
  try {
    vx::Connection connection;
    vx::open_system_database(connection, GetConnectionString(false), vx::OpenOptions{});
    connection.close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::u16string TvxVelmo::GetDatabaseVersion() {
  // Declared outside the try so that the handler can name the type; it is still vxDBT_Unknown if
  // reading the connection string raises.
  TvxDatabaseType type = vxDBT_Unknown;
  try {
    const std::u16string connection_string = GetConnectionString(false);
    type = GetDatabaseType(true, vxDBT_MSSQL);
    // Built before the connection is opened, so a type without a version statement ends in the
    // handler without contacting a server.
    const std::u16string sql = TvxSQL::PrepareSQL(version_statement(type));
    vx::Connection connection;
    vx::open_system_database(connection, connection_string, vx::OpenOptions{});
    vx::ResultSet rows = vx::Statement(connection, vx::utf16_to_utf8(sql)).query();
    std::u16string values;
    // Only the first row is used, its columns joined by blanks, with a null column adding just its
    // blank. An empty result leaves the parentheses empty.
    for (size_t c = 0; !rows.empty() && c < rows.column_count(); ++c) {
      Variant v = rows.value(0, c);
      values += (v.is_null() ? std::u16string() : v.to_string()) + u" ";
    }
    values = vx::trim_copy(TvxStrings::Breaks2BlanksW(values));
    return TvxTypes::GetDatabaseTypeStr(type) + u" (" + values + u")";
  } catch (const std::exception& e) {
    return u"Unable to get database version for " + TvxTypes::GetDatabaseTypeStr(type) + u" (" + message_of(e) + u")";
  }
}
