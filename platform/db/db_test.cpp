#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/connection_string.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/db_test_support.h"
#include "platform/db/named_parameters.h"
#include "platform/db/statement.h"
#include "platform/db/statement_counter.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

using test::DbEngineTest;

// The message of the EDatabaseError that `run` raises, or "no error".
template <class F>
std::string error_of(F run) {
  try {
    run();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ConnectionString, ReadsBothProvidersWithTheirRules) {
  ConnectionSettings s = parse_connection_string(u" provider = sqlite ; DATA SOURCE = data/cfg.db ", "/opt/v/");
  EXPECT_EQ(s.engine, DbEngine::sqlite);
  EXPECT_EQ(s.file, "/opt/v/data/cfg.db");
  EXPECT_EQ(parse_connection_string(u"Provider=SQLite;Data Source=/x/a.db", "/opt/v/").file, "/x/a.db");

  s = parse_connection_string(
      u"Provider=PostgreSQL;Host=db1;Database=velmo;User ID=kesp;Password=\"a;b\"\"c\";ssl mode=Require", "/");
  EXPECT_EQ(s.engine, DbEngine::postgresql);
  EXPECT_EQ(s.host, "db1");
  EXPECT_EQ(s.port, "5432");
  EXPECT_EQ(s.database, "velmo");
  EXPECT_EQ(s.user, "kesp");
  EXPECT_EQ(s.password, "a;b\"c");
  EXPECT_EQ(s.ssl_mode, "require");
}

TEST(ConnectionString, RejectsWhatItCannotServe) {
  struct Case {
    std::u16string text;
    std::string error;
  } cases[] = {
      {u"", "no database link"},
      {u"Provider=", "no database link"},
      {u"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=velmo", "unsupported provider (SQLOLEDB.1)"},
      {u"Provider=OraOLEDB.Oracle", "unsupported provider (OraOLEDB.Oracle)"},
      {u"Provider=SQLite;Data Source=a.db;Mode=rw", "unsupported connection string key (Mode)"},
      {u"Provider=PostgreSQL;Host=h;Port=5432", "connection string names no database"},
      {u"Provider=PostgreSQL;Database=d;SSL Mode=sometimes", "unsupported ssl mode (sometimes)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of([&] { parse_connection_string(c.text, "/"); }), c.error) << utf16_to_utf8(c.text);
}

TEST(NamedParameters, RewritesOnlyRealParameters) {
  struct Case {
    std::string sql, rewritten, names;
  } cases[] = {
      {"SELECT * FROM t WHERE ID = :ID AND P = :pid OR Q = :Id", "SELECT * FROM t WHERE ID = $1 AND P = $2 OR Q = $1",
       "ID,PID,"},
      {"SELECT ':X', \":Y\", 'it''s :Z' FROM t", "SELECT ':X', \":Y\", 'it''s :Z' FROM t", ""},
      {"SELECT a::text, :V::int FROM t", "SELECT a::text, $1::int FROM t", "V,"},
      {"SELECT 1 -- :A\n, /* :B */ :C", "SELECT 1 -- :A\n, /* :B */ $1", "C,"},
      {"SELECT E'\\' :Q', :R", "SELECT E'\\' :Q', $1", "R,"},
      {"SELECT $$ :A $$, :B", "SELECT $$ :A $$, $1", "B,"},
      {"SELECT $f$ it's $$ :A $f$, $g_1$:B$g_1$ || :C", "SELECT $f$ it's $$ :A $f$, $g_1$:B$g_1$ || $1", "C,"},
      // "$" inside a name and "$n" open no quoted text; an unclosed one runs to the end.
      {"SELECT a$b$ + :A, $1 + :B FROM t$x$", "SELECT a$b$ + $1, $1 + $2 FROM t$x$", "A,B,"},
      {"SELECT :A, $q$ :B", "SELECT $1, $q$ :B", "A,"},
  };
  for (const Case& c : cases) {
    RewrittenSql out = rewrite_named_parameters(c.sql);
    std::string names;
    for (const std::string& n : out.names) names += n + ",";
    EXPECT_EQ(out.sql, c.rewritten) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

TEST(DateTimeText, WritesEveryFieldWithItsDigitsAndReadsBack) {
  struct Case {
    uint16_t y, mo, d, h, mi, s, ms;
    const char* text;
  } cases[] = {
      {1, 1, 1, 0, 0, 0, 0, "0001-01-01 00:00:00.000"},
      {1899, 12, 30, 0, 0, 0, 0, "1899-12-30 00:00:00.000"},
      {2024, 2, 29, 13, 45, 7, 123, "2024-02-29 13:45:07.123"},
      {2026, 10, 5, 9, 8, 6, 7, "2026-10-05 09:08:06.007"},
      {9999, 12, 31, 23, 59, 59, 999, "9999-12-31 23:59:59.999"},
  };
  std::string out = "left from an earlier value, longer than a date";
  for (const Case& c : cases) {
    const TDateTime when = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(date_time_text(when), c.text);
    write_date_time_text(when, out);
    EXPECT_EQ(out, c.text);
    TDateTime back = 0;
    ASSERT_TRUE(parse_date_time_text(out, back)) << c.text;
    EXPECT_EQ(date_time_text(back), c.text);
  }
}

TEST(SqliteConnection, MissingFileFailsAndCreatesNothing) {
  test::TestDatabase db(DbEngine::sqlite);
  ConnectionSettings settings;
  settings.file = db.folder() + "missing.db";
  Connection connection;
  EXPECT_NE(error_of([&] { connection.open(settings, OpenOptions{}); }), "no error");
  EXPECT_FALSE(std::filesystem::exists(settings.file));
  EXPECT_EQ(connection.status(), "-1");
}

// A SQLite test database open through the layer and beside it through the
// sqlite3 C interface, with one statement prepared on the direct handle.
struct SqliteBesideDirect {
  explicit SqliteBesideDirect(const char* direct_sql) {
    db.open(connection);
    if (sqlite3_open_v2(db.settings().file.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
      sqlite3_prepare_v2(handle, direct_sql, -1, &direct, nullptr);
  }
  ~SqliteBesideDirect() {
    sqlite3_finalize(direct);
    sqlite3_close(handle);
  }
  bool ready() const { return direct != nullptr; }

  test::TestDatabase db{DbEngine::sqlite};  // made first, removed last
  Connection connection;
  sqlite3* handle = nullptr;
  sqlite3_stmt* direct = nullptr;
};

// The layer reads SQLite's UTF-8 texts and makes them UTF-16 itself: every
// byte sequence, well-formed or not, reads as sqlite3_column_text16 gives it.
TEST(SqliteTexts, ReadAsSqlitesOwnUtf16) {
  SqliteBesideDirect db("SELECT CAST(?1 AS TEXT)");
  ASSERT_TRUE(db.ready());
  Connection& connection = db.connection;
  sqlite3_stmt* cast = db.direct;
  std::vector<std::string> cases = {"plain", std::string("a\0b", 3), "Gr\xC3\xA4\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80"};
  // Overlong forms, a surrogate, the non-characters U+FFFE and U+FFFF.
  cases.insert(cases.end(), {"\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xEF\xBF\xBE\xEF\xBF\xBF"});
  // Stray and missing continuation bytes, too many of them, beyond U+10FFFF.
  cases.insert(cases.end(), {"\x80x\xBF", "x\xC3", "\xC3x", "\xC3\x80\x80\x80\x80\x80", "\xF4\x90\x80\x80",
                             "\xF8\x88\x80\x80\x80", "\xFE\xFF"});
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(random() % 12, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 64 : random() % 256);
    cases.push_back(bytes);
  }
  for (const std::string& bytes : cases) {
    sqlite3_bind_blob(cast, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(cast), SQLITE_ROW);
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(cast, 0));
    const std::u16string expected(text, static_cast<size_t>(sqlite3_column_bytes16(cast, 0)) / 2);
    sqlite3_reset(cast);
    const ResultSet rows =
        Statement(connection, "SELECT CAST(:B AS TEXT) AS T").bind("B", Variant::FromBytes(bytes)).query();
    EXPECT_EQ(rows.text(0, "T"), expected) << ::testing::PrintToString(bytes);
  }
}

// The layer makes the UTF-8 of the texts it binds itself where it can:
// every text, well-formed UTF-16 or not, long or short, is stored as the
// bytes sqlite3_bind_text16 would store, several in one statement.
TEST(SqliteTexts, BindAsSqlitesOwnUtf8) {
  SqliteBesideDirect db("SELECT hex(?1) || '/' || hex(?2)");
  ASSERT_TRUE(db.ready());
  sqlite3_stmt* hex = db.direct;
  std::vector<std::u16string> cases = {u"", u"plain", std::u16string(u"a\0b", 3), u"Gr\u00e4\u00df\u07ff\u0800\u20ac",
                                       u"\U0001F600", u"\uFFFF\uE000\uD7FF\uFFFE\uFEFF"};
  // SQLite takes a first U+FEFF or U+FFFE for a byte-order mark.
  cases.insert(cases.end(), {u"\uFEFFab", u"\uFFFEab", u"\uFEFF", u"\uFFFE", u"a\uFEFF"});
  // Lone and swapped surrogates, at the start, inside and at the end.
  for (const char16_t unit : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'})
    cases.insert(cases.end(), {std::u16string(1, unit), u"x" + std::u16string(1, unit), std::u16string(1, unit) + u"x"});
  cases.push_back(u"\xDC00\xD800");
  // Around the length up to which the layer converts a text itself.
  for (const size_t length : {16383, 16384, 16385})
    cases.insert(cases.end(), {std::u16string(length, u'\u00e4'), std::u16string(length - 1, u'a') + u"\xD800"});
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    std::u16string text(random() % 12, u'\0');
    for (char16_t& unit : text)
      unit = static_cast<char16_t>(random() % 3 == 0 ? 0xD800 + random() % 0x800 : random() % 0x10000);
    cases.push_back(text);
  }
  Statement ours(db.connection, "SELECT hex(:A) || '/' || hex(:B) AS H");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::u16string& a = cases[i];
    const std::u16string& b = cases[(i * 7 + 3) % cases.size()];
    sqlite3_bind_text16(hex, 1, a.data(), static_cast<int>(a.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_text16(hex, 2, b.data(), static_cast<int>(b.size() * 2), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(hex), SQLITE_ROW);
    const std::string expected = reinterpret_cast<const char*>(sqlite3_column_text(hex, 0));
    sqlite3_reset(hex);
    EXPECT_EQ(utf16_to_utf8(ours.bind("A", a).bind("B", b).query().text(0, "H")), expected) << i;
  }
}

class Database : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db().open(connection_);
    const bool pg = GetParam() == DbEngine::postgresql;
    connection_.run_script(std::string("CREATE TABLE t (ID INTEGER PRIMARY KEY, N BIGINT, R DOUBLE PRECISION, ") +
                           (pg ? "B BOOLEAN, D TIMESTAMP, S VARCHAR(100), X BYTEA)"
                               : "B BOOLEAN, D DATETIME, S VARCHAR(100), X BLOB)"));
  }
  Connection connection_;
};

TEST_P(Database, NamedParametersRoundTripEveryKind) {
  const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 7, 123);
  const std::u16string text = u"Gr\u00e4\u00dfe \u20ac";
  Statement insert(connection_, "INSERT INTO t (ID, N, R, B, D, S, X) VALUES (:ID, :n, :R, :B, :D, :S, :X)");
  insert.bind("ID", 1).bind("N", int64_t(-9007199254740993)).bind("R", 1.5).bind("B", true).bind("D", Variant::FromDate(when));
  insert.bind(":s", text).bind("X", Variant::FromBytes(std::string("a\0b", 3)));
  EXPECT_EQ(insert.execute(), 1);
  Statement nulls(connection_, "INSERT INTO t (ID, N, R, B, D, S, X) VALUES (:ID, :N, :R, :B, :D, :S, :X)");
  nulls.bind("ID", 2);
  for (const char* name : {"N", "R", "B", "D", "S"}) nulls.bind(name, Variant::Null());
  nulls.bind("X", Variant());
  EXPECT_EQ(nulls.execute(), 1);

  Statement select(connection_, "SELECT * FROM t WHERE ID = :ID");
  ResultSet rows = select.bind("ID", 1).query();
  ASSERT_EQ(rows.row_count(), 1u);
  EXPECT_EQ(rows.value(0, "n").to_int64(), -9007199254740993);
  EXPECT_EQ(rows.value(0, "r").to_double(), 1.5);
  EXPECT_TRUE(rows.value(0, "B").to_bool());
  EXPECT_EQ(rows.value(0, "D").VarType(), varDate);
  EXPECT_NEAR(rows.value(0, "D").to_date(), when, 1e-9);
  EXPECT_EQ(rows.value(0, "S").to_string(), text);
  EXPECT_EQ(*rows.value(0, "X").bytes(), std::string("a\0b", 3));
  rows = select.bind("ID", 2).query();
  for (size_t c = 1; c < rows.column_count(); ++c) EXPECT_TRUE(rows.value(0, c).is_null()) << rows.column_name(c);

  Statement update(connection_, "UPDATE t SET S = :S WHERE ID >= :ID");
  EXPECT_EQ(update.bind("S", u"\u20ac").bind("ID", 1).execute(), 2);
  EXPECT_EQ(Statement(connection_, "SELECT S FROM t WHERE ID = 2").query().text(0, "S"), u"\u20ac");
  Statement remove(connection_, "DELETE FROM t WHERE ID = :ID");
  EXPECT_EQ(remove.bind("ID", 1).execute(), 1);
  EXPECT_EQ(remove.bind("ID", 1).execute(), 0);
  EXPECT_EQ(Statement(connection_, "SELECT COUNT(*) AS PropCount FROM t").query().value(0, "PROPCOUNT").to_int64(), 1);
}

TEST_P(Database, ColonsInTextsAndCastsAreNoParameters) {
  Statement s(connection_, GetParam() == DbEngine::postgresql ? "SELECT ':A' AS X, '7'::int AS Y, :B AS Z"
                                                              : "SELECT ':A' AS X, 7 AS Y, :B AS Z");
  ResultSet rows = s.bind("b", u"z").query();
  EXPECT_EQ(rows.text(0, "X"), u":A");
  EXPECT_EQ(rows.value(0, "Y").to_int64(), 7);
  EXPECT_EQ(rows.text(0, "Z"), u"z");
  EXPECT_EQ(error_of([&] { Statement(connection_, "SELECT :MISSING").query(); }),
            "parameter without value (MISSING)");
}

TEST_P(Database, PrimaryKeyViolationIsRecognisable) {
  Statement insert(connection_, "INSERT INTO t (ID) VALUES (:ID)");
  insert.bind("ID", 5).execute();
  try {
    insert.execute();
    FAIL() << "second insert succeeded";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.primary_key_violation()) << e.what();
  }
  // Autocommit: the failure left no aborted transaction behind.
  EXPECT_EQ(Statement(connection_, "SELECT COUNT(*) AS C FROM t").query().value(0, "C").to_int64(), 1);
}

// A statement that another connection's lock stops is recognisable as a
// lock conflict: SQLite's busy writer after its time-out, PostgreSQL's
// serialization failure and its deadlock victim. Other failures are not.
TEST_P(Database, LockConflictsAreRecognisable) {
  auto kind_of = [](auto run) -> std::string {
    try {
      run();
    } catch (const EDatabaseError& e) {
      return std::string(e.lock_conflict() ? "lock conflict: " : "other: ") + e.what();
    }
    return "no error";
  };
  Statement(connection_, "INSERT INTO t (ID, N) VALUES (1, 0), (2, 0)").execute();
  Connection other;
  db().open(other);
  other.set_command_timeout(1);
  if (GetParam() == DbEngine::sqlite) {
    connection_.begin(true);
    EXPECT_EQ(kind_of([&] { Statement(other, "UPDATE t SET N = 1 WHERE ID = 1").execute(); }).rfind("lock conflict", 0),
              0u);
    connection_.rollback();
  } else {
    // Serialization failure (40001): the row changed after the snapshot.
    other.run_script("BEGIN ISOLATION LEVEL REPEATABLE READ");
    Statement(other, "SELECT N FROM t WHERE ID = 1").query();
    Statement(connection_, "UPDATE t SET N = 1 WHERE ID = 1").execute();
    const std::string serialization = kind_of([&] { Statement(other, "UPDATE t SET N = 2 WHERE ID = 1").execute(); });
    EXPECT_EQ(serialization.rfind("lock conflict", 0), 0u) << serialization;
    other.run_script("ROLLBACK");
    // Deadlock (40P01): each waits for the row the other holds; the server
    // ends one of the two.
    other.set_command_timeout(30);
    connection_.begin(true);
    other.begin(true);
    Statement(connection_, "UPDATE t SET N = 3 WHERE ID = 1").execute();
    Statement(other, "UPDATE t SET N = 3 WHERE ID = 2").execute();
    auto first = std::async(std::launch::async, [&] {
      return kind_of([&] { Statement(connection_, "UPDATE t SET N = 4 WHERE ID = 2").execute(); });
    });
    const std::string second = kind_of([&] { Statement(other, "UPDATE t SET N = 4 WHERE ID = 1").execute(); });
    if (second != "no error") other.rollback();
    const std::string first_result = first.get();
    const std::vector<std::string> outcomes{first_result, second};
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(),
                            [](const std::string& o) { return o.rfind("lock conflict", 0) == 0; }),
              1)
        << ::testing::PrintToString(outcomes);
    if (first_result != "no error") connection_.rollback();
    if (connection_.in_transaction()) connection_.commit();
    if (other.in_transaction()) other.commit();
  }
  EXPECT_EQ(kind_of([&] { Statement(connection_, "SELECT * FROM missing_table").query(); }).rfind("other", 0), 0u);
}

TEST_P(Database, TransactionsCommitAndRollBack) {
  connection_.begin(true);
  Statement(connection_, "INSERT INTO t (ID) VALUES (1)").execute();
  connection_.rollback();
  connection_.begin(true);
  Statement(connection_, "INSERT INTO t (ID) VALUES (2)").execute();
  connection_.commit();
  ResultSet rows = Statement(connection_, "SELECT ID FROM t").query();
  ASSERT_EQ(rows.row_count(), 1u);
  EXPECT_EQ(rows.value(0, "ID").to_int64(), 2);
}

// A kept "SELECT *" never answers with the columns of before a change:
// SQLite compiles it again and its names are read again; PostgreSQL
// refuses the kept plan, and the layer prepares the statement again and
// runs it once more. Inside a transaction PostgreSQL's refusal aborts the
// transaction, so that call fails, and the first call after the rollback
// prepares afresh.
TEST_P(Database, KeptSelectOfAllColumnsSeesAColumnAddedMeanwhile) {
  const bool pg = GetParam() == DbEngine::postgresql;
  const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 7, 0);
  Statement(connection_, "INSERT INTO t (ID, D) VALUES (1, :D)").bind("D", Variant::FromDate(when)).execute();
  const std::string select = "SELECT * FROM t WHERE ID >= :ID";
  const auto expect_columns = [&](const std::string& last, size_t count) {
    const ResultSet rows = Statement(connection_, select).bind("ID", 1).query();
    ASSERT_EQ(rows.column_count(), count);
    EXPECT_EQ(rows.column_name(count - 1), last);
    ASSERT_EQ(rows.row_count(), 1u);
    EXPECT_DOUBLE_EQ(rows.value(0, "D").to_date(), when);
  };
  expect_columns(pg ? "x" : "X", 7);
  connection_.run_script("ALTER TABLE t ADD COLUMN E VARCHAR(10)");
  expect_columns(pg ? "e" : "E", 8);

  connection_.run_script("ALTER TABLE t ADD COLUMN F INTEGER");
  connection_.begin(false);
  if (pg) {
    EXPECT_NE(error_of([&] { Statement(connection_, select).bind("ID", 1).query(); }), "no error");
    connection_.rollback();
    connection_.begin(false);
  }
  expect_columns(pg ? "f" : "F", 9);
  connection_.commit();
  if (pg) {
    // The refused statements were deallocated: one of the text is left.
    EXPECT_EQ(Statement(connection_, "SELECT COUNT(*) AS C FROM pg_prepared_statements WHERE statement LIKE :P")
                  .bind("P", u"SELECT * FROM t WHERE ID >= %")
                  .query()
                  .value(0, "C")
                  .to_int64(),
              1);
  }
}

// A kept statement the server no longer knows (a DEALLOCATE ALL or DISCARD
// ALL of another component on the same session) is prepared again.
TEST_P(Database, KeptStatementThatTheServerForgotIsPreparedAgain) {
  if (GetParam() != DbEngine::postgresql) GTEST_SKIP() << "PostgreSQL only";
  Statement insert(connection_, "INSERT INTO t (ID) VALUES (:ID)");
  insert.bind("ID", 1).execute();
  connection_.run_script("DEALLOCATE ALL");
  EXPECT_EQ(insert.bind("ID", 2).execute(), 1);
  EXPECT_EQ(Statement(connection_, "SELECT COUNT(*) AS C FROM t").query().value(0, "C").to_int64(), 2);
}

TEST_P(Database, CommandTimeOutEndsALongStatement) {
  connection_.set_command_timeout(1);
  const std::string slow = GetParam() == DbEngine::postgresql
                               ? "SELECT pg_sleep(10)"
                               : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT MAX(x) FROM c";
  try {
    Statement(connection_, slow).query();
    FAIL() << "the statement ran to its end";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
  }
  EXPECT_EQ(connection_.status(), "1");
}

TEST_P(Database, StatusReadsTheHandle) {
  EXPECT_EQ(connection_.status(), "1");
  EXPECT_STREQ(connection_.provider_name(), GetParam() == DbEngine::sqlite ? "SQLite" : "PostgreSQL");
  connection_.close();
  EXPECT_EQ(connection_.status(), "-1");
  connection_.reopen();
  EXPECT_EQ(connection_.status(), "1");
}

// Every statement of every connection counts; a capture sees each one's
// text, parameters and connection, in the order run.
TEST_P(Database, StatementCounterSeesEveryConnection) {
  ASSERT_TRUE(StatementCounter::available());
  Connection second;
  db().open(second);
  const uint64_t before = StatementCounter::count();
  StatementCounter::start_capture();
  connection_.begin(true);
  Statement(connection_, "INSERT INTO t (ID, S) VALUES (:ID, :S)")
      .bind("ID", Variant(int64_t(7)))
      .bind("S", Variant(u"x"))
      .execute();
  connection_.commit();
  Statement(second, "SELECT COUNT(*) AS N FROM t").query();
  second.run_script("SELECT 1");
  const std::vector<CapturedStatement> seen = StatementCounter::stop_capture();
  EXPECT_EQ(StatementCounter::count() - before, 5u);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].sql, "INSERT INTO t (ID, S) VALUES (:ID, :S)");
  ASSERT_EQ(seen[1].params.size(), 2u);
  EXPECT_EQ(seen[1].params[0].name, "ID");
  EXPECT_EQ(seen[1].params[0].value.to_int64(), 7);
  EXPECT_EQ(seen[1].connection, &connection_);
  EXPECT_EQ(seen[3].connection, &second);
  EXPECT_EQ(seen[3].engine, GetParam());
  EXPECT_EQ(seen[4].sql, "SELECT 1");
  // After the capture only the count goes on.
  Statement(second, "SELECT COUNT(*) AS N FROM t").query();
  EXPECT_EQ(StatementCounter::count() - before, 6u);
  EXPECT_TRUE(StatementCounter::stop_capture().empty());
}

// A commit on SQLite is durable: full synchronous mode beside WAL. On
// PostgreSQL the connection leaves synchronous_commit as the server has it
// (on by default; the test cluster turns it off for speed).
TEST_P(Database, SqliteCommitsAreSynchronousAndPostgresKeepsTheServerSetting) {
  const std::string sql = GetParam() == DbEngine::sqlite
                              ? "PRAGMA synchronous"
                              : "SELECT source FROM pg_settings WHERE name = 'synchronous_commit'";
  const ResultSet rows = Statement(connection_, sql).query();
  ASSERT_EQ(rows.row_count(), 1u);
  const Variant& value = rows.value(0, 0);
  if (GetParam() == DbEngine::sqlite) {
    EXPECT_EQ(value.to_int64(), 2);  // FULL
  } else {
    EXPECT_NE(value.to_string(), u"session");
    EXPECT_NE(value.to_string(), u"client");
  }
}

VX_INSTANTIATE_DB_ENGINES(Database);

}  // namespace
}  // namespace vx
