/*
 * Covers the property lists of the configuration store: copying a subtree through a list, the
 * options for loading a node, the by-name operations and change dates stored as empty text. Most
 * tests write values through the store, load them into a TProperties list and compare its
 * flattened form, which shows path, name, value and order at once. The by-name test works on lists
 * in memory alone.
 */
#include <gtest/gtest.h>

#include "config/config_store_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using ConfigProperties = vx::test::ConfigStoreTest;

// Writes each entry as path, colon, name, equals sign and value, followed by a comma. An entry of
// the root with a relative path therefore starts with the colon, as in ":a=1,".
std::u16string listing(const TProperties& list) {
  std::u16string out;
  for (const TProperty& p : list) out += p.Path + u":" + p.Name + u"=" + p.Value.to_string() + u",";
  return out;
}

// A subtree read with relative paths and written below another root comes
// back as it was.
TEST_P(ConfigProperties, SubtreeCopiedThroughAPropertyList) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"a", Variant(u"1")));
  ASSERT_TRUE(s->SetConfigValue(u"/src/x", u"b", Variant(int32_t(2))));
  ASSERT_TRUE(s->SetConfigValue(u"/src/x/y", u"c", Variant(true)));
  TProperties list;
  ASSERT_TRUE(s->GetRecursiveNodeProperties(u"/src", list, true, true));
  EXPECT_EQ(u8(listing(list)), ":a=1,/x:b=2,/x/y:c=True,");
  // The type is loaded with the value, which lets the save below pass it on through ForceDataType.
  EXPECT_EQ(list[1].DataType, u"INT");

  std::u16string visited;
  // The key lacks its leading slash and has a trailing one; the visited paths show that it is
  // brought to "/dst" before the relative paths are added. The callback receives the node path
  // with the value's name, in list order.
  ASSERT_TRUE(s->SaveNodeProperties(u"dst/", list, true, true,
                                    [&](const std::u16string& node) { visited += node + u";"; }));
  EXPECT_EQ(u8(visited), "/dst/a;/dst/x/b;/dst/x/y/c;");
  TProperties copy;
  ASSERT_TRUE(s->GetRecursiveNodeProperties(u"/dst", copy, true, true));
  EXPECT_EQ(listing(copy), listing(list));

  // Saving an empty list succeeds and does not create the target node.
  TProperties none;
  EXPECT_TRUE(s->SaveNodeProperties(u"/empty", none, false, false, nullptr));
  EXPECT_FALSE(s->NodeExists(u"/empty", false));
}

TEST_P(ConfigProperties, LoadingOptions) {
  for (bool v1 : {false, true}) {
    SCOPED_TRACE(v1 ? "first generation" : "second generation");
    create_table(v1);
    auto s = store();
    // Set before the first write, so that the rows of the second generation carry a user and a
    // date.
    s->TrackChanges = true;
    s->Username = u"bob";
    ASSERT_TRUE(s->SetConfigValue(u"/p1", u"n", Variant(u"one")));
    ASSERT_TRUE(s->SetConfigValue(u"/p1", u"bin", Variant(u"AAAA"), std::u16string(u"BINARY")));
    ASSERT_TRUE(s->SetConfigValue(u"/p2", u"N", Variant(u"two")));

    TProperties list;
    ASSERT_TRUE(s->GetNodeProperties(u"/p1", list, true, false, false, u"", "", false, false, false));
    EXPECT_EQ(u8(listing(list)), "/p1:n=one,");  // binaries left out
    // The first generation has no columns for user and date, so both stay empty there.
    EXPECT_EQ(list[0].User, v1 ? u"" : u"bob");
    EXPECT_EQ(list[0].Changed != 0, !v1);
    ASSERT_TRUE(s->GetNodeProperties(u"/p1", list, false, false, false, u"", "", false, false, false));
    // Two entries although binaries are switched off: the filter applies only when values are
    // loaded.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].Value.is_null());
    ASSERT_TRUE(s->GetNodeProperties(u"/p1", list, true, true, false, u"", "", false, true, false));
    EXPECT_EQ(u8(listing(list)), "/p1:bin=AAAA,/p1:n=one,");

    // Extending: a name already in the list is replaced (the tables compare
    // names without regard to case, the list with it), unless duplicates
    // are allowed.
    ASSERT_TRUE(s->GetNodeProperties(u"/p1", list, true, false, false, u"n", "", false, true, false));
    // Loads the same row again, which must overwrite the entry and not add a second n.
    ASSERT_TRUE(s->GetNodeProperties(u"/p1", list, true, false, false, u"n", "", true, true, false));
    EXPECT_EQ(u8(listing(list)), "/p1:n=one,");
    ASSERT_TRUE(s->GetNodeProperties(u"/p2", list, true, false, false, u"", "", true, true, true));
    EXPECT_EQ(u8(listing(list)), "/p1:n=one,/p2:N=two,");

    // A missing node: true and nothing without creation, created with it.
    EXPECT_TRUE(s->GetNodeProperties(u"/p3", list, true, false, false, u"", "", false, true, false));
    EXPECT_TRUE(list.empty());
    // The list stays empty in both calls; only the creation switch makes the node appear.
    EXPECT_TRUE(s->GetNodeProperties(u"/p3", list, true, false, true, u"", "", false, true, false));
    EXPECT_TRUE(s->NodeExists(u"/p3", false));
    s.reset();
    drop_table();
  }
}

TEST_P(ConfigProperties, ListOperationsByName) {
  create_table();
  auto s = store();
  s->Username = u"carol";
  TProperties list;
  // The name is missing, so the default comes back and is also added to the list, with a new Id
  // and the user name of the store.
  EXPECT_EQ(s->GetPropertyValueByName(u"Timeout", Variant(30), list, true), Variant(30));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DataType, u"INT");
  EXPECT_EQ(list[0].User, u"carol");
  EXPECT_FALSE(list[0].Id.empty());
  EXPECT_EQ(TvxConfigManager::GetPropertyIdByName(u"TIMEOUT", list), 0);
  // Kept to show that the next call changes value and type in place and leaves the Id alone.
  const TIdType id = list[0].Id;
  EXPECT_TRUE(s->SetPropertyValueByName(u"timeout", Variant(u"60"), list));
  EXPECT_EQ(list[0].Id.str(), id.str());
  EXPECT_EQ(list[0].DataType, u"UCS4STR");
  // False reports that the entry was added. Unlike an entry added by a look-up with Extend, it
  // gets no Id.
  EXPECT_FALSE(s->SetPropertyValueByName(u"Retries", u"2", Variant(3), list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1].Id.empty());
  EXPECT_EQ(list[1].SubName, u"2");

  TProperties defaults;
  s->SetPropertyValueByName(u"Host", Variant(u"localhost"), defaults);
  // The name host is only in the defaults and port is in neither list, so the second look-up falls
  // back to 80. The size check then shows that this form of look-up adds nothing.
  EXPECT_EQ(TvxConfigManager::GetPropertyValueByName(u"host", Variant(), list, defaults), Variant(u"localhost"));
  EXPECT_EQ(TvxConfigManager::GetPropertyValueByName(u"port", Variant(80), list, defaults), Variant(80));
  EXPECT_EQ(list.size(), 2u);

  EXPECT_FALSE(TvxConfigManager::DeletePropertyValueByName(u"absent", list));
  EXPECT_TRUE(TvxConfigManager::DeletePropertyValueByName(u"RETRIES", list));
  EXPECT_EQ(list.size(), 1u);
}

// An empty text where the change date belongs (SQLite keeps what a program
// wrote; a typed column would refuse it) is no date, as NULL is: the node's
// properties are read, with the values of its other rows.
TEST_P(ConfigProperties, EmptyChangeDateTextReadsAsNoDate) {
  if (GetParam() != vx::DbEngine::sqlite) GTEST_SKIP() << "a date column of PostgreSQL holds no text";
  create_table();
  auto s = store();
  s->TrackChanges = true;
  ASSERT_TRUE(s->SetConfigValue(u"/folder", u"Path", Variant(u"/in/*.xml")));
  // Mask sorts before Path, so list[0] is the row that keeps its date and list[1] the one changed
  // below.
  ASSERT_TRUE(s->SetConfigValue(u"/folder", u"Mask", Variant(u"*.xml")));
  // Text made of blanks has to read like empty text.
  for (const char* empty : {"''", "'  '"}) {
    SCOPED_TRACE(empty);
    {
      // The inner block ends the lifetime of this connection before the store reads the rows
      // again.
      vx::Connection connection;
      db().open(connection);
      connection.run_script(std::string("UPDATE vx_configuration SET CHANGEDATE = ") + empty +
                            " WHERE KEYNAME = 'Path'");
    }
    TProperties list;
    ASSERT_TRUE(s->GetNodeProperties(u"/folder", list, true, false, false, u"", "", false, true, false))
        << u8(s->Message);
    EXPECT_EQ(u8(listing(list)), "/folder:Mask=*.xml,/folder:Path=/in/*.xml,");
    ASSERT_EQ(list.size(), 2u);
    // The damaged date of one row must not affect the date of the other.
    EXPECT_NE(list[0].Changed, 0);
    EXPECT_EQ(list[1].Changed, 0);
  }
}

VX_INSTANTIATE_DB_ENGINES(ConfigProperties);

}  // namespace
