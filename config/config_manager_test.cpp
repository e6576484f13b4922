/*
 * Exercises the configuration store against real tables on the database engines that the fixture
 * is instantiated for. The first group covers keys, node ids and the cache, the second typed
 * values on both table generations. Tests create a table and one or more stores on it, then
 * compare the store's answers with rows read directly, its count of level queries or its message.
 * Time-dependent behaviour is driven by advancing a clock instead of waiting.
 */
#include <gtest/gtest.h>

#include "config/config_store_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using ConfigStore = vx::test::ConfigStoreTest;

TEST_P(ConfigStore, KeysOfOneNodeResolveAlike) {
  create_table();
  auto s = store();
  const TIdType id = s->GetParentTreeId(u"/a/b/", true, false);
  ASSERT_FALSE(id.empty()) << u8(s->Message);
  // The last argument forces loading, and with Create off an unmatched spelling would give an
  // empty id instead of a new node.
  for (const char16_t* key : {u"a/b", u"/a/b", u"  /a/b \t"})
    EXPECT_EQ(s->GetParentTreeId(key, false, true).str(), id.str()) << u8(key);
  // A key without levels is no error: it gives an empty id even with Create set.
  EXPECT_TRUE(s->GetParentTreeId(u"/", true, false).empty());
  EXPECT_TRUE(s->GetParentTreeId(u"", true, false).empty());

  const TIdType slash = s->GetParentTreeId(u"/a/x%2Fy", true, false);
  EXPECT_EQ(rows("WHERE ID = '" + slash.str() + "'").text(0, "KEYNAME"), u"x/y");
  // Only "%2F" stands for a slash, so this looks for a node literally named "x%2fy" and finds
  // none.
  EXPECT_TRUE(s->GetParentTreeId(u"/a/x%2fy", false, true).empty());

  // The empty level between the slashes is stored as a node named "Unnamed", which must be the
  // parent of b.
  const TIdType b = s->GetParentTreeId(u"/a//b", true, false);
  const TIdType unnamed = s->GetParentTreeId(u"/a/Unnamed", false, true);
  ASSERT_FALSE(unnamed.empty());
  EXPECT_EQ(rows("WHERE ID = '" + b.str() + "'").text(0, "PARENTID"), unnamed.text());

  // Looking up a path without Create must leave the table as it was, including its upper levels.
  const size_t before = rows("").row_count();
  EXPECT_TRUE(s->GetParentTreeId(u"/m/n/o", false, false).empty());
  EXPECT_EQ(rows("").row_count(), before);
}

TEST_P(ConfigStore, CacheAnswersWithinTheLeaseTime) {
  create_table();
  auto s = store();
  const TIdType id = s->GetParentTreeId(u"/p/q/r", true, false);
  const uint64_t queries = s->LevelQueryCount();
  // Creating the node has already cached its full key, so this lookup needs no level query.
  EXPECT_EQ(s->GetParentTreeId(u"/p/q/r", false, false).str(), id.str());
  EXPECT_EQ(s->LevelQueryCount(), queries);  // answered from the cache
  // Advancing by exactly the lease time is enough for the entry to expire.
  clock_->advance_msecs(s->CacheLeaseTime);
  EXPECT_EQ(s->GetParentTreeId(u"/p/q/r", false, false).str(), id.str());
  EXPECT_GT(s->LevelQueryCount(), queries);  // asked the table again

  std::u16string key;
  const TIdType software = s->GetParentTreeId(u"/velmo/Software", true, false);
  EXPECT_TRUE(s->GetCacheKeyById(software, key));
  EXPECT_EQ(key, u"velmo/Software/");
  EXPECT_EQ(s->GetKeyNameByNodeId(id), u"p/q/r/");  // the cache gives the stored form
  // With the cache emptied, the path comes from the parent rows and so has the display form,
  // unlike the stored form just above.
  s->InitCache();
  EXPECT_EQ(s->GetKeyNameByNodeId(id), u"/p/q/r");
}

TEST_P(ConfigStore, RemovingAKeyFreesItsSubtreeOnly) {
  create_table();
  auto s = store();
  // The entries are put straight into the cache, and no rows exist for them. "a/bc/" shares its
  // first letters with the removed key but is a different node, so it must survive.
  for (const char16_t* key : {u"a/b/", u"a/b/c/", u"a/bc/"}) s->SetCacheKeyId(key, TIdType(u"ID"));
  s->RemoveKeyFromCache(u"/a/b");
  TIdType id;
  EXPECT_FALSE(s->GetCacheKeyId(u"a/b/", id, false));
  EXPECT_FALSE(s->GetCacheKeyId(u"a/b/c/", id, false));
  EXPECT_TRUE(s->GetCacheKeyId(u"a/bc/", id, false));
  // A node cached under two keys: every active entry of its id goes.
  s->SetCacheKeyId(u"x/", TIdType(u"N1"));
  s->SetCacheKeyId(u"X/", TIdType(u"N1"));
  s->RemoveKeyIdFromCache(TIdType(u"N1"));
  EXPECT_FALSE(s->GetCacheKeyId(u"x/", id, false));
  EXPECT_FALSE(s->GetCacheKeyId(u"X/", id, false));
}

TEST_P(ConfigStore, AFullCacheStillResolves) {
  create_table();
  auto s = store();
  // Offers as many distinct keys as the cache has room for, so that the node resolved next finds
  // no free entry.
  for (int i = 0; i < s->CacheSize; ++i) s->SetCacheKeyId(u"k" + vx::utf8_to_utf16(std::to_string(i)) + u"/", TIdType(u"X"));
  const TIdType id = s->GetParentTreeId(u"/full/one", true, false);
  EXPECT_FALSE(id.empty());
  const uint64_t queries = s->LevelQueryCount();
  EXPECT_EQ(s->GetParentTreeId(u"/full/one", false, false).str(), id.str());
  EXPECT_GT(s->LevelQueryCount(), queries);  // nothing new was cached
}

TEST_P(ConfigStore, ChangeMarkerEmptiesAnotherStoresCache) {
  create_table();
  auto system = store(true);
  auto plain = store(false);
  auto other = store(false);
  const TIdType id = other->GetParentTreeId(u"/m/x", true, false);
  other->GetParentTreeId(u"/m/x", false, false);
  ASSERT_FALSE(id.empty());
  clock_->advance_msecs(10);
  // The call reports success although this store publishes nothing; the unchanged query count
  // below proves that.
  EXPECT_TRUE(plain->SetDatabaseChangeState());  // without v4Init: nothing published
  // The other store looks at the change marker again only after its check time has passed, hence
  // one millisecond more.
  clock_->advance_msecs(other->CacheCheckTime + 1);
  uint64_t queries = other->LevelQueryCount();
  other->GetParentTreeId(u"/m/x", false, false);
  EXPECT_EQ(other->LevelQueryCount(), queries);  // still cached

  EXPECT_TRUE(system->SetDatabaseChangeState());
  // The same wait as before, so the marker written by the v4Init store is the one difference
  // between the two halves of the test.
  clock_->advance_msecs(other->CacheCheckTime + 1);
  queries = other->LevelQueryCount();
  other->GetParentTreeId(u"/m/x", false, false);
  EXPECT_GT(other->LevelQueryCount(), queries);  // the cache was dropped
}

TEST_P(ConfigStore, NamedFlagReportsOneChangePerForeignWrite) {
  create_table();
  auto writer = store();
  auto reader = store();
  ASSERT_TRUE(writer->SetConfigValue(u"/velmo/Classes/Statuses", u"DrevaProjectsChangeTicks", Variant(uint32_t(77))));
  clock_->advance_msecs(reader->CacheCheckTime + 1);
  // The first check after the foreign write still answers false; the change is reported by the
  // next one, a further check interval later.
  EXPECT_FALSE(reader->CheckSpecificDatabaseChangeState(u"DrevaProjectsChangeTicks"));
  clock_->advance_msecs(reader->CacheCheckTime + 1);
  EXPECT_TRUE(reader->CheckSpecificDatabaseChangeState(u"DrevaProjectsChangeTicks"));
}


// Parent ids that form a cycle end the walk after 256 levels.
TEST_P(ConfigStore, PathOfANodeIdStopsOnACycle) {
  create_table();
  {
    // The two rows name each other as parent and are inserted directly, since resolving paths
    // would not produce such a loop.
    vx::Connection c;
    db().open(c);
    c.run_script(
        "INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES "
        "('CYC1', 'CYC2', 'one', 'TREE', ''), ('CYC2', 'CYC1', 'two', 'TREE', '')");
  }
  auto s = store();
  EXPECT_EQ(s->GetKeyNameByNodeId(TIdType("CYC1")), u"");
  EXPECT_EQ(s->Message, u"node path too deep or cyclic");
  // A value row gives the path of its node.
  ASSERT_TRUE(s->SetConfigValue(u"/p/a%2Fb", u"v", Variant(1)));
  const std::u16string value_id = rows("WHERE KEYNAME = 'v'").text(0, "ID");
  // Emptying the cache makes the next call climb from the value row itself. That row adds no name,
  // and the "/" in its node's name comes back as "%2F".
  s->InitCache();
  EXPECT_EQ(s->GetKeyNameByNodeId(TIdType(value_id)), u"/p/a%2Fb");
}

// The form with a requested id gives the last level that id, created or
// renamed; it bypasses the cache.
TEST_P(ConfigStore, ResolvingWithARequestedId) {
  create_table();
  auto s = store();
  // Both levels are new here, but only "e" receives the requested id; "d" gets a created one.
  EXPECT_EQ(s->GetParentTreeId(u"/d/e", TIdType("WANTED1"), true).str(), "WANTED1");
  EXPECT_EQ(rows("WHERE ID = 'WANTED1'").text(0, "KEYNAME"), u"e");
  const TIdType old = s->GetParentTreeId(u"/d/f", true, false);
  EXPECT_EQ(s->GetParentTreeId(u"/d/f", TIdType("WANTED2"), true).str(), "WANTED2");
  // The existing row was given the new id in place, so nothing is left under the old one.
  EXPECT_EQ(rows("WHERE ID = '" + old.str() + "'").row_count(), 0u);
  // Without Create the requested id is neither inserted nor given to another node.
  EXPECT_TRUE(s->GetParentTreeId(u"/d/g", TIdType("WANTED3"), false).empty());
  EXPECT_EQ(rows("WHERE ID = 'WANTED3'").row_count(), 0u);
}

VX_INSTANTIATE_DB_ENGINES(ConfigStore);

// Values on both table generations.
using ConfigValues = vx::test::ConfigStoreTest;

TEST_P(ConfigValues, ReadWithCreateStoresTheDefaultsType) {
  for (bool v1 : {false, true}) {
    SCOPED_TRACE(v1 ? "first generation" : "second generation");
    create_table(v1);
    auto s = store();
    EXPECT_EQ(s->TableStructureType, v1 ? TST_V1 : TST_V2);
    // Needed for the CHANGEUSER check below, because without tracking the column is left out of
    // the insert.
    s->TrackChanges = true;
    Variant value = s->GetConfigValue(u"/v/w", u"Size", Variant(uint16_t(1000)), true);
    EXPECT_EQ(value, Variant(uint16_t(1000)));
    vx::ResultSet row = rows("WHERE KEYNAME = 'Size'");
    ASSERT_EQ(row.row_count(), 1u);
    EXPECT_EQ(row.text(0, "DATATYPE"), u"WORD");
    if (!v1) {
      EXPECT_FALSE(row.text(0, "CHANGEUSER").empty());
    }
    // The stored 1000 wins over the default 7, and it comes back as a 64-bit integer whatever
    // integer type was written.
    EXPECT_EQ(s->GetConfigValue(u"/v/w", u"Size", Variant(7), false), Variant(int64_t(1000)));

    const size_t before = rows("").row_count();
    EXPECT_EQ(s->GetConfigValue(u"/none/here", u"X", Variant(u"def"), false), Variant(u"def"));
    EXPECT_EQ(rows("").row_count(), before);
    s->GetParentTreeId(u"/v/w/Child", true, false);
    // "Child" is a tree node, not a value. Its row exists with the empty text that insert_node()
    // writes, so that text is returned and not the default.
    EXPECT_EQ(s->GetConfigValue(u"/v/w", u"Child", Variant(u"def"), false), Variant(u""));
    // A key without "/" is a node id.
    const TIdType node = s->GetParentTreeId(u"/v/w", false, false);
    EXPECT_EQ(s->GetConfigValue(node.text(), u"Size", Variant(0), false), Variant(int64_t(1000)));
    // "w" is the name of a node, but without a "/" it is taken as an id. No row has that id, so
    // the default comes back.
    EXPECT_EQ(s->GetConfigValue(u"w", u"Size", Variant(5), false), Variant(5));
    // The store is destroyed before its table is dropped, and the next round starts with a table
    // of the other generation.
    s.reset();
    drop_table();
  }
}

TEST_P(ConfigValues, WritesStoreTypeAndText) {
  for (bool v1 : {false, true}) {
    SCOPED_TRACE(v1 ? "first generation" : "second generation");
    create_table(v1);
    auto s = store();
    s->TrackChanges = true;
    struct Case {
      const char16_t* name;
      Variant value;
      const char16_t* type;
      const char16_t* text;
    } cases[] = {
        {u"Text", Variant(u"abc"), u"UCS4STR", u"abc"},
        {u"Flag", Variant(true), u"BOOLEAN", u"True"},
        {u"Real", Variant(1.5), u"DOUBLE", u"1.50"},
    };
    // Each value is checked in the row itself: the type name follows from the Variant, and the
    // text has a fixed form, such as "True" for true and "1.50" for 1.5.
    for (const Case& c : cases) {
      ASSERT_TRUE(s->SetConfigValue(u"/w", c.name, c.value)) << u8(s->Message);
      vx::ResultSet row = rows("WHERE KEYNAME = '" + u8(c.name) + "'");
      ASSERT_EQ(row.row_count(), 1u);
      EXPECT_EQ(row.text(0, "DATATYPE"), c.type);
      EXPECT_EQ(row.text(0, "KEYVALUE"), c.text);
    }
    if (!v1) {
      const std::u16string first = rows("WHERE KEYNAME = 'Text'").text(0, "CHANGEDATE");
      // A minute passes so that a second write would show up as a different CHANGEDATE.
      clock_->advance_msecs(60000);
      EXPECT_TRUE(s->SetConfigValue(u"/w", u"Text", Variant(u"abc")));
      EXPECT_EQ(rows("WHERE KEYNAME = 'Text'").text(0, "CHANGEDATE"), first);  // unchanged: not rewritten
    }
    // A type given by name overrides the one of the value, and "bool" is stored under its full
    // name even though the value is text.
    EXPECT_TRUE(s->SetConfigValue(u"/w", u"Typed", Variant(u"yes"), std::u16string(u"bool")));
    EXPECT_EQ(rows("WHERE KEYNAME = 'Typed'").text(0, "DATATYPE"), u"BOOLEAN");
    const size_t before = rows("").row_count();
    // A blank value name or an empty key is accepted with true but writes no row.
    EXPECT_TRUE(s->SetConfigValue(u"/w", u"  ", Variant(1)));
    EXPECT_TRUE(s->SetConfigValue(u"", u"Name", Variant(1)));
    EXPECT_EQ(rows("").row_count(), before);
    s.reset();
    drop_table();
  }
}

TEST_P(ConfigValues, ChangeMarkerReadsByTheStatusNodesId) {
  create_table();
  auto s = store(true);
  ASSERT_TRUE(s->SetDatabaseChangeState());
  // The id was loaded when the store was constructed with v4Init. The marker equals the current
  // tick count because the clock is not advanced between write and comparison.
  const Variant marker = s->GetConfigValue(s->KId_ClassesStatus.text(), u"DatabaseChangeTicks", Variant(0), false);
  EXPECT_EQ(marker, Variant(int64_t(vx::tick_count())));
  // A bare "Statuses" is read as a node id and not as a name, so the default is returned.
  EXPECT_EQ(s->GetConfigValue(u"Statuses", u"DatabaseChangeTicks", Variant(-5), false), Variant(-5));
}


// A value whose row names a changing user is kept by the writes that keep
// user content; on a first-generation table nothing names a user.
TEST_P(ConfigValues, KeepUserContentKeepsWhatAUserChanged) {
  for (bool v1 : {false, true}) {
    SCOPED_TRACE(v1 ? "first generation" : "second generation");
    create_table(v1);
    auto s = store();
    s->TrackChanges = true;
    // Set by hand so that the row written next carries a known user on the second generation.
    s->Username = u"alice";
    ASSERT_TRUE(s->SetConfigValue(u"/k", u"v", Variant(u"user's")));
    EXPECT_EQ(s->ConfigValueChangedByUser(u"/k", u"v"), !v1);
    // The write returns true in both cases, even when the user's value is kept. Only the read
    // below tells whether the text was replaced.
    EXPECT_TRUE(s->SetConfigValue(u"/k", u"v", Variant(u"default"), true));
    EXPECT_EQ(s->GetConfigValue(u"/k", u"v", Variant(), false), Variant(v1 ? u"default" : u"user's"));
    // Blanks around a value name are ignored.
    EXPECT_TRUE(s->ConfigValueExists(u"/k", u" v "));
    EXPECT_FALSE(s->ConfigValueExists(u"/k", u"w"));
    EXPECT_FALSE(s->ConfigValueExists(u"/missing", u"v"));
    const std::u16string id = rows("WHERE KEYNAME = 'v'").text(0, "ID");
    EXPECT_EQ(s->GetConfigValueById(TIdType(id), Variant(0), true), Variant(v1 ? u"default" : u"user's"));
    EXPECT_EQ(s->GetConfigValueById(TIdType("NOSUCHID"), Variant(7), false), Variant(7));
    s.reset();
    drop_table();
  }
}

// A column added to the table while the store keeps its statements: the
// first read after it gives the value, and so does every other read (on
// PostgreSQL the kept "SELECT *" is refused by the server and prepared
// again).
TEST_P(ConfigValues, FirstReadAfterAColumnWasAddedGivesTheValue) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/k", u"v", Variant(u"before")));
  const std::u16string id = rows("WHERE KEYNAME = 'v'").text(0, "ID");
  // Each kind of read runs once before the column is added, so that its statement has already been
  // used when the table changes.
  ASSERT_EQ(s->GetConfigValue(u"/k", u"v", Variant(), false), Variant(u"before"));
  ASSERT_EQ(s->GetConfigValueById(TIdType(id), Variant(), false), Variant(u"before"));
  ASSERT_TRUE(s->ConfigValueExists(u"/k", u"v"));
  {
    // The column is added over a separate connection, so the store gets no notice of it.
    vx::Connection other;
    db().open(other);
    other.run_script("ALTER TABLE vx_configuration ADD COLUMN EXTRA VARCHAR(10)");
  }
  EXPECT_EQ(s->GetConfigValue(u"/k", u"v", Variant(), false), Variant(u"before")) << u8(s->Message);
  EXPECT_EQ(s->GetConfigValueById(TIdType(id), Variant(), false), Variant(u"before")) << u8(s->Message);
  EXPECT_TRUE(s->ConfigValueExists(u"/k", u"v")) << u8(s->Message);
  EXPECT_TRUE(s->SetConfigValue(u"/k", u"v", Variant(u"after"))) << u8(s->Message);
  EXPECT_EQ(s->GetConfigValue(u"/k", u"v", Variant(), false), Variant(u"after")) << u8(s->Message);
}

VX_INSTANTIATE_DB_ENGINES(ConfigValues);


}  // namespace
