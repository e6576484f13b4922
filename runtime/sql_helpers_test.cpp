/*
 * Checks the SQL text helpers on their own, then type detection, listings and data access on a
 * database. The text tests need no connection and compare exact strings. The SqlOnDatabase tests
 * are parameterised by engine, and each one opens the fixture's database and creates the tables it
 * needs before it queries. Where SQLite and PostgreSQL answer differently, the expected text is
 * chosen by engine.
 */
#include <gtest/gtest.h>

#include "platform/db/db_test_support.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "runtime/vx_ado.h"
#include "runtime/vx_sql.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(TvxSQL, TransactionStatementsAndIds) {
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_MSSQL2008, vxTT_Commit), u"COMMIT TRANSACTION T1");
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_Oracle, vxTT_Begin), u"SAVEPOINT T1");
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_Oracle, vxTT_Commit), u"COMMIT WORK RELEASE");
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_PostgreSQL, vxTT_Begin), u"START TRANSACTION");
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_MySQL, vxTT_RollBack), u"ROLLBACK");
  EXPECT_EQ(TvxSQL::GetTransactionStatement(u"T1", vxDBT_SQLite, vxTT_RollBack), u"ROLLBACK TRANSACTION T1");
  const std::u16string id = TvxSQL::CreateTransactionId();
  EXPECT_EQ(id.rfind(u"VXTA", 0), 0u);
  // 20 characters come before the program name, so a full 32 needs a test program name of at least
  // 12 characters. A shorter name would fail here.
  EXPECT_EQ(id.size(), 32u) << u8(id);  // the long program name is cut
  // Index 13 follows the 4 characters of "VXTA" and the 9 digits of the time.
  EXPECT_EQ(id[13], u'_');
}

TEST(TvxSQL, SecureSQLIsAFirstOccurrenceHeuristic) {
  struct Case {
    std::u16string in;
    bool convert;
    TvxSQLQueryType type;
    std::u16string expected;  // empty: raises
  } cases[] = {
      {u"O'Brien", true, vxSQT_SELECT, u"O''Brien"},
      {u"x; DROP TABLE y", false, vxSQT_INSERT, u""},
      {u"select the best", false, vxSQT_SELECT, u"select the best"},
      {u"Select * from t", false, vxSQT_SELECT, u""},
      {u"a--b", false, vxSQT_SELECT, u"a--b"},
      {u"a-- drop table x", false, vxSQT_SELECT, u""},
      {u"a-- drop table", false, vxSQT_SELECT, u"a-- drop table"},
      {u"f(x);'y'", true, vxSQT_INSERT, u"f(x);'y'"},
      {u"f(x)", true, vxSQT_SELECT, u"f[(]x[)]"},
      {u"select\tx from t", false, vxSQT_SELECT, u"select\tx from t"},  // a tab passes: heuristic only
  };
  for (const Case& c : cases) {
    // An empty expected text stands for a raise, so a case whose proper result is empty cannot be
    // written in this table.
    if (c.expected.empty()) {
      try {
        TvxSQL::SecureSQL(c.in, c.convert, c.type);
        ADD_FAILURE() << u8(c.in) << " passed";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "possible SQL injection attack detected!");
      }
    } else {
      EXPECT_EQ(TvxSQL::SecureSQL(c.in, c.convert, c.type), c.expected) << u8(c.in);
    }
  }
  EXPECT_EQ(TvxSQL::PrepareSQL(u"SELECT \"a\""), u"SELECT 'a'");
}

class SqlOnDatabase : public vx::test::DbEngineTest {};

TEST_P(SqlOnDatabase, ProbesTypeAndListsTablesAndColumns) {
  vx::Connection connection;
  db().open(connection);
  // Both schema parts are created because the listing below expects tables beyond
  // vx_configuration.
  vx::create_database_tables(connection, {&vx::schema_part_runtime(), &vx::schema_part_configuration()});
  const bool pg = GetParam() == vx::DbEngine::postgresql;

  std::u16string version;
  EXPECT_EQ(TvxSQL::GetDatabaseType(db().connection_string(), version), pg ? vxDBT_PostgreSQL : vxDBT_SQLite);
  // The version is the probe's own name followed by the first field, hence "POSTGRESQL PostgreSQL
  // " with the product named twice, but "SQLITE 3." for SQLite.
  EXPECT_EQ(u8(version).rfind(pg ? "POSTGRESQL PostgreSQL " : "SQLITE 3.", 0), 0u) << u8(version);
  // The folder does not exist, so the open fails. Reusing version shows that the text of the
  // earlier successful call is replaced.
  EXPECT_EQ(TvxSQL::GetDatabaseType(u"Provider=SQLite;Data Source=/nonexistent/x.db", version), vxDBT_Unknown);
  EXPECT_EQ(version, u"Unknown");

  const TvxDatabaseType type = pg ? vxDBT_PostgreSQL : vxDBT_SQLite;
  TStringList tables;
  // An entry put in beforehand shows that GetTables appends and does not clear the list.
  tables.Add(u"kept");
  ASSERT_TRUE(TvxSQL::GetTables(db().connection_string(), type, tables));
  EXPECT_EQ(tables.Text(), u"kept\r\nvx_configuration\r\nvx_log\r\nvx_meta\r\n");
  TStringList columns;
  ASSERT_TRUE(TvxSQL::GetColumns(db().connection_string(), type, u"vx_configuration", columns));
  // PostgreSQL folds unquoted names to lower case, while SQLite reports them as they were written
  // in the schema.
  EXPECT_EQ(columns.Text(), pg ? u"id\r\nparentid\r\nkeyname\r\ndimension\r\ndatatype\r\nkeyvalue\r\nchangeuser\r\nchangedate\r\n"
                               : u"ID\r\nPARENTID\r\nKEYNAME\r\nDIMENSION\r\nDATATYPE\r\nKEYVALUE\r\nCHANGEUSER\r\nCHANGEDATE\r\n");
  // Only vxDBT_MSSQL has a listing; the 2008 type falls to the default branch and raises.
  EXPECT_THROW(TvxSQL::GetTables(db().connection_string(), vxDBT_MSSQL2008, tables), Exception);
}

TEST_P(SqlOnDatabase, KeyNamesCompareWithoutCaseOnBothEngines) {
  vx::Connection connection;
  db().open(connection);
  vx::create_database_tables(connection, {&vx::schema_part_configuration()});
  vx::Statement insert(connection, "INSERT INTO vx_configuration (ID, KEYNAME, KEYVALUE) VALUES (:ID, :NAME, :V)");
  // Mixed case makes the order telling: by character code these would sort as ALPHA2, Alpha,
  // Gamma, beta, gamma_x.
  const char16_t* names[] = {u"beta", u"Alpha", u"ALPHA2", u"gamma_x", u"Gamma"};
  int id = 0;
  // One prepared statement is bound and executed anew for each name, with the ids 1 to 5.
  for (const char16_t* name : names) insert.bind("ID", ++id).bind("NAME", name).bind("V", u"Wert").execute();
  TvxADODataSet set(connection);
  set.SetCommandText("SELECT KEYNAME FROM vx_configuration WHERE KEYNAME LIKE :P AND KEYVALUE = :V ORDER BY KEYNAME");
  // Both values differ in case from the stored ones, so the LIKE and the "=" comparison must each
  // ignore case for a row to be found.
  set.SetParameter("P", u"ALPHA%").SetParameter("V", u"WERT").Open();
  std::u16string found;
  for (set.First(); !set.Eof(); set.Next()) found += set.FieldByName("KEYNAME").to_string() + u",";
  EXPECT_EQ(found, u"Alpha,ALPHA2,");
  set.SetCommandText("SELECT KEYNAME FROM vx_configuration ORDER BY KEYNAME");
  set.Open();
  found.clear();
  // There is no First() here, unlike the loop above: Open alone must leave the set on its first
  // row, even after an earlier result was read to its end.
  for (; !set.Eof(); set.Next()) found += set.Fields(0).to_string() + u",";
  EXPECT_EQ(found, u"Alpha,ALPHA2,beta,Gamma,gamma_x,");
  EXPECT_EQ(set.RecordCount(), 5);
}

TEST_P(SqlOnDatabase, StreamParameterCarriesLongEightBitTexts) {
  vx::Connection connection;
  db().open(connection);
  connection.run_script("CREATE TABLE blobs (ID INTEGER PRIMARY KEY, DATA TEXT)");
  std::string value(100000, 'x');
  // A byte above 0x7F shows whether the text is converted as ANSI; plain ASCII would pass through
  // a wrong conversion unnoticed.
  value[5] = '\xE4';  // an 8-bit character of the ANSI code page
  vx::Statement insert(connection, "INSERT INTO blobs (ID, DATA) VALUES (1, :DATA)");
  TvxADO::SetADOParamValueByStream(insert, u"DATA", value);
  EXPECT_EQ(insert.execute(), 1);
  vx::ResultSet rows = vx::Statement(connection, "SELECT DATA FROM blobs").query();
  // The column is read as UTF-16 and converted back to ANSI, so equality covers both the length of
  // 100000 and the byte at index 5.
  EXPECT_EQ(vx::utf16_to_ansi(rows.text(0, "DATA")), value);
}

// Runs the TEST_P cases above once for each engine; without an instantiation they would not run.
VX_INSTANTIATE_DB_ENGINES(SqlOnDatabase);

}  // namespace
