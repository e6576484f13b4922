/*
 * Checks the key helpers of TvxConfigManager as plain static calls, then node strings, node lists
 * and backups against a stored table. The second group is parameterized and gets its table, store
 * and clock from the fixture. Small helpers flatten properties, config strings and backup listings
 * into text or name lists, so one comparison covers content and order. The backup test is one long
 * sequence: each step builds on the backups left by the step before, and the clock is moved by
 * hand in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_export_test_util.h"
#include "foundation/vx_types.h"
#include "runtime/config_tools.h"
#include "testing/basic_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::u8;

TEST(ConfigKeySegments, PartsTopNameShortPathAndNameSpaces) {
  TStringList parts;
  // Leading and closing slashes are optional in a key, so both spellings must give the same
  // segments.
  for (const char16_t* key : {u"/velmo/Software/Basics/", u"velmo/Software/Basics"}) {
    EXPECT_TRUE(TvxConfigManager::GetNodeParts(key, parts));
    EXPECT_EQ(vx::test::items(parts), (std::vector<std::u16string>{u"velmo", u"Software", u"Basics"}));
  }
  // An encoded slash belongs to the segment: it neither splits it nor gets decoded.
  EXPECT_TRUE(TvxConfigManager::GetNodeParts(u"/a%2Fb/c", parts));
  EXPECT_EQ(vx::test::items(parts), (std::vector<std::u16string>{u"a%2Fb", u"c"}));

  struct Top {
    const char16_t* key;
    const char* top;
  } tops[] = {{u"/velmo/Scripts/Process", "Process"}, {u"velmo/Scripts/Process/", "Process"}, {u"Process", "Process"},
              {u"", ""}, {u"/", ""}};
  for (const Top& t : tops) EXPECT_EQ(u8(TvxConfigManager::GetTopNodeName(t.key)), t.top) << u8(t.key);

  // The path has 34 units, so the limit 34 is the exact edge at which it comes back whole. Limit 5
  // shows the floor: ".../Deep" is returned although it has 8 units.
  const std::u16string path = u"/velmo/Software/Basics/Common/Deep";
  struct Short {
    int32_t max;
    const char* result;
  } shorts[] = {{34, "/velmo/Software/Basics/Common/Deep"}, {100, "/velmo/Software/Basics/Common/Deep"},
                {20, "/velmo/.../Deep"}, {30, "/velmo/Software/.../Deep"}, {5, ".../Deep"}};
  for (const Short& s : shorts) EXPECT_EQ(u8(TvxConfigManager::GetShortPath(path, s.max)), s.result) << s.max;

  // The edge cases are velmo/Scripts/Dreva, a root itself given without its closing slash,
  // ResourcesX, which only begins like a root, and a root found further inside a key, which does
  // not count.
  struct NameSpace {
    const char16_t* key;
    bool inside;
  } spaces[] = {{u"/velmo/Resources/x", true},          {u"VELMO/RESOURCES/", true},
                {u"/Velmo/resources/images/a", true},   {u"/velmo/Scripts", false},
                {u"/velmo/Scripts/Process/Job", true},  {u"/velmo/Scripts/Dreva", true},
                {u"/velmo/Scripts/Other/Job", false},   {u"/velmo/ResourcesX", false},
                {u"/other/velmo/Resources/x", false}};
  for (const NameSpace& n : spaces) EXPECT_EQ(TvxConfigManager::IsNameSpaceNode(n.key), n.inside) << u8(n.key);
}

using ConfigNodeXml = vx::test::ConfigExportTest;

// Reads with the same arguments as GetNodeXML, so it lists the values that travel. Names, order
// and text are compared, not the variant types.
std::string values_of(TvxConfigManager& s, const std::u16string& key) {
  TProperties list;
  s.GetNodeProperties(key, list, true, false, false, u"", "", false, true, false);
  std::string out;
  for (const TProperty& p : list) out += u8(p.Name) + "=" + u8(TvxTypes::VarToStr(p.Value)) + ";";
  return out;
}

// Taken by value, so a returned string can be passed straight in and parsed as a local copy. The
// marker text keeps an unreadable string apart from a readable one without parameters, which gives
// "".
std::string params_of(std::string xml) {
  TvxConfigTools tools;
  if (!tools.ParseConfigString(xml)) return "not a config string";
  std::string out;
  for (const TvxConfigPart& part : tools.ConfigList)
    if (part.Active) out += u8(part.Param) + "=" + u8(part.Value.to_string()) + ";";
  return out;
}

// A node's values travel as a config string into another node; node lists
// come in the three name forms.
TEST_P(ConfigNodeXml, NodeValuesAndListsAsConfigStrings) {
  create_table();
  auto s = store();
  // Line break, ampersand and angle brackets must survive the way through the markup and back.
  ASSERT_TRUE(s->SetConfigValue(u"/n", u"text", Variant(u"two\r\nlines & <tags>")));
  ASSERT_TRUE(s->SetConfigValue(u"/n", u"count", Variant(int32_t(12))));
  ASSERT_TRUE(s->SetConfigValue(u"/n", u"on", Variant(true)));
  ASSERT_TRUE(s->SetConfigValue(u"/n/c1", u"v", Variant(u"1")));
  // Only d gets a value; c2 comes into being as its parent and must still show up in the lists.
  ASSERT_TRUE(s->SetConfigValue(u"/n/c2/d", u"v", Variant(u"2")));
  std::string xml = s->GetNodeXML(u"/n");
  EXPECT_NE(xml.find("<vxConfig"), std::string::npos) << xml;
  ASSERT_TRUE(s->SaveNodeXML(u"/copy", xml));
  EXPECT_EQ(values_of(*s, u"/copy"), values_of(*s, u"/n"));
  // SaveNodeXML takes a non-const reference, so a literal cannot be passed.
  std::string junk = "no xml";
  EXPECT_FALSE(s->SaveNodeXML(u"/junk", junk));
  // Asked without creation, or the check itself could make the node it expects to be absent.
  EXPECT_FALSE(s->NodeExists(u"/junk", false));

  // Full keys come in stored form, without a leading but with a closing slash, and the plain
  // listing stops at the direct children.
  EXPECT_EQ(params_of(s->GetNodesXML(u"/n", false, false, false)), "Node=n/c1/;Node=n/c2/;");
  // A parent stands before its children, hence c2 before c2/d.
  EXPECT_EQ(params_of(s->GetNodesXML(u"/n", true, true, false)), "Node=c1;Node=c2;Node=c2/d;");
  EXPECT_EQ(params_of(s->GetNodesXML(u"/n", true, true, true)), "Node=c1;Node=c2;Node=d;");
  EXPECT_EQ(params_of(s->GetNodesXML(u"/none", false, false, false)), "");
}

// The names come in KEYNAME order, oldest backup first; the index checks below depend on that.
std::vector<std::string> backups_of(TvxConfigManager& s, const std::u16string& key) {
  TConfigNodes nodes;
  s.GetChildNodes(u"/velmo/Classes/Backups" + key, nodes, false);
  std::vector<std::string> names;
  for (const TConfigNode& node : nodes) names.push_back(u8(node.Name));
  return names;
}

// What a backup holds, and which older backups the retention removes.
TEST_P(ConfigNodeXml, BackupsAndTheirRetention) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/node", u"a", Variant(u"one")));
  ASSERT_TRUE(s->SetConfigValue(u"/node", u"ChangeDate", Variant(u"2020-01-02 03:04:05")));
  // The key has no leading slash on purpose, and the property "missing" must leave no trace in the
  // backup.
  ASSERT_TRUE(s->CreateBackup(u"node", {u"a", u"missing"}, u"before the change", -1, false));
  std::vector<std::string> names = backups_of(*s, u"/node");
  ASSERT_EQ(names.size(), 1u);
  const std::u16string first = u"/velmo/Classes/Backups/node/" + vx::utf8_to_utf16(names[0]);
  TProperties values;
  ASSERT_TRUE(s->GetNodeProperties(first, values, true, false, false, u"", "", false, true, false));
  std::string listed;
  for (const TProperty& p : values) listed += u8(p.Name) + ",";
  // Neither "missing" nor Persistent is listed: the flag is stored only for persistent backups.
  EXPECT_EQ(listed, "a,Comment,CreationDate,Date,User,");
  EXPECT_EQ(u8(s->GetConfigValue(first, u"Date", Variant(u""), false).to_string()), "2020-01-02 03:04:05");
  EXPECT_EQ(u8(s->GetConfigValue(first, u"a", Variant(u""), false).to_string()), "one");

  const auto make = [&](bool persistent) {
    // Backup names carry the time, so without a step of the clock two backups could get the same
    // name.
    clock_->advance_msecs(1000);
    ASSERT_TRUE(s->CreateBackup(u"/node", {u"a"}, u"", -1, persistent));
  };
  make(true);
  make(false);
  names = backups_of(*s, u"/node");
  ASSERT_EQ(names.size(), 3u);  // plain, persistent, plain
  clock_->advance_msecs(1000);
  // Limit 0 with three backups makes a surplus of 3. The first and third go, the persistent one is
  // passed over, and the new one makes two.
  ASSERT_TRUE(s->CreateBackup(u"/node", {u"a"}, u"", 0, false));
  std::vector<std::string> now = backups_of(*s, u"/node");
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], names[1]);  // the persistent one stays beside the new one

  // Two persistent oldest, MaxBackups 1: the third goes, the walk ends.
  clock_->advance_msecs(1000);
  ASSERT_TRUE(s->CreateBackup(u"/node", {u"a"}, u"", -1, true));
  names = backups_of(*s, u"/node");
  ASSERT_EQ(names.size(), 3u);  // persistent, plain, persistent: the two oldest made persistent
  // Swaps the flags of the last two, so the order becomes persistent, persistent, plain.
  ASSERT_TRUE(s->SetConfigValue(u"/velmo/Classes/Backups/node/" + vx::utf8_to_utf16(names[1]), u"Persistent",
                                Variant(true)));
  ASSERT_TRUE(s->SetConfigValue(u"/velmo/Classes/Backups/node/" + vx::utf8_to_utf16(names[2]), u"Persistent",
                                Variant(false)));
  clock_->advance_msecs(1000);
  // Surplus is 3 - 1 = 2, but only the plain third can go. The new backup then takes its place.
  ASSERT_TRUE(s->CreateBackup(u"/node", {u"a"}, u"", 1, false));
  now = backups_of(*s, u"/node");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0], names[0]);
  EXPECT_EQ(now[1], names[1]);
  EXPECT_NE(now[2], names[2]);

  // A negative MaxBackups deletes nothing.
  clock_->advance_msecs(1000);
  // An empty property list still makes a backup, holding just the user and the dates.
  ASSERT_TRUE(s->CreateBackup(u"/node", {}, u"", -5, false));
  EXPECT_EQ(backups_of(*s, u"/node").size(), 4u);
}

}  // namespace

// The TEST_P cases run only through this instantiation; the TEST at the top does not need it.
VX_INSTANTIATE_DB_ENGINES(ConfigNodeXml);
