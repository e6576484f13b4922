/*
 * Exercises the node side of the configuration store: recursive and direct listings, existence
 * tests, deletion by name prefix, property groups and the context help look-up. Each test creates
 * the table, takes a store from the fixture and builds its tree through GetParentTreeId or
 * SetConfigValue before it reads anything back. The names helpers flatten a list into one string,
 * so a single comparison checks content and order together.
 */
#include <gtest/gtest.h>

#include "config/config_store_test_util.h"

namespace {

std::u16string names(const TConfigNodes& nodes) {
  std::u16string out;
  for (const TConfigNode& node : nodes) out += node.Name + u",";
  return out;
}

std::u16string names(const TProperties& list) {
  std::u16string out;
  for (const TProperty& p : list) out += p.Name + u",";
  return out;
}

using ConfigNodes = vx::test::ConfigStoreTest;

TEST_P(ConfigNodes, RecursiveListingsTakeLeavesParentsAndRoots) {
  create_table();
  auto s = store();
  s->GetParentTreeId(u"/r/c1", true, false);
  s->GetParentTreeId(u"/r/c2/d", true, false);
  TConfigNodes list;
  // With all three switches off only d is listed, although c1 has no children either; the second
  // switch adds c1, and the first adds both c1 and c2. Each call replaces what the list held.
  ASSERT_TRUE(s->GetRecursiveChildNodes(u"/r", list, false, false, false));
  EXPECT_EQ(names(list), u"d,");
  ASSERT_TRUE(s->GetRecursiveChildNodes(u"/r", list, false, true, false));
  EXPECT_EQ(names(list), u"c1,d,");
  ASSERT_TRUE(s->GetRecursiveChildNodes(u"/r", list, true, false, false));
  EXPECT_EQ(names(list), u"c1,c2,d,");
  EXPECT_EQ(list[2].Key, u"r/c2/d/");
  EXPECT_EQ(list[2].RelKey, u"c2/d");

  // An encoded slash belongs to the name, so this makes one node below r and not a node a with a
  // child b.
  s->GetParentTreeId(u"/r/a%2Fb", true, false);
  ASSERT_TRUE(s->GetChildNodes(u"/r", list, false));
  EXPECT_EQ(list[0].Name, u"a%2Fb");
  EXPECT_EQ(list[0].Key, u"r/a%2Fb/");

  // Upper-case letters come before lower-case ones here, so B, a, A becomes A, B, a.
  TConfigNodes sorted = {{TIdType(), u"B", u"", u""}, {TIdType(), u"a", u"", u""}, {TIdType(), u"A", u"", u""}};
  TvxConfigManager::SortNodes(sorted);
  EXPECT_EQ(names(sorted), u"A,B,a,");

  // Empty means without values: c2 counts as empty while it has the child d, until the value v is
  // written.
  EXPECT_TRUE(s->IsNodeEmpty(u"/r/c2"));
  EXPECT_TRUE(s->ChildNodesExists(u"/r/c2"));
  EXPECT_FALSE(s->ChildNodesExists(u"/r/c1"));
  s->SetConfigValue(u"/r/c2", u"v", Variant(1));
  EXPECT_FALSE(s->IsNodeEmpty(u"/r/c2"));
}

// Existence tests: the fast one answers from cached descendants, else asks
// the table; missing roots and paths are created by the listings that
// create.
TEST_P(ConfigNodes, ExistenceTestsAndMissingRoots) {
  create_table();
  auto s = store();
  const TIdType r = s->GetParentTreeId(u"/e/r", true, false);
  s->GetParentTreeId(u"/e/r/c", true, false);
  EXPECT_TRUE(s->ChildNodesExistsFast(r));
  s->InitCache();
  EXPECT_TRUE(s->ChildNodesExistsFast(r));
  EXPECT_FALSE(s->ChildNodesExistsFast(s->GetParentTreeId(u"/e/r/c", false, false)));
  EXPECT_FALSE(s->ChildNodesExistsFast(TIdType("  ")));

  // A false answer still creates the missing node, as the next line shows, whereas IsNodeEmpty and
  // this GetChildNodes call leave /e/absent missing.
  EXPECT_FALSE(s->ChildNodesExists(u"/e/new"));
  EXPECT_TRUE(s->NodeExists(u"/e/new", false));
  EXPECT_TRUE(s->IsNodeEmpty(u"/e/absent"));
  TConfigNodes list;
  EXPECT_TRUE(s->GetChildNodes(u"/e/absent", list, false));
  EXPECT_FALSE(s->NodeExists(u"/e/absent", false));
  ASSERT_TRUE(s->GetRecursiveChildNodes(u"/e/root", list, true, true, true));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].Id.empty());
  EXPECT_EQ(list[0].Key, u"e/root/");
  EXPECT_TRUE(s->NodeExists(u"/e/root", false));

  ASSERT_TRUE(s->GetRootNodes(list));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].Key, u"e/");
}

TEST_P(ConfigNodes, DeleteAlikeKeepsNodeRows) {
  create_table();
  auto s = store();
  for (const char16_t* name : {u"Field1", u"Field2", u"FieldName", u"Other"}) s->SetConfigValue(u"/del", name, Variant(1));
  s->GetParentTreeId(u"/del/FieldX/below", true, false);
  // The name is trimmed and taken as a prefix, so Field1, Field2 and FieldName go. The node FieldX
  // matches the prefix as well but must survive.
  ASSERT_TRUE(s->DeleteConfigValue(u"/del", u" Field ", true));
  TProperties left;
  ASSERT_TRUE(s->GetNodeProperties(u"/del", left, true, false, false, u"", "", false, true, false));
  EXPECT_EQ(names(left), u"Other,");
  EXPECT_TRUE(s->NodeExists(u"/del/FieldX/below", false));
}

TEST_P(ConfigNodes, PropertyGroupsAndLookUps) {
  for (bool v1 : {false, true}) {
    SCOPED_TRACE(v1 ? "first generation" : "second generation");
    create_table(v1);
    auto s = store();
    for (const char16_t* name : {u"Field", u"Field1", u"Field 2", u"Field_x", u"FieldX", u"Field10"})
      s->SetConfigValue(u"/grp", name, Variant(u"v"));
    TProperties group;
    ASSERT_TRUE(s->GetNodeSubProperties(u"/grp", group, u"Field", true, true));
    // Field itself and FieldX are not members of the group. Field_x carries no number and sorts as
    // 0; then 1, 2 and 10 follow by number, not by text.
    EXPECT_EQ(names(group), u"Field_x,Field1,Field 2,Field10,");

    for (const char16_t* name : {u"12", u"12a", u"3.0", u"timeout"}) s->SetConfigValue(u"/num", name, Variant(1));
    TProperties list;
    ASSERT_TRUE(s->GetNodeProperties(u"/num", list, true, false, false, u"", "", false, true, false));
    uint32_t sortln[3] = {};
    for (const TProperty& p : list) {
      if (p.Name == u"12") sortln[0] = p.SORTLN;
      if (p.Name == u"12a") sortln[1] = p.SORTLN;
      if (p.Name == u"3.0") sortln[2] = p.SORTLN;
    }
    EXPECT_EQ(sortln[0], 12u);
    EXPECT_EQ(sortln[1], 0u);
    EXPECT_EQ(sortln[2], 3u);
    EXPECT_EQ(s->GetPropertyValueByName(u"TimeOut", Variant(0), list, false), Variant(int64_t(1)));

    std::u16string help;
    // Starts as CH_Customer so that the check below proves the reset to CH_None.
    TContextHelpArea area = CH_Customer;
    EXPECT_FALSE(s->Check4ContextHelp(u"topic", help, area));
    EXPECT_EQ(area, CH_None);
    s->SetConfigValue(u"/velmo/Classes/Help/Context/System", u"topic", Variant(u"system text"));
    s->SetConfigValue(u"/velmo/Classes/Help/Context/Customer", u"topic", Variant(u"customer text"));
    // Both areas hold the topic now, and the system text wins.
    EXPECT_TRUE(s->Check4ContextHelp(u"topic", help, area));
    EXPECT_EQ(help, u"system text");
    EXPECT_EQ(area, CH_System);
    s.reset();
    drop_table();
  }
}

VX_INSTANTIATE_DB_ENGINES(ConfigNodes);

}  // namespace
