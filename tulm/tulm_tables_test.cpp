/*
 * Checks the two TULM tables on each database engine and the building of TULM file paths. The
 * table tests share a fixture that opens a connection and creates the system tables, then write
 * rows with plain SQL and read them back to pin down columns, defaults, comparison rules and byte
 * fidelity. The path tests need no database: they call tulm_path through a helper that turns a
 * refusal into its message, so good and bad input can be compared in the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_test_support.h"
#include "platform/rtl/exception.h"
#include "runtime/database_schema.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_paths.h"

namespace vx::test {
namespace {

// Each test starts with the system tables created on its own connection; the helpers below run
// their SQL on that connection.
class TulmTables : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, not this one. Without the
    // check the code below would go on to open a database that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    db().open(connection_);
    create_system_tables(connection_);
  }
  // Joins the column names with commas in the order the dialect's statement lists them. Upper case
  // evens out the engines, since PostgreSQL folds unquoted names to lower case.
  std::string columns(const char* table) {
    Statement listing(connection_, connection_.dialect().columns_statement);
    listing.bind("TABLE_NAME", Variant(table));
    const ResultSet rows = listing.query();
    std::string names;
    for (size_t row = 0; row < rows.row_count(); ++row)
      names += u8(UpperCaseCopy(rows.text(row, "COLUMN_NAME"))) + (row + 1 < rows.row_count() ? "," : "");
    return names;
  }
  // Reads the first value of the first row, so the statement must yield at least one row, as a
  // COUNT without GROUP BY does.
  int64_t count(const std::string& sql, const std::vector<std::pair<const char*, Variant>>& params = {}) {
    Statement statement(connection_, sql);
    for (const auto& [name, value] : params) statement.bind(name, value);
    return statement.query().value(0, 0).to_int64();
  }

  Connection connection_;
};

// Compared as one string with the result of columns(), so a column that is added, dropped, renamed
// or moved in the schema must be changed here too.
constexpr char kTackColumns[] =
    "ID,QUEUEID,STACKID,STATE,KEYHASH,CREATIONDATE,CHANGEDATE,PRIORITY,USERNAME,CLIENT,APPLICATION,SUBJECT,METADATA,"
    "METATABLEDATA,PROCESSLOG,MESSAGES";
constexpr char kBlobColumns[] =
    "ID,SORTID,TACKID,QUEUEID,STACKID,STATE,CREATIONDATE,USERNAME,EXTENSION,MIMETYPE,BLOBNAME,BLOBSIZE,BLOBDATA,"
    "BLOBLINK,PAGECOUNT,COMPRESSED";

TEST_P(TulmTables, SystemTablesHoldBothTablesAndRunTwice) {
  const ResultSet tables = Statement(connection_, connection_.dialect().tables_statement).query();
  std::vector<std::string> names;
  for (size_t row = 0; row < tables.row_count(); ++row) names.push_back(u8(tables.text(row, "TABLE_NAME")));
  // The whole list is compared, names and order, so a new system table fails this test until it is
  // entered here.
  EXPECT_EQ(names, (std::vector<std::string>{"vx_configuration", "vx_log", "vx_meta", "vx_queue", "vx_training",
                                             "vx_tulm_blobs", "vx_tulm_tacks"}));
  EXPECT_EQ(columns("vx_tulm_tacks"), kTackColumns);
  EXPECT_EQ(columns("vx_tulm_blobs"), kBlobColumns);

  // This row is the witness for the second run: if creating the tables again dropped and rebuilt
  // them, the count below would be 0 instead of 1.
  connection_.run_script("INSERT INTO vx_tulm_tacks (ID, QUEUEID) VALUES ('T1', 'Q')");
  create_system_tables(connection_);
  EXPECT_EQ(columns("vx_tulm_tacks"), kTackColumns);
  EXPECT_EQ(columns("vx_tulm_blobs"), kBlobColumns);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_tulm_tacks"), 1);
  // Defaults: empty texts, not NULL; COMPRESSED "0".
  connection_.run_script("INSERT INTO vx_tulm_blobs (ID) VALUES ('B1')");
  // PAGECOUNT is selected last and checked by its index 3. It has no default, so it stays NULL
  // where the text columns do not.
  const ResultSet blob =
      Statement(connection_, "SELECT STATE, BLOBLINK, COMPRESSED, PAGECOUNT FROM vx_tulm_blobs").query();
  EXPECT_EQ(blob.text(0, "STATE"), u"");
  EXPECT_EQ(blob.text(0, "BLOBLINK"), u"");
  EXPECT_EQ(blob.text(0, "COMPRESSED"), u"0");
  EXPECT_TRUE(blob.is_null(0, 3));
}

// Date texts sort as times; ids compare byte by byte; USERNAME and SUBJECT
// without case; a loose blob's TACKID may be '' or NULL.
TEST_P(TulmTables, ValueFormsCompareAsTheStoreNeeds) {
  // The time sits on the last millisecond of a second, so the step of 1 ms carries from 09.999 to
  // 10.000. The texts must still sort in that order.
  std::shared_ptr<FixedClock> clock = FixedClock::at_utc(EncodeDateTime(2024, 3, 5, 14, 7, 9, 999));
  ScopedClock scoped(clock);
  const std::string first = TvxDateTime::DateTimeToTimeStampStr(Now(), false);
  clock->advance_msecs(1);
  const std::string second = TvxDateTime::DateTimeToTimeStampStr(Now(), false);
  // Equal lengths matter because the column is compared as text: with a shorter form, character
  // order would no longer follow time order.
  ASSERT_EQ(first.size(), 18u);
  ASSERT_EQ(second.size(), 18u);
  Statement insert(
      connection_,
      "INSERT INTO vx_tulm_tacks (ID, CREATIONDATE, USERNAME, SUBJECT) VALUES (:ID, :DATE, :USER, :SUBJECT)");
  // The later time goes in first, so a result in insertion order would fail the check on
  // CREATIONDATE below. The two ids differ only in case for the checks on ID.
  insert.bind("ID", Variant(u"b")).bind("DATE", Variant(second)).bind("USER", Variant(u"Peter"));
  insert.bind("SUBJECT", Variant(u"xABCy")).execute();
  insert.bind("ID", Variant(u"B")).bind("DATE", Variant(first)).bind("USER", Variant(u"Paul"));
  insert.bind("SUBJECT", Variant(u"other")).execute();
  const ResultSet ordered = Statement(connection_, "SELECT ID FROM vx_tulm_tacks ORDER BY CREATIONDATE").query();
  EXPECT_EQ(ordered.text(0, "ID"), u"B");
  EXPECT_EQ(ordered.text(1, "ID"), u"b");
  // By bytes "B" (0x42) comes before "b" (0x62); a language-aware collation could put them the
  // other way round.
  const ResultSet by_id = Statement(connection_, "SELECT ID FROM vx_tulm_tacks ORDER BY ID").query();
  EXPECT_EQ(by_id.text(0, "ID"), u"B");
  // A match without case would find both rows and give 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_tulm_tacks WHERE ID = :ID", {{"ID", Variant(u"B")}}), 1);

  // Stored as "Peter" and asked for as "peter"; the LIKE below likewise finds "abc" within
  // "xABCy".
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_tulm_tacks WHERE USERNAME = :U", {{"U", Variant(u"peter")}}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_tulm_tacks WHERE SUBJECT LIKE :S", {{"S", Variant(u"%abc%")}}), 1);

  connection_.run_script("INSERT INTO vx_tulm_blobs (ID, TACKID) VALUES ('L1', NULL)");
  connection_.run_script("INSERT INTO vx_tulm_blobs (ID, TACKID) VALUES ('L2', '')");
  connection_.run_script("INSERT INTO vx_tulm_blobs (ID, TACKID) VALUES ('D1', 'b')");
  // L1 with NULL and L2 with the empty text are counted, D1 belongs to document "b" and is not.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vx_tulm_blobs WHERE TACKID = '' OR TACKID IS NULL"), 2);
}

// The byte columns give back every byte sequence unchanged.
TEST_P(TulmTables, ByteColumnsRoundTrip) {
  // All 256 byte values, among them zero, the quote and bytes that are not valid UTF-8 on their
  // own, which a detour through text would cut or change.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  // One byte more than 5 MiB (5 * 1048576 = 5242880), so the length is not a round block size.
  std::string big(5242881, '\0');
  // The pattern varies with the position, so swapped or repeated blocks would show. For i = 1 it
  // is 7919 >> 3 = 989, which as a byte is 989 - 768 = 221.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  Statement(connection_, "INSERT INTO vx_tulm_tacks (ID, METADATA, METATABLEDATA) VALUES ('T', :M, :MT)")
      .bind("M", Variant::FromBytes(all_bytes))
      .bind("MT", Variant::FromBytes(""))
      .execute();
  Statement(connection_, "INSERT INTO vx_tulm_blobs (ID, BLOBDATA, BLOBSIZE) VALUES ('B', :D, :S)")
      .bind("D", Variant::FromBytes(big))
      .bind("S", Variant(int64_t{5368709120}))
      .execute();
  const ResultSet tack = Statement(connection_, "SELECT METADATA FROM vx_tulm_tacks").query();
  // Fatal on null, because the next line dereferences the pointer.
  ASSERT_NE(tack.value(0, 0).bytes(), nullptr);
  EXPECT_TRUE(*tack.value(0, 0).bytes() == all_bytes);
  const ResultSet blob = Statement(connection_, "SELECT BLOBDATA, BLOBSIZE FROM vx_tulm_blobs").query();
  ASSERT_NE(blob.value(0, 0).bytes(), nullptr);
  EXPECT_EQ(blob.value(0, 0).bytes()->size(), big.size());
  // Compared within EXPECT_TRUE, so a failure does not print megabytes of bytes; the size check
  // before it tells a cut value from a changed one.
  EXPECT_TRUE(*blob.value(0, 0).bytes() == big);
  EXPECT_EQ(blob.value(0, 1).to_int64(), 5368709120);
}

// TEST_P bodies run only through an instantiation; this one supplies the engines as parameters.
VX_INSTANTIATE_DB_ENGINES(TulmTables);

// --- File paths ----------------------------------------------------------------------------

std::string path_or_error(TulmPath kind, std::u16string_view queue_id, std::u16string_view blob_id,
                          std::u16string_view extension) {
  // A refusal comes back as its message, so one expected string per case covers both outcomes.
  try {
    return u8(tulm_path(kind, u"/data/tulm/", queue_id, blob_id, extension));
  } catch (const Exception& e) {
    return e.what();
  }
}

TEST(TulmPaths, BuildsTheFourPathsOfPlainComponents) {
  const std::u16string id = u"0123456789ABCDEF0123456789ABCDEF";
  EXPECT_EQ(path_or_error(TulmPath::queue_folder, u"Q1", u"", u""), "/data/tulm/Q1/");
  EXPECT_EQ(path_or_error(TulmPath::blob_file, u"Q1", id, u".pdf"), "/data/tulm/Q1/" + u8(id) + ".pdf");
  // The folder below cache is named by the first two characters of the blob id, here "01".
  EXPECT_EQ(path_or_error(TulmPath::page_image_folder, u"", id, u""), "/data/tulm/cache/01/");
  // The queue ".." and the extension "bad" would be refused for a blob file. They pass here
  // because the page image paths are built without them.
  EXPECT_EQ(path_or_error(TulmPath::page_image_prefix, u"..", id, u"bad"), "/data/tulm/cache/01/" + u8(id));
}

// Each row gives queue, blob and extension of a blob file and the path or message expected. An
// extension may be empty or a lone dot; otherwise the rows show 16 characters after the dot
// accepted and 17 refused. The message quotes the refused component, which shows which of the
// three was at fault.
TEST(TulmPaths, RefusesComponentsThatLeaveTheirFolderOrAreMasks) {
  struct Case {
    const char16_t* queue;
    const char16_t* blob;
    const char16_t* extension;
    const char* expected;
  } cases[] = {
      {u"Q", u"B", u"", "/data/tulm/Q/B"},
      {u"Q", u"B", u".", "/data/tulm/Q/B."},
      {u"Q", u"B", u".pdf", "/data/tulm/Q/B.pdf"},
      {u"Q", u"B", u".0123456789abcdef", "/data/tulm/Q/B.0123456789abcdef"},
      {u"Q", u"B", u".0123456789abcdefg", "invalid path component (.0123456789abcdefg)"},
      {u"Q", u"../../x", u".pdf", "invalid path component (../../x)"},
      {u"Q", u"..x", u".pdf", "invalid path component (..x)"},
      {u"Q", u"ab*", u".pdf", "invalid path component (ab*)"},
      {u"Q", u"a?", u"", "invalid path component (a?)"},
      {u"Q", u"a\\b", u"", "invalid path component (a\\b)"},
      {u"Q", u"a\x7f", u"", "invalid path component (a\x7f)"},
      {u"Q", u"a\tb", u"", "invalid path component (a\tb)"},
      {u"Q", u"", u"", "invalid path component ()"},
      {u"Q", u"B", u".pdf/../x", "invalid path component (.pdf/../x)"},
      {u"Q", u"B", u"pdf", "invalid path component (pdf)"},
      {u"Q", u"B", u".p.f", "invalid path component (.p.f)"},
      {u"Q", u"B", u".p*", "invalid path component (.p*)"},
      {u"..", u"B", u"", "invalid path component (..)"},
      {u"a/b", u"B", u"", "invalid path component (a/b)"},
      {u"", u"B", u"", "invalid path component ()"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_or_error(TulmPath::blob_file, c.queue, c.blob, c.extension), c.expected)
        << u8(c.queue) << " " << u8(c.blob) << " " << u8(c.extension);
  // The page image kinds check the blob id as well, even where just its first two characters enter
  // the path.
  EXPECT_EQ(path_or_error(TulmPath::page_image_prefix, u"", u"..x", u""), "invalid path component (..x)");
  EXPECT_EQ(path_or_error(TulmPath::page_image_folder, u"", u"ab*", u""), "invalid path component (ab*)");
}

}  // namespace
}  // namespace vx::test
