/*
 * Exercises TvxScriptManager against a real store: a test writes script, resource and scheme nodes
 * through the fixture's writer, then loads them through a manager of its own. Checks cover the
 * returned flags, the names rewritten by LoadScript, the message texts and the entries left in
 * Scripts and Schemes. Entries stay in the manager between loads, so the order of steps inside a
 * test matters: indexes follow the order of first loading, and a changed node shows up only after
 * a forced or marked reload.
 */
#include "scripting/vx_script_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/vx_md5.h"
#include "runtime/key_ring.h"
#include "runtime/script_tools.h"
#include "scripting/script_store_test_util.h"

namespace {

using vx::test::u8;

class ScriptManagerTest : public ScriptStoreTest {
 protected:
  // Finds an entry by name. An unknown name is recorded as a failure, and index 0 then stands in
  // so that -1 is not cast to a huge size_t.
  const TvxScript& entry(TvxScriptManager& m, const std::u16string& name) {
    const int32_t id = m.GetScriptIntId(name);
    EXPECT_GE(id, 0) << u8(name);
    return m.Scripts[static_cast<size_t>(id < 0 ? 0 : id)];
  }
  // Keeps the order of the includes, because the tests compare dependency order and not just
  // membership.
  std::vector<std::u16string> names_of(const TvxIncludes& includes) {
    std::vector<std::u16string> out;
    for (const TvxInclude& i : includes) out.push_back(i.Name);
    return out;
  }
};

TEST_F(ScriptManagerTest, RedirectChainsNamesAndReloads) {
  // R1 points to R2 and so on up to R11, which points to R12. R12 gets no node, so following that
  // last redirect must fail.
  for (int i = 1; i <= 11; ++i) {
    const std::u16string name = u"R" + vx::utf8_to_utf16(std::to_string(i));
    script(name, "// text of R" + std::to_string(i));
    set(u"/velmo/Scripts/" + name, u"Redirect", Variant(u"R" + vx::utf8_to_utf16(std::to_string(i + 1))));
  }
  TvxScriptManager m;

  // Ten redirections are followed; R11's own "Redirect" is ignored.
  std::u16string name = u"R1";
  // The name is passed by reference and comes back as the script really loaded. R1 to R2 is the
  // first hop and R10 to R11 the tenth, which uses up the limit.
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  EXPECT_EQ(u8(name), "R11");
  EXPECT_EQ(entry(m, u"r11").Script, "// text of R11");
  // Names passed on the way get no entry of their own; only the end of the chain is stored.
  EXPECT_EQ(m.GetScriptIntId(u"R1"), -1);
  EXPECT_EQ(m.Scripts.size(), 1u);

  // "/R11" is its own lookup key: read at depth 0, it follows R11's redirect.
  name = u"/R11";
  EXPECT_FALSE(m.LoadScript(name, false, u"", 0));
  // The name is rewritten even though the load fails, and the failed target leaves no entry
  // behind.
  EXPECT_EQ(u8(name), "R12");
  EXPECT_EQ(u8(m.Message()), "error loading script R12 (script /velmo/Scripts/R12/ not found!)");
  EXPECT_EQ(m.Scripts.size(), 1u);

  // The lookup key is the name as requested.
  script(u"X", "// X");
  name = u"X";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0));
  name = u"/X";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0));
  // R11 holds index 0, "X" index 1 and "/X" index 2, although the last two read the same node.
  EXPECT_EQ(m.Scripts.size(), 3u);
  EXPECT_EQ(m.GetScriptIntId(u"x"), 1);
  EXPECT_EQ(m.GetScriptIntId(u"/x"), 2);

  // A loaded script is served without store access until a forced update.
  m.ConfigManager->BackupChanges = false;
  ASSERT_TRUE(m.ConfigManager->DeleteConfigTree(u"/velmo/Scripts/R11"));
  // Taken after the delete, so that only the LoadScript call below could raise the count.
  const uint64_t queries = m.ConfigManager->LevelQueryCount();
  name = u"R11";
  // The entry is found before any redirect is looked at; following R11's redirect would have ended
  // at the absent R12.
  EXPECT_TRUE(m.LoadScript(name, false, u"", 0));
  EXPECT_EQ(m.ConfigManager->LevelQueryCount(), queries);
  // Forcing goes back to the store, where the node is now gone.
  EXPECT_FALSE(m.LoadScript(name, true, u"", 0));
  EXPECT_EQ(u8(m.Message()), "error loading script R11 (script /velmo/Scripts/R11/ not found!)");
}

TEST_F(ScriptManagerTest, IncludeTextsStandInFrontUpToImplementationVersionOne) {
  script(u"A", "// A");
  script(u"B", "// B");
  script(u"S", "// S");
  set(u"/velmo/Scripts/S", u"Includes", Variant(u"A,B"));
  // Same includes as S, but with ImpVersion 2, so the two loads differ only in how the include
  // texts are used.
  script(u"S2", "// S2");
  set(u"/velmo/Scripts/S2", u"Includes", Variant(u"A,B"));
  set(u"/velmo/Scripts/S2", u"ImpVersion", Variant(int32_t{2}));
  TvxScriptManager m;

  std::u16string name = u"S";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  const TvxScript& s = entry(m, u"S");
  // An include's text is kept with one line break at its end, and a second one follows it when the
  // texts are joined. That gives the blank line between "// A" and "// B".
  EXPECT_EQ(s.Script, "// A\r\n\r\n// B\r\n\r\n// S");
  EXPECT_EQ(names_of(s.Includes), (std::vector<std::u16string>{u"A/", u"B/"}));
  ASSERT_EQ(s.Includes.size(), 2u);
  EXPECT_EQ(u8(s.Includes[0].UnitName), "A");
  EXPECT_EQ(u8(s.Includes[1].UnitName), "B");
  EXPECT_EQ(u8(s.Includes[0].Key), "/velmo/Scripts/A/");
  EXPECT_EQ(s.Includes[1].Script, "// B\r\n");
  EXPECT_EQ(m.GetIncludeId(m.GetScriptIntId(u"S"), u"B"), 1);
  // Include names are matched with their case, unlike script names.
  EXPECT_EQ(m.GetIncludeId(m.GetScriptIntId(u"S"), u"b"), -1);

  name = u"S2";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  // From version 2 on the includes are still listed, but their texts are not put in front of the
  // script.
  EXPECT_EQ(entry(m, u"S2").Script, "// S2");
  EXPECT_EQ(names_of(entry(m, u"S2").Includes), (std::vector<std::u16string>{u"A/", u"B/"}));
}

TEST_F(ScriptManagerTest, AutomaticIncludesFollowTheTreeInDependencyOrder) {
  // T -> U, V; U -> V, W; V -> W: the order is W, V, U.
  for (const char16_t* n : {u"T", u"U", u"V", u"W", u"C", u"D", u"E", u"SELF"}) script(n, "// text");
  set(u"/velmo/Scripts/T", u"Includes", Variant(u"U,V"));
  set(u"/velmo/Scripts/U", u"Includes", Variant(u"V,W"));
  set(u"/velmo/Scripts/V", u"Include1", Variant(u"W"));
  set(u"/velmo/Scripts/C", u"Includes", Variant(u"D"));
  set(u"/velmo/Scripts/D", u"Includes", Variant(u"C"));
  set(u"/velmo/Scripts/E", u"Includes", Variant(u"C"));
  set(u"/velmo/Scripts/SELF", u"Includes", Variant(u"SELF"));
  TvxScriptManager m;

  std::u16string name = u"T";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  // W needs nothing and comes first, V needs W, and U needs both. V and W are reached by more than
  // one path yet appear once, and T itself is not in its own list.
  EXPECT_EQ(names_of(entry(m, u"T").Includes), (std::vector<std::u16string>{u"W/", u"V/", u"U/"}));

  // Two scripts that include each other are left out of the order.
  name = u"E";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  // The cycle between C and D does not fail the load of E; it only empties the list.
  EXPECT_TRUE(entry(m, u"E").Includes.empty());

  name = u"SELF";
  // A script that includes itself is treated differently from the pair above: the load fails with
  // a message.
  EXPECT_FALSE(m.LoadScript(name, false, u"", 0));
  EXPECT_EQ(u8(m.Message()).rfind("error loading script ", 0), 0u) << u8(m.Message());
  EXPECT_NE(u8(m.Message()).find("circular reference in "), std::string::npos) << u8(m.Message());

  // A full store path starts the tree at the script's own node.
  name = u"/velmo/Scripts/T";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  EXPECT_EQ(names_of(entry(m, u"/velmo/Scripts/T").Includes), (std::vector<std::u16string>{u"W/", u"V/", u"U/"}));
}

TEST_F(ScriptManagerTest, WithoutAutomaticManagementTheNumberedIncludesAreTakenAsTheyAre) {
  set(u"/velmo/Software/Basics/Common", u"AutoScriptIncludeManagement", Variant(false));
  script(u"A", "// A");
  script(u"B", "// B");
  script(u"C", "// C");
  set(u"/velmo/Scripts/A", u"Includes", Variant(u"C"));
  script(u"S", "// S");
  set(u"/velmo/Scripts/S", u"Include2", Variant(u"B"));
  set(u"/velmo/Scripts/S", u"Include1", Variant(u"A"));
  set(u"/velmo/Scripts/S", u"Includes", Variant(u"C"));  // read only by the automatic management
  TvxScriptManager m;
  std::u16string name = u"S";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  // The numbers decide the order, not the order of writing: Include1 gives A before Include2 gives
  // B. A's own include C is not followed, so it is missing here.
  EXPECT_EQ(names_of(entry(m, u"S").Includes), (std::vector<std::u16string>{u"A/", u"B/"}));
}

TEST_F(ScriptManagerTest, EngineWordsGiveTheirLanguage) {
  struct Case {
    const char16_t* word;
    TvxScriptEngine engine;
    TScriptLanguage language;
  };
  // Case does not matter, and a word that is not known, the empty one included, falls back to
  // vxSE_Delphi.
  const Case cases[] = {{u"basic", vxSE_Basic, slBasic},    {u"BASIC", vxSE_Basic, slBasic},
                        {u"Pascal", vxSE_Delphi, slPascal}, {u"delphi", vxSE_Delphi, slPascal},
                        {u"Cobol", vxSE_Delphi, slPascal},  {u"", vxSE_Delphi, slPascal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.word));
    EXPECT_EQ(TvxScriptManager::GetScriptEngineFromStr(c.word), c.engine);
    EXPECT_EQ(TvxScriptManager::GetScriptLanguageFromEngine(c.engine), c.language);
  }
  script(u"B", "x = 1");
  set(u"/velmo/Scripts/B", u"Engine", Variant(u"basic"));
  TvxScriptManager m;
  std::u16string name = u"B";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0));
  EXPECT_EQ(entry(m, u"B").Language, slBasic);
}

TEST_F(ScriptManagerTest, ProtectedScriptsAreUnlockedWithTheirPasswordDigest) {
  // The store holds only the locked text; the checks below expect the plain text back after
  // loading, for the script and for its include.
  const std::string locked = TvxScriptTools::LockScript("// secret", "pw");
  const std::string locked_include = TvxScriptTools::LockScript("// secret include", "ipw");
  set(u"/velmo/Scripts/P", u"Script", Variant(locked));
  set(u"/velmo/Scripts/P", u"Secured", Variant(true));
  set(u"/velmo/Scripts/P", u"Includes", Variant(u"I"));
  set(u"/velmo/Scripts/I", u"Script", Variant(locked_include));
  set(u"/velmo/Scripts/I", u"Secured", Variant(true));
  script(u"O", "// open");
  TvxScriptManager m;
  std::u16string name = u"P";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  const std::string& salt = vx::key_ring()->script_password_salt;
  const TvxScript& p = entry(m, u"P");
  EXPECT_TRUE(p.Secured);
  EXPECT_EQ(p.Script, "// secret include\r\n\r\n// secret");
  // The digest is taken over the password followed by the salt. Script and include have different
  // passwords, so each must carry its own digest.
  EXPECT_EQ(p.PWHash.str(), TvxMD5::GetMD5FromString("pw" + salt));
  ASSERT_EQ(p.Includes.size(), 1u);
  EXPECT_EQ(p.Includes[0].PWHash.str(), TvxMD5::GetMD5FromString("ipw" + salt));
  name = u"O";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0));
  EXPECT_TRUE(entry(m, u"O").PWHash.empty());
}

TEST_F(ScriptManagerTest, ResourcesOfPoolIncludeAndScriptMergeByName) {
  set(u"/velmo/Resources/Pool", u"Logo", Variant(u"pool"));
  set(u"/velmo/Resources/Pool/Images", u"Icon", Variant(u"x"));
  script(u"A", "// A");
  set(u"/velmo/Scripts/A", u"Resource_Logo", Variant(u"inc"));
  script(u"S", "// S");
  set(u"/velmo/Scripts/S", u"Includes", Variant(u"A"));
  set(u"/velmo/Scripts/S", u"Resources", Variant(u"Pool"));
  set(u"/velmo/Scripts/S", u"Resource Logo", Variant(u"own"));
  script(u"N", "// N");
  TvxScriptManager m;
  std::u16string name = u"S";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0)) << u8(m.Message());
  const TvxScriptResources r = m.GetResources(Variant(u"s"))->items();
  // "Logo" is written in three places but listed once, with the script's own value and the node it
  // came from. The icon lies one level below the pool node, so its name keeps the relative path
  // "Images/Icon".
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(u8(r[0].Name), "Logo");
  EXPECT_EQ(u8(r[0].Content.to_string()), "own");
  EXPECT_EQ(u8(r[0].Node), "/velmo/Scripts/S");
  EXPECT_EQ(u8(r[1].Name), "Images/Icon");
  EXPECT_EQ(u8(r[1].Content.to_string()), "x");
  EXPECT_EQ(u8(r[1].Node), "/velmo/Resources/Pool/Images");
  // The list is the entry's own, by index too.
  EXPECT_EQ(m.GetResources(Variant(int32_t{0})), m.Scripts[0].Resources);

  name = u"N";
  ASSERT_TRUE(m.LoadScript(name, false, u"", 0));
  // A script without resources still gives a list that can be asked for its size, not a null
  // pointer.
  EXPECT_EQ(m.GetResources(Variant(u"N"))->size(), 0u);
  EXPECT_THROW(m.GetResources(Variant(int32_t{7})), Exception);
}

TEST_F(ScriptManagerTest, ScriptSourceByNameOrIndex) {
  script(u"Q", "// Q");
  TvxScriptManager m;
  Variant which(u"q");
  // Nothing was loaded before, so asking by name loads the script. That entry is what index 0
  // finds further down.
  EXPECT_EQ(m.GetScriptSource(which, false), "// Q");
  EXPECT_EQ(u8(which.to_string()), "q");
  Variant index(int32_t{0});
  EXPECT_EQ(m.GetScriptSource(index, false), "// Q");
  Variant missing(u"none");
  try {
    // A name that cannot be loaded throws, with the load message wrapped inside; there is no empty
    // text to test for.
    m.GetScriptSource(missing, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "error get script source (error loading script none (script /velmo/Scripts/none/ not found!))");
  }
  Variant outside(int32_t{3});
  EXPECT_THROW(m.GetScriptSource(outside, false), Exception);
}

TEST_F(ScriptManagerTest, SchemesLoadTheirStepsAndReportWhatFailed) {
  const std::u16string root = u"/velmo/Schemes/Scripting/";
  script(u"SA", "// a");
  script(u"SB", "// b");
  script(u"SC", "// c");
  set(root + u"Main", u"Steps", Variant(u"a,b,"));
  set(root + u"Main", u"ScriptName", Variant(u"SC"));  // the step with the empty name
  set(root + u"Main", u"Resources", Variant(u"/Pool"));
  set(root + u"Main/a", u"ScriptName", Variant(u"SA"));
  set(root + u"Main/b", u"ScriptName", Variant(u"SB"));
  set(u"/velmo/Resources/Pool", u"Logo", Variant(u"scheme"));
  set(root + u"Blank", u"Steps", Variant(u" "));
  set(root + u"Broken", u"Steps", Variant(u"a"));
  set(root + u"Broken/a", u"ScriptName", Variant(u"Gone"));
  TvxScriptManager m;

  ASSERT_TRUE(m.LoadScheme(u"Main")) << u8(m.Message());
  const int32_t id = m.GetSchemeIntId(u"main");
  ASSERT_GE(id, 0);
  const TvxScriptScheme& scheme = m.Schemes[static_cast<size_t>(id)];
  ASSERT_EQ(scheme.Steps.size(), 3u);
  const char16_t* names[] = {u"a", u"b", u""};
  const char16_t* scripts[] = {u"SA", u"SB", u"SC"};
  // The trailing comma in "a,b," adds the third, empty name, whose script SC is read from the
  // scheme's own node.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(u8(scheme.Steps[i].Name), u8(names[i]));
    EXPECT_TRUE(scheme.Steps[i].Active);
    EXPECT_EQ(scheme.Steps[i].ScriptIntId, m.GetScriptIntId(scripts[i]));
  }
  const TvxScriptResources resources = scheme.Resources->items();
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(u8(resources[0].Name), "Logo");

  EXPECT_FALSE(m.LoadScheme(u"Blank"));
  EXPECT_EQ(u8(m.Message()).rfind("error loading scriptscheme definition Blank (", 0), 0u) << u8(m.Message());
  EXPECT_NE(u8(m.Message()).find("empty scriptscheme steps not allowed ("), std::string::npos);
  // A scheme that failed keeps an entry, but an inactive one, so the next call reads it again.
  EXPECT_FALSE(m.Schemes[static_cast<size_t>(m.GetSchemeIntId(u"Blank"))].Active);

  EXPECT_FALSE(m.LoadScheme(u"Broken"));
  EXPECT_NE(u8(m.Message()).find("loading script Gone failed ("), std::string::npos) << u8(m.Message());

  // A loaded scheme is served until it is marked; then it is read again.
  ASSERT_TRUE(m.LoadScheme(u"MAIN"));
  EXPECT_EQ(m.GetSchemeIntId(u"MAIN"), id);
  set(root + u"Main", u"Steps", Variant(u"a"));
  ASSERT_TRUE(m.LoadScheme(u"Main"));
  // The store already says "a", but the active entry is returned unread with its three steps.
  // ForceUpdate marks it, and the next load refills the same index with one step.
  EXPECT_EQ(m.Schemes[static_cast<size_t>(id)].Steps.size(), 3u);
  ASSERT_TRUE(m.ForceUpdate());
  ASSERT_TRUE(m.LoadScheme(u"Main"));
  EXPECT_EQ(m.Schemes[static_cast<size_t>(id)].Steps.size(), 1u);
}

}  // namespace
