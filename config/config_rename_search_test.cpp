/*
 * Checks renaming, searching and the stored format settings of TvxConfigManager against a real
 * configuration table. Each test creates the table, opens one or more stores on it, writes through
 * SetConfigValue and then compares return values, Message, child names or hits. Stores opened in
 * one test share the table, so a second one shows whether a change reached the database and
 * whether a cache still answers with old paths. The steps within a test build on each other's rows
 * and cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store_test_util.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::test::u8;
using ConfigRenameSearch = vx::test::ConfigStoreTest;

// Joins the child names in the order the store returns them, each with a comma behind it, so one
// comparison covers names, number and order.
std::string children(TvxConfigManager& s, const std::u16string& key) {
  TConfigNodes nodes;
  s.GetChildNodes(key, nodes, false);
  std::string out;
  for (const TConfigNode& node : nodes) out += u8(node.Name) + ",";
  return out;
}

// Any row of the same parent blocks the name, the node itself and a value
// included; "%2F" stands for "/".
TEST_P(ConfigRenameSearch, RenameChecksEveryRowOfTheParent) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/r", u"prop", Variant(u"1")));
  ASSERT_TRUE(s->SetConfigValue(u"/r/n1", u"v", Variant(u"2")));
  ASSERT_TRUE(s->SetConfigValue(u"/r/n2", u"v", Variant(u"3")));
  // The id is read once and serves all the renames below, because a rename leaves ID as it is.
  const TIdType id = s->GetParentTreeId(u"/r/n1", false, false);
  // The order of the cases matters. The first n1 is refused because the node itself still bears
  // that name; the last one passes because the case before has renamed the node to x/y.
  struct Case {
    const char16_t* name;
    bool ok;
    const char* message;
  } cases[] = {
      {u"n1", false, "configuration node with name n1 already exists!"},
      {u"N1", false, "configuration node with name N1 already exists!"},
      {u"prop", false, "configuration node with name prop already exists!"},
      {u"n2", false, "configuration node with name n2 already exists!"},
      {u" \t", false, "empty node names not allowed here!"},
      {u"x%2Fy", true, ""},
      {u"n1", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    EXPECT_EQ(s->RenameKeyById(id, c.name), c.ok);
    // A successful rename must also clear the message which the failed case before it left behind.
    EXPECT_EQ(u8(s->Message), c.message);
  }
  s->RaiseExceptions = true;
  // The empty name is thrown inside RenameKeyById and passes through its catch block, so
  // RaiseExceptions lets it out. A taken name returns before any exception arises.
  EXPECT_THROW(s->RenameKeyById(id, u""), Exception);
  EXPECT_FALSE(s->RenameKeyById(id, u"n2"));  // an ordinary false, not raised
  s->RaiseExceptions = false;
  EXPECT_EQ(children(*s, u"/r"), "n1,n2,");

  // The marker text shows that RenameKey gives up on a missing path before RenameKeyById could set
  // or clear Message.
  s->Message = u"kept";
  EXPECT_FALSE(s->RenameKey(u"/r/missing", u"other"));
  EXPECT_EQ(u8(s->Message), "kept");
  ASSERT_TRUE(s->RenameKey(u"/r/n2", u"x%2Fy"));
  // The name is stored with a plain slash but listed in its escaped form, which is also the form a
  // path needs to reach the node.
  EXPECT_EQ(children(*s, u"/r"), "n1,x%2Fy,");
  EXPECT_EQ(u8(s->GetConfigValue(u"/r/x%2Fy", u"v", Variant(u""), false).to_string()), "3");

  // A node stored without parent has no siblings to test against.
  vx::Connection connection;
  db().open(connection);
  vx::Statement(connection,
                "INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                "VALUES ('NULLPARENT', NULL, 'loose', 'TREE', '')")
      .execute();
  // The name r is already in the table, yet it is accepted here: the comparison with a NULL parent
  // matches no row.
  EXPECT_TRUE(s->RenameKeyById(TIdType("NULLPARENT"), u"r"));
}

// The cached paths below a renamed node go with it, in this store and
// (after their change-marker check) in others.
TEST_P(ConfigRenameSearch, RenameDropsCachedPathsBelowTheNode) {
  create_table();
  auto s = store(true);
  auto other = store(true);
  ASSERT_TRUE(s->SetConfigValue(u"/r/old/deep/er", u"v", Variant(u"1")));
  const TIdType deep = s->GetParentTreeId(u"/r/old/deep/er", false, false);
  // This look-up puts the old path into the second store's cache. Without it the last check would
  // pass even if nothing were ever dropped there.
  ASSERT_TRUE(other->GetParentTreeId(u"/r/old/deep/er", false, false) == deep);
  clock_->advance_msecs(10);
  ASSERT_TRUE(s->RenameKey(u"/r/old", u"new"));
  // The renaming store drops its own entries at once, so no waiting time is needed before this
  // check.
  EXPECT_TRUE(s->GetParentTreeId(u"/r/old/deep/er", false, false).empty());
  EXPECT_TRUE(s->GetParentTreeId(u"/r/new/deep/er", false, false) == deep);
  // One millisecond beyond CacheCheckTime makes the other store look at the change marker again on
  // its next access.
  clock_->advance_msecs(other->CacheCheckTime + 1);
  EXPECT_TRUE(other->GetParentTreeId(u"/r/old/deep/er", false, false).empty());
}

// Writes each hit as name@key=value. A node has no name in its hit, so its text begins with the @
// sign.
std::string hits(const TSearchResults& results) {
  std::string out;
  for (const TSearchResult& r : results) out += u8(r.Name) + "@" + u8(r.Key) + "=" + u8(r.Value) + ";";
  return out;
}

// Names and values, "*" as a wildcard, binaries never; excerpts of long
// values; the hit limit.
TEST_P(ConfigRenameSearch, SearchFindsNamesAndValues) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/find/abcnode", u"v", Variant(u"plain")));
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"abname", Variant(u"zzz")));
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"other", Variant(u"has abc inside")));
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"prefix", Variant(u"abstract")));
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"bin", Variant(u"abc"), std::u16string(u"BINARY")));
  // These are 69 + 6 + 45 = 120 characters with the match at index 69. The excerpt begins at 49
  // and so holds 20 x, the word and 24 y, 50 characters in all.
  const std::u16string longer = std::u16string(69, u'x') + u"needle" + std::u16string(45, u'y');
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"long", Variant(longer)));
  // The match at index 9 is near enough to the start, so the first 50 of the 60 characters are
  // shown: 9 x, the word and 38 y.
  const std::u16string early = std::u16string(9, u'x') + u"pin" + std::u16string(48, u'y');
  ASSERT_TRUE(s->SetConfigValue(u"/find", u"early", Variant(early)));
  struct Case {
    const char16_t* query;
    std::string expected;
  } cases[] = {
      {u"abc", "@/find/abcnode=;other@/find=has abc inside;"},
      {u"ABC", "@/find/abcnode=;other@/find=has abc inside;"},
      {u"ab*", "@/find/abcnode=;abname@/find=zzz;prefix@/find=abstract;"},
      {u"needle", "long@/find=..." + std::string(20, 'x') + "needle" + std::string(24, 'y') + "...;"},
      {u"pin", "early@/find=" + std::string(9, 'x') + "pin" + std::string(38, 'y') + "...;"},
      {u"nothing", ""},
  };
  TSearchResults results;
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.query));
    ASSERT_TRUE(s->Search(c.query, 0, results));
    EXPECT_EQ(hits(results), c.expected);
  }
  ASSERT_TRUE(s->Search(u"", 0, results));
  // An empty query turns into a lone wildcard, so the hits must equal the number of rows that are
  // not binary, nodes included.
  EXPECT_EQ(results.size(), rows("WHERE DATATYPE <> 'BINARY'").row_count());
  ASSERT_TRUE(s->Search(u"", 1, results));
  EXPECT_EQ(results.size(), 1u);
  ASSERT_TRUE(s->Search(u"ab*", 2, results));
  EXPECT_EQ(hits(results), "@/find/abcnode=;abname@/find=zzz;");

  // A value's hit names its node without putting that path into the cache
  // for the value's id: later writes to the node still land there.
  auto fresh = store();
  ASSERT_TRUE(fresh->Search(u"plain", 0, results));
  EXPECT_EQ(hits(results), "v@/find/abcnode=plain;");
  // If the path led to the id of the value v, this write would land below that row and the read
  // through the other store would miss it.
  ASSERT_TRUE(fresh->SetConfigValue(u"/find/abcnode", u"w", Variant(u"added")));
  EXPECT_EQ(u8(s->GetConfigValue(u"/find/abcnode", u"w", Variant(u""), false).to_string()), "added");
}

// The format settings start from the process's and keep what the store says.
TEST_P(ConfigRenameSearch, FormatSettingsFromTheLocaleNode) {
  create_table();
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  const TFormatSettings german = TFormatSettings::FromLocaleName(u"de-DE");
  auto s = store();
  const std::u16string node = u"/velmo/Classes/Behaviour/Local";
  EXPECT_TRUE(s->IsNodeEmpty(node));
  // The node is still empty here, so this call both returns the German settings and writes all
  // eight of them into the store.
  TFormatSettings settings = s->GetV4FormatSettings();
  EXPECT_EQ(u8(settings.ShortDateFormat), u8(german.ShortDateFormat));
  EXPECT_EQ(settings.DecimalSeparator, u',');
  TProperties values;
  ASSERT_TRUE(s->GetNodeProperties(node, values, true, false, false, u"", "", false, true, false));
  std::string stored;
  for (const TProperty& p : values) stored += u8(p.Name) + "=" + u8(p.Value.to_string()) + ";";
  EXPECT_EQ(stored, "DateSeparator=.;DecimalSeparator=,;LongDateFormat=" + u8(german.LongDateFormat) +
                        ";LongTimeFormat=" + u8(german.LongTimeFormat) + ";ShortDateFormat=" +
                        u8(german.ShortDateFormat) + ";ShortTimeFormat=" + u8(german.ShortTimeFormat) +
                        ";ThousandSeparator=.;TimeSeparator=:;");

  // With another process default in force, the German values below can only come from the store.
  SetDefaultFormatSettings(TFormatSettings::Invariant());
  ASSERT_TRUE(s->SetConfigValue(node, u"ThousandSeparator", Variant(u"'x")));
  // An empty separator is stored but not used, so the result falls back to the process default,
  // which is now the invariant one.
  ASSERT_TRUE(s->SetConfigValue(node, u"DateSeparator", Variant(u"")));
  settings = s->GetV4FormatSettings();
  EXPECT_EQ(settings.DecimalSeparator, u',');
  EXPECT_EQ(settings.ThousandSeparator, u'\'');
  EXPECT_EQ(settings.DateSeparator, TFormatSettings::Invariant().DateSeparator);
  EXPECT_EQ(u8(settings.ShortDateFormat), u8(german.ShortDateFormat));
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(ConfigRenameSearch);
