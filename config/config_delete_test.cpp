#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_export_test_util.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_types.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::read_file;
using vx::test::u8;
using vx::test::write_file;
using ConfigDelete = vx::test::ConfigExportTest;

void fill(TvxConfigManager& s) {
  ASSERT_TRUE(s.SetConfigValue(u"/a", u"v", Variant(u"1")));
  ASSERT_TRUE(s.SetConfigValue(u"/a/b", u"w", Variant(u"2")));
  ASSERT_TRUE(s.SetConfigValue(u"/a/b/c", u"x", Variant(u"3")));
  ASSERT_TRUE(s.SetConfigValue(u"/a/b/c/d", u"y", Variant(u"4")));
  ASSERT_TRUE(s.SetConfigValue(u"/a/e", u"z", Variant(u"5")));
  ASSERT_TRUE(s.SetConfigValue(u"/keep", u"k", Variant(u"6")));
}

// A trigger that records every row deleted while a row below it still
// exists: the deletion order must never leave such an orphan.
void install_orphan_log(vx::Connection& connection, vx::DbEngine engine) {
  if (engine == vx::DbEngine::sqlite) {
    connection.run_script(
        "CREATE TABLE orphan_log (ID VARCHAR(32));"
        "CREATE TRIGGER orphan_check AFTER DELETE ON vx_configuration "
        "WHEN EXISTS (SELECT 1 FROM vx_configuration WHERE PARENTID = OLD.ID) "
        "BEGIN INSERT INTO orphan_log VALUES (OLD.ID); END;");
  } else {
    connection.run_script(
        "CREATE TABLE orphan_log (ID VARCHAR(32));"
        "CREATE FUNCTION orphan_check() RETURNS trigger AS $$ BEGIN "
        "IF EXISTS (SELECT 1 FROM vx_configuration WHERE PARENTID = OLD.ID) THEN "
        "INSERT INTO orphan_log VALUES (OLD.ID); END IF; RETURN OLD; END $$ LANGUAGE plpgsql;"
        "CREATE TRIGGER orphan_check AFTER DELETE ON vx_configuration "
        "FOR EACH ROW EXECUTE FUNCTION orphan_check();");
  }
}

// The subtree goes, descendants before parents, after a backup that
// imports back to the same tree; siblings stay.
TEST_P(ConfigDelete, TreeGoesAfterItsBackup) {
  create_table();
  auto s = store();
  fill(*s);
  const std::string before = tree(*s, u"/a", false);
  vx::Connection connection;
  db().open(connection);
  install_orphan_log(connection, GetParam());

  ASSERT_TRUE(s->DeleteConfigTree(u"a/"));
  EXPECT_EQ(u8(s->Message), "");
  EXPECT_FALSE(s->NodeExists(u"/a", false));
  EXPECT_EQ(rows("WHERE KEYNAME IN ('a','b','c','d','e','v','w','x','y','z')").row_count(), 0u);
  EXPECT_EQ(vx::Statement(connection, "SELECT * FROM orphan_log").query().row_count(), 0u);
  EXPECT_EQ(tree(*s, u"/keep", false), ":k=6;");

  const std::vector<std::string> backups = files_in(backups_);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0], "v4backup_a." + u8(TvxDateTime::CreateTimeStampStr()) + ".xml");
  const std::string backup = read_file(backups_ + backups[0]);
  EXPECT_NE(backup.find("<v4Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/a\">"),
            std::string::npos)
      << backup;
  std::u16string info;
  ASSERT_TRUE(s->Import(u"", vx::utf8_to_utf16(backups_ + backups[0]), info, nullptr, true, false, false, false, false));
  EXPECT_EQ(tree(*s, u"/a", false), before);

  // No backup without BackupChanges, none for a missing node.
  s->BackupChanges = false;
  ASSERT_TRUE(s->DeleteConfigTree(u"/a/b"));
  EXPECT_EQ(files_in(backups_).size(), 1u);
  s->BackupChanges = true;
  s->Message = u"old";
  EXPECT_FALSE(s->DeleteConfigTree(u"/a/b"));
  EXPECT_EQ(u8(s->Message), "");
  EXPECT_EQ(files_in(backups_).size(), 1u);
}

// A backup that cannot be written keeps the tree; both deletions say so.
TEST_P(ConfigDelete, FailedBackupDeletesNothing) {
  create_table();
  auto s = store();
  fill(*s);
  std::filesystem::create_directories(root_ + "sys");
  write_file(backups_.substr(0, backups_.size() - 1), "a file where the folder belongs");
  const std::string before = tree(*s, u"/a", false);
  EXPECT_FALSE(s->DeleteConfigTree(u"/a"));
  EXPECT_EQ(u8(s->Message).rfind("backup failed (", 0), 0u) << u8(s->Message);
  EXPECT_EQ(u8(s->Message).substr(u8(s->Message).size() - 2), ")!");
  EXPECT_FALSE(s->DeleteNodeProperties(u"/a"));
  EXPECT_EQ(u8(s->Message), "backup failed!");
  s->RaiseExceptions = true;
  EXPECT_THROW(s->DeleteConfigTree(u"/a"), Exception);
  EXPECT_THROW(s->DeleteNodeProperties(u"/a"), Exception);
  EXPECT_EQ(tree(*s, u"/a", false), before);
}

// Another store object on the table answers the deleted path from its
// cache only until its next change-marker check.
TEST_P(ConfigDelete, OtherStoresDropTheirCachedIds) {
  create_table();
  auto writer = store(true);
  auto reader = store(true);
  fill(*writer);
  const TIdType id = reader->GetParentTreeId(u"/a/b/c", false, false);
  ASSERT_FALSE(id.empty());
  clock_->advance_msecs(10);
  ASSERT_TRUE(writer->DeleteConfigTree(u"/a"));
  EXPECT_TRUE(reader->GetParentTreeId(u"/a/b/c", false, false) == id);  // cached, check not due
  clock_->advance_msecs(reader->CacheCheckTime + 1);
  EXPECT_TRUE(reader->GetParentTreeId(u"/a/b/c", false, false).empty());
  EXPECT_TRUE(writer->GetParentTreeId(u"/a/b/c", false, false).empty());
}

// The values of a node go, its child nodes and their values stay; the
// backup holds the node's values only.
TEST_P(ConfigDelete, NodePropertiesGoChildrenStay) {
  create_table();
  auto s = store();
  fill(*s);
  ASSERT_TRUE(s->SetConfigValue(u"/a/b", u"w2", Variant(u"7")));
  ASSERT_TRUE(s->DeleteNodeProperties(u"/a/b"));
  EXPECT_EQ(tree(*s, u"/a", false), ":v=1;/b/c:x=3;/b/c/d:y=4;/e:z=5;");
  const std::vector<std::string> backups = files_in(backups_);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0], "v4backup." + u8(TvxDateTime::CreateTimeStampStr()) + ".xml");
  const std::string backup = read_file(backups_ + backups[0]);
  EXPECT_NE(backup.find("<Content RootNode=\"/a/b\"><Property Name=\"w\" DataType=\"UCS4STR\">2</Property>"
                        "<Property Name=\"w2\" DataType=\"UCS4STR\">7</Property></Content>"),
            std::string::npos)
      << backup;
  ASSERT_TRUE(s->DeleteNodeProperties(u"/new"));  // created, nothing to delete
  EXPECT_TRUE(s->NodeExists(u"/new", false));
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(ConfigDelete);
