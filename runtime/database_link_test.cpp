/*
 * Checks how a connection string becomes settings and what opening a database does to its file.
 * The string is followed through a link file where it names one, then parsed with the install root
 * for a relative SQLite file, and a logon password is deciphered last. The later tests open real
 * SQLite files and compare their bytes, or run the set-up program as a child process and list the
 * tables it made.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/db_error.h"
#include "platform/process/child_process.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "runtime/database_link.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_sql.h"
#include "testing/file_test_util.h"

namespace {

using DatabaseLink = InstalledLayoutTest;

TEST_F(DatabaseLink, FileNameReadsTheLinkFileAndDataSourceLiesBelowTheRoot) {
  install();
  // The leading space and the lower-case key are deliberate: the text is trimmed and the prefix
  // compared without regard to case.
  vx::ConnectionSettings settings = vx::system_connection_settings(u" file name=" + root() + u"cfg/vxsyscfg.udl");
  EXPECT_EQ(settings.engine, vx::DbEngine::sqlite);
  EXPECT_EQ(settings.file, root_ + "data/system.db");
  EXPECT_EQ(TvxSQL::GetDatabaseType(u"FILE NAME=" + root() + u"cfg/vxsyscfg.udl"), vxDBT_SQLite);
}

// Only a relative SQLite file takes the install root, read at every call:
// a root changed in the registry applies to the next one.
TEST_F(DatabaseLink, OnlyARelativeDataSourceTakesTheCurrentRoot) {
  // When a string holds two data sources the last one counts, in either order of absolute and
  // relative. An empty one gives the root itself, and PostgreSQL leaves the file empty.
  struct Case {
    std::u16string text;
    std::string file;  // "<root>" stands for the root in force
  } cases[] = {
      {u"Provider=SQLite;Data Source=/abs/system.db", "/abs/system.db"},
      {u"Provider=SQLite;Data Source=data/system.db", "<root>data/system.db"},
      {u"Provider=SQLite;Data Source=", "<root>"},
      {u"Provider=SQLite;Data Source=/abs/a.db;Data Source=b.db", "<root>b.db"},
      {u"Provider=SQLite;Data Source=a.db;Data Source=/abs/b.db", "/abs/b.db"},
      {u"Provider=PostgreSQL;Host=127.0.0.1;Database=d", ""},
  };
  const std::string other = base_ + "/other/";
  // Both roots are used in one process, so a root remembered from the first pass would fail in the
  // second.
  for (const std::string& current : {root_, other}) {
    set_system_value(u"Path", Variant(vx::utf8_to_utf16(current)));
    for (const Case& c : cases) {
      std::string expected = c.file;
      // The marker is 6 characters long, and the roots end in a slash, so the rest is appended
      // without a separator.
      if (expected.rfind("<root>", 0) == 0) expected = current + expected.substr(6);
      EXPECT_EQ(vx::system_connection_settings(c.text).file, expected) << vx::utf16_to_utf8(c.text);
    }
  }
}

TEST_F(DatabaseLink, RefusesWhatItCannotOpen) {
  // The password case stands for a logon string that deciphers to nothing or comes back unchanged;
  // it is refused while the settings are built, before any connection is tried.
  struct Case {
    std::u16string text;
    std::string error;
  } cases[] = {
      {u"FILE NAME=/nonexistent/vxsyscfg.udl", "no database link (/nonexistent/vxsyscfg.udl not found)"},
      {u"Provider=PostgreSQL;Database=d;Password=$$$ABCDEF", "logon password cannot be deciphered"},
      {u"Provider=SQLOLEDB.1;Persist Security Info=False", "unsupported provider (SQLOLEDB.1)"},
  };
  for (const Case& c : cases) {
    try {
      vx::system_connection_settings(c.text);
      // Reached only when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << c.error;
    } catch (const vx::EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// Opening a store changes no database that lacks the system's tables (an
// empty file, another program's database, a table of the system's name
// with another shape or without one of the columns every program reads):
// only a system database (either generation of the table) is put into WAL
// mode (byte 18 of the header: 1 rollback journal, 2 WAL).
TEST_F(DatabaseLink, OnlyASystemDatabaseIsPutIntoWalMode) {
  const struct {
    const char* name;
    const char* script;  // run on the file in rollback-journal mode; nullptr: 0 bytes
    bool wal;
  } cases[] = {
      {"0-byte file", nullptr, false},
      {"another program's database", "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1)", false},
      {"table of the system's name, one column", "CREATE TABLE VX_Configuration (x INTEGER)", false},
      {"system table without KEYVALUE",
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DATATYPE VARCHAR(8))",
       false},
      {"system database, first generation",
       "CREATE TABLE VX_Configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), "
       "DATATYPE VARCHAR(8), KEYVALUE TEXT)",
       true},
      {"system database, second generation",
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), "
       "DIMENSION VARCHAR(255), DATATYPE VARCHAR(8), KEYVALUE TEXT, CHANGEUSER VARCHAR(255), CHANGEDATE DATETIME)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes part of the file name and of the connection string, so it must not
    // contain a slash or a semicolon.
    const std::string file = base_ + "/" + c.name + ".db";
    ASSERT_TRUE(vx::test::write_file(file, ""));
    if (c.script) {
      vx::ConnectionSettings settings;
      settings.file = file;
      vx::OpenOptions options;
      // The set-up must not choose the journal mode itself, or a WAL header could not be put down
      // to open_system_database.
      options.set_journal_mode = false;
      vx::Connection setup;
      setup.open(settings, options);
      setup.run_script(c.script);
    }
    const std::string before = vx::test::read_file(file);
    {
      // The inner scope closes the connection before the file is read again, so that what SQLite
      // still holds in the WAL is checkpointed into the file.
      vx::Connection connection;
      // When the options name no journal table and do not create missing files,
      // open_system_database fills in the system table and its columns, and these decide about
      // WAL.
      vx::open_system_database(connection, u"Provider=SQLite;Data Source=" + vx::utf8_to_utf16(file), {});
      vx::Statement(connection, "SELECT COUNT(*) FROM sqlite_master").query();
    }
    const std::string after = vx::test::read_file(file);
    if (c.wal) {
      ASSERT_GT(after.size(), 18u);
      EXPECT_EQ(after[18], 2);
    } else {
      // The whole content is compared, so a change anywhere in the file is found. A plain truth
      // test keeps the binary content out of the failure message.
      EXPECT_TRUE(after == before) << after.size() << " bytes, " << before.size() << " before";
    }
  }
}

TEST_F(DatabaseLink, DbInitCreatesTheTablesOfALinkFile) {
  install(u"Provider=SQLite;Data Source=data/fresh.db", false);
  std::string output;
  // Starts as a failure code, so a code that is never filled in cannot pass for success.
  uint32_t code = 1;
  ASSERT_TRUE(vx::run_and_capture({VX_DBINIT, root_ + "cfg/vxsyscfg.udl"}, std::chrono::seconds(30), output, code));
  EXPECT_EQ(code, 0u) << output;
  EXPECT_EQ(output, "vxdbinit: tables of the system database created on SQLite\n");
  TStringList tables;
  // The tables are read through the same link file the program was given, which shows that both
  // resolve it to one database.
  TvxSQL::GetTables(u"FILE NAME=" + root() + u"cfg/vxsyscfg.udl", vxDBT_SQLite, tables);
  EXPECT_EQ(tables.Text(),
            u"vx_configuration\r\nvx_log\r\nvx_meta\r\nvx_queue\r\nvx_training\r\nvx_tulm_blobs\r\nvx_tulm_tacks\r\n");
}

}  // namespace

namespace {

// A suite of its own, because googletest requires all tests of a suite to share one fixture class
// and this one needs a key ring.
class DatabaseLinkLogon : public vx::test::KeyRingTest {};

TEST_F(DatabaseLinkLogon, LogonPasswordIsDecipheredWithTheKeyRing) {
  // EncodeLogon gives the cipher text without the "$$$" mark. The mark is put in front below, and
  // system_connection_settings takes those 3 characters off again before deciphering.
  const std::string cipher = TvxCipher::EncodeLogon("secret");
  const vx::ConnectionSettings settings = vx::system_connection_settings(
      u"Provider=PostgreSQL;Database=d;Password=\"$$$" + vx::utf8_to_utf16(cipher) + u"\"");
  EXPECT_EQ(settings.password, "secret") << cipher;
}

}  // namespace
