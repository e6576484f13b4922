#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/config_store_test_fixture.h"

namespace {

std::string utf8(const std::u16string& text) { return vx::utf16_to_utf8(text); }

using ConfigStore = vx::test::ConfigStoreTest;

TEST_P(ConfigStore, KeysOfOneNodeResolveAlike) {
  create_table();
  auto s = store();
  const TIdType id = s->GetParentTreeId(u"/a/b/", true, false);
  ASSERT_FALSE(id.empty()) << utf8(s->Message);
  for (const char16_t* key : {u"a/b", u"/a/b", u"  /a/b \t"})
    EXPECT_EQ(s->GetParentTreeId(key, false, true).str(), id.str()) << utf8(key);
  EXPECT_TRUE(s->GetParentTreeId(u"/", true, false).empty());
  EXPECT_TRUE(s->GetParentTreeId(u"", true, false).empty());

  const TIdType slash = s->GetParentTreeId(u"/a/x%2Fy", true, false);
  EXPECT_EQ(rows("WHERE ID = '" + slash.str() + "'").text(0, "KEYNAME"), u"x/y");
  EXPECT_TRUE(s->GetParentTreeId(u"/a/x%2fy", false, true).empty());

  const TIdType b = s->GetParentTreeId(u"/a//b", true, false);
  const TIdType unnamed = s->GetParentTreeId(u"/a/Unnamed", false, true);
  ASSERT_FALSE(unnamed.empty());
  EXPECT_EQ(rows("WHERE ID = '" + b.str() + "'").text(0, "PARENTID"), unnamed.text());

  const size_t before = rows("").row_count();
  EXPECT_TRUE(s->GetParentTreeId(u"/m/n/o", false, false).empty());
  EXPECT_EQ(rows("").row_count(), before);
}

TEST_P(ConfigStore, CacheAnswersWithinTheLeaseTime) {
  create_table();
  auto s = store();
  const TIdType id = s->GetParentTreeId(u"/p/q/r", true, false);
  const uint64_t queries = s->LevelQueryCount();
  EXPECT_EQ(s->GetParentTreeId(u"/p/q/r", false, false).str(), id.str());
  EXPECT_EQ(s->LevelQueryCount(), queries);  // answered from the cache
  clock_->advance_msecs(s->CacheLeaseTime);
  EXPECT_EQ(s->GetParentTreeId(u"/p/q/r", false, false).str(), id.str());
  EXPECT_GT(s->LevelQueryCount(), queries);  // asked the table again

  std::u16string key;
  const TIdType software = s->GetParentTreeId(u"/velmo/Software", true, false);
  EXPECT_TRUE(s->GetCacheKeyById(software, key));
  EXPECT_EQ(key, u"velmo/Software/");
  EXPECT_EQ(s->GetKeyNameByNodeId(id), u"p/q/r/");  // the cache gives the stored form
  s->InitCache();
  EXPECT_EQ(s->GetKeyNameByNodeId(id), u"/p/q/r");
}

TEST_P(ConfigStore, RemovingAKeyFreesItsSubtreeOnly) {
  create_table();
  auto s = store();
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
  EXPECT_TRUE(plain->SetDatabaseChangeState());  // without v4Init: nothing published
  clock_->advance_msecs(other->CacheCheckTime + 1);
  uint64_t queries = other->LevelQueryCount();
  other->GetParentTreeId(u"/m/x", false, false);
  EXPECT_EQ(other->LevelQueryCount(), queries);  // still cached

  EXPECT_TRUE(system->SetDatabaseChangeState());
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
  EXPECT_FALSE(reader->CheckSpecificDatabaseChangeState(u"DrevaProjectsChangeTicks"));
  clock_->advance_msecs(reader->CacheCheckTime + 1);
  EXPECT_TRUE(reader->CheckSpecificDatabaseChangeState(u"DrevaProjectsChangeTicks"));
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
    s->TrackChanges = true;
    Variant value = s->GetConfigValue(u"/v/w", u"Size", Variant(uint16_t(1000)), true);
    EXPECT_EQ(value, Variant(uint16_t(1000)));
    vx::ResultSet row = rows("WHERE KEYNAME = 'Size'");
    ASSERT_EQ(row.row_count(), 1u);
    EXPECT_EQ(row.text(0, "DATATYPE"), u"WORD");
    if (!v1) {
      EXPECT_FALSE(row.text(0, "CHANGEUSER").empty());
    }
    EXPECT_EQ(s->GetConfigValue(u"/v/w", u"Size", Variant(7), false), Variant(int64_t(1000)));

    const size_t before = rows("").row_count();
    EXPECT_EQ(s->GetConfigValue(u"/none/here", u"X", Variant(u"def"), false), Variant(u"def"));
    EXPECT_EQ(rows("").row_count(), before);
    s->GetParentTreeId(u"/v/w/Child", true, false);
    EXPECT_EQ(s->GetConfigValue(u"/v/w", u"Child", Variant(u"def"), false), Variant(u""));
    // A key without "/" is a node id.
    const TIdType node = s->GetParentTreeId(u"/v/w", false, false);
    EXPECT_EQ(s->GetConfigValue(node.text(), u"Size", Variant(0), false), Variant(int64_t(1000)));
    EXPECT_EQ(s->GetConfigValue(u"w", u"Size", Variant(5), false), Variant(5));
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
    for (const Case& c : cases) {
      ASSERT_TRUE(s->SetConfigValue(u"/w", c.name, c.value)) << utf8(s->Message);
      vx::ResultSet row = rows("WHERE KEYNAME = '" + utf8(c.name) + "'");
      ASSERT_EQ(row.row_count(), 1u);
      EXPECT_EQ(row.text(0, "DATATYPE"), c.type);
      EXPECT_EQ(row.text(0, "KEYVALUE"), c.text);
    }
    if (!v1) {
      const std::u16string first = rows("WHERE KEYNAME = 'Text'").text(0, "CHANGEDATE");
      clock_->advance_msecs(60000);
      EXPECT_TRUE(s->SetConfigValue(u"/w", u"Text", Variant(u"abc")));
      EXPECT_EQ(rows("WHERE KEYNAME = 'Text'").text(0, "CHANGEDATE"), first);  // unchanged: not rewritten
    }
    EXPECT_TRUE(s->SetConfigValue(u"/w", u"Typed", Variant(u"yes"), u"bool"));
    EXPECT_EQ(rows("WHERE KEYNAME = 'Typed'").text(0, "DATATYPE"), u"BOOLEAN");
    const size_t before = rows("").row_count();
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
  const Variant marker = s->GetConfigValue(s->KId_ClassesStatus.text(), u"DatabaseChangeTicks", Variant(0), false);
  EXPECT_EQ(marker, Variant(int64_t(vx::tick_count())));
  EXPECT_EQ(s->GetConfigValue(u"Statuses", u"DatabaseChangeTicks", Variant(-5), false), Variant(-5));
}

VX_INSTANTIATE_DB_ENGINES(ConfigValues);

using ConfigConnection = vx::test::ConfigStoreTest;

TEST_P(ConfigConnection, EveryFifthCheckRebuilds) {
  create_table();
  auto s = store();
  s->Message = u"before";
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(s->CheckADOConnection()) << i;
  EXPECT_EQ(s->Message, u"before");
  EXPECT_TRUE(s->CheckADOConnection());
  EXPECT_EQ(s->Message, std::u16string(u"database connection to ") +
                            (GetParam() == vx::DbEngine::sqlite ? u"SQLite" : u"PostgreSQL") + u" successful restored");
  EXPECT_TRUE(s->IsConnected());
  EXPECT_EQ(s->Message, u"database connection is online");
  EXPECT_TRUE(s->SetConfigValue(u"/after/rebuild", u"V", Variant(1)));
}

TEST_P(ConfigConnection, UnreachableDatabaseStillGivesAnObject) {
  create_table();
  const std::u16string broken = GetParam() == vx::DbEngine::sqlite
                                    ? u"Provider=SQLite;Data Source=/nonexistent/velmo.db"
                                    : u"Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=none;SSL Mode=disable";
  TvxConfigManager s(false, broken, u"vx_configuration");
  EXPECT_EQ(utf8(s.Message).rfind("ado connection exception (", 0), 0u) << utf8(s.Message);
  EXPECT_FALSE(s.IsConnected());
  Variant value = s.GetConfigValue(u"/a", u"b", Variant(u"def"), false);
  EXPECT_TRUE(value.is_empty());
  EXPECT_FALSE(s.Message.empty());
}

TEST_P(ConfigConnection, InvalidTableNameFailsEveryOperation) {
  create_table();
  TvxConfigManager s(false, db().connection_string(), u"vx_configuration; DROP TABLE x");
  EXPECT_EQ(s.Message, u"invalid table name");
  EXPECT_FALSE(s.SetConfigValue(u"/a", u"b", Variant(1)));
  EXPECT_EQ(s.Message, u"invalid table name");
  EXPECT_TRUE(s.GetConfigValue(u"/a", u"b", Variant(1), true).is_empty());
  EXPECT_EQ(rows("").row_count(), 0u);
}

TEST_P(ConfigConnection, DestroyingEndsTheCheckThreadQuickly) {
  create_table();
  auto s = store();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto start = std::chrono::steady_clock::now();
  s.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

VX_INSTANTIATE_DB_ENGINES(ConfigConnection);

}  // namespace
