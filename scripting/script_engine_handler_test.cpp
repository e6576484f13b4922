/*
 * Checks the handler against a configuration store filled with one script and one scheme. The
 * fixture loads both through the script manager and gives the handler the manager's own resource
 * lists. The tests run short scripts in a new engine or call the handler directly, then compare
 * the returned value, the handler's lists and the stored values. Equal resource names with
 * different contents show which source answered.
 */
#include "scripting/vx_script_engine_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/script/engine.h"
#include "runtime/vx_console_tools.h"
#include "scripting/script_store_test_util.h"

namespace {

using vx::test::u8;

// A handler with the lists of a loaded script S and scheme K, as the daemon
// sets them before a step.
class ScriptEngineHandlerTest : public ScriptStoreTest {
 protected:
  // 'Logo' exists in the script and in the scheme, and as 'Images/Logo' in the script's pool, each
  // with its own text; 'Only' and 'Motto' exist once.
  void SetUp() override {
    ScriptStoreTest::SetUp();
    set(u"/velmo/Resources/Pool/Images", u"Logo", Variant(u"pool"));
    script(u"S", "// S");
    set(u"/velmo/Scripts/S", u"Resources", Variant(u"Pool"));
    set(u"/velmo/Scripts/S", u"Resource Logo", Variant(u"script"));
    set(u"/velmo/Scripts/S", u"Resource Only", Variant(u"own"));
    set(u"/velmo/Schemes/Scripting/K", u"Steps", Variant(u"a"));
    set(u"/velmo/Schemes/Scripting/K", u"Resources", Variant(u"/SchemePool"));
    set(u"/velmo/Schemes/Scripting/K/a", u"ScriptName", Variant(u"S"));
    set(u"/velmo/Resources/SchemePool", u"Logo", Variant(u"scheme"));
    set(u"/velmo/Resources/SchemePool", u"Motto", Variant(u"carpe diem"));
    manager_ = std::make_unique<TvxScriptManager>();
    ASSERT_TRUE(manager_->LoadScheme(u"K")) << u8(manager_->Message());
    handler_ = make_handler();
  }
  void TearDown() override {
    // The handler's Scripter points to the engine, so the handler goes first; the base's store is
    // torn down last.
    handler_.reset();
    engine_.reset();
    manager_.reset();
    ScriptStoreTest::TearDown();
  }
  std::unique_ptr<TvxScriptEngineHandler> make_handler() {
    auto h = std::make_unique<TvxScriptEngineHandler>();
    // The lists are shared with the manager, not copied. ScriptKey stays unset, so new names have
    // no node to be written to.
    h->ScriptResources = manager_->GetResources(Variant(u"S"));
    h->SchemeResources = manager_->Schemes[0].Resources;
    h->ScriptName = u"S";
    h->SchemeName = u"K";
    h->AppName = u"kesp";
    return h;
  }
  // Runs a script with the handler published.
  Variant eval(TvxScriptEngineHandler& h, const std::u16string& source) {
    // A new engine for each run keeps what an earlier script defined out of the next; Init
    // registers into Scripter, so that is set first.
    engine_ = std::make_unique<vx::script::Engine>();
    h.Scripter = engine_.get();
    h.Init();
    engine_->SetSourceCode(source);
    return engine_->Execute();
  }
  Variant stored(const std::u16string& node, const std::u16string& name) {
    // No test stores '(none)', so a missing value cannot pass for a stored one.
    return writer_->GetConfigValue(node, name, Variant(u"(none)"), false);
  }

  std::unique_ptr<TvxScriptManager> manager_;
  std::unique_ptr<TvxScriptEngineHandler> handler_;
  std::unique_ptr<vx::script::Engine> engine_;
};

TEST_F(ScriptEngineHandlerTest, ResourcesAreFoundInScriptSchemeAndProjectOrder) {
  TvxScriptEngineHandler& h = *handler_;
  EXPECT_EQ(u8(eval(h, u"Result := vxScriptEngine.GetResource('/Only', 0);").to_string()), "own");
  EXPECT_EQ(u8(eval(h, u"Result := vxScriptEngine.GetResource('Logo', 0);").to_string()), "script");
  EXPECT_EQ(u8(eval(h, u"Result := vxScriptEngine.GetResource('Images/Logo', 0);").to_string()), "pool");
  EXPECT_EQ(u8(eval(h, u"Result := vxScriptEngine.GetResource('Motto', 0);").to_string()), "carpe diem");
  // Names are compared with case: 'logo' misses 'Logo' and the default 7 comes back.
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.GetResource('logo', 7);").to_int32(), 7);
  const Variant fallback = eval(h, u"Result := vxScriptEngine.GetResource('Unknown', 'none');");
  EXPECT_EQ(u8(fallback.to_string()), "none");
  // The project list is asked last, and is filled directly here because the fixture leaves it
  // empty.
  h.ProjectResources->append({u"Project", Variant(u"p"), u""});
  EXPECT_EQ(u8(h.GetResource(u"Project", Variant()).to_string()), "p");
}

TEST_F(ScriptEngineHandlerTest, SetResourceWritesWhereTheResourceCameFrom) {
  TvxScriptEngineHandler& h = *handler_;
  // The third argument is left out, so the change is stored: for a pool resource as the plain
  // value Logo of its node.
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.SetResource('Images/Logo', 'n');").to_bool());
  EXPECT_EQ(u8(stored(u"/velmo/Resources/Pool/Images", u"Logo").to_string()), "n");
  // An own resource goes to the property 'Resource Logo' of the script's node.
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.SetResource('Logo', 'new own');").to_bool());
  EXPECT_EQ(u8(stored(u"/velmo/Scripts/S", u"Resource Logo").to_string()), "new own");
  // Scheme resources carry no node: never written.
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.SetResource('Motto', 'carpe noctem');").to_bool());
  EXPECT_EQ(u8(h.GetResource(u"Motto", Variant()).to_string()), "carpe noctem");
  EXPECT_EQ(u8(stored(u"/velmo/Resources/SchemePool", u"Motto").to_string()), "carpe diem");
  // A new name with an empty ScriptKey stays in memory.
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.SetResource('Fresh', 1);").to_bool());
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.GetResource('Fresh', 0);").to_int32(), 1);
  // Nothing follows the slash, so there is no value name and nothing is changed.
  EXPECT_FALSE(eval(h, u"Result := vxScriptEngine.SetResource('Images/', 1);").to_bool());
  // False as third argument changes memory to 'm' while the store keeps 'new own'.
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.SetResource('Logo', 'm', False);").to_bool());
  EXPECT_EQ(u8(h.GetResource(u"Logo", Variant()).to_string()), "m");
  EXPECT_EQ(u8(stored(u"/velmo/Scripts/S", u"Resource Logo").to_string()), "new own");

  // With a ScriptKey a new name is written as the script's own resource;
  // the client context writes nothing.
  h.ScriptKey = u"/velmo/Scripts/S";
  EXPECT_TRUE(h.SetResource(u"Added", Variant(u"a"), true));
  EXPECT_EQ(u8(stored(u"/velmo/Scripts/S", u"Resource Added").to_string()), "a");
  h.Context = vxSEHC_Client;
  // The result is still true, as the list in memory takes the new content.
  EXPECT_TRUE(h.SetResource(u"Images/Logo", Variant(u"client"), true));
  EXPECT_EQ(u8(stored(u"/velmo/Resources/Pool/Images", u"Logo").to_string()), "n");
  // 'maybe' is no Boolean: the conversion raises in the binding, before SetResource runs.
  EXPECT_THROW(eval(h, u"Result := vxScriptEngine.SetResource('Logo', 'x', 'maybe');"), Exception);
}

TEST_F(ScriptEngineHandlerTest, ChangedResourcesReachLaterRunsAppendedOnesDoNot) {
  // Both names exist, so their content changes inside the lists the manager also holds.
  EXPECT_TRUE(handler_->SetResource(u"Logo", Variant(u"changed"), false));
  EXPECT_TRUE(handler_->SetResource(u"Motto", Variant(u"changed motto"), false));
  // An unknown name makes the handler swap its script list for a copy with the new entry.
  EXPECT_TRUE(handler_->SetResource(u"Appended", Variant(u"x"), false));
  EXPECT_EQ(u8(handler_->GetResource(u"Appended", Variant()).to_string()), "x");
  // After the append the handler's list is its own: later changes stay with it.
  EXPECT_TRUE(handler_->SetResource(u"Only", Variant(u"handler only"), false));

  // The second handler takes the manager's lists again: it sees the two changes, but neither
  // 'Appended' nor the new 'Only'.
  auto later = make_handler();
  EXPECT_EQ(u8(later->GetResource(u"Logo", Variant()).to_string()), "changed");
  EXPECT_EQ(u8(later->GetResource(u"Motto", Variant()).to_string()), "changed motto");
  EXPECT_EQ(u8(later->GetResource(u"Only", Variant()).to_string()), "own");
  EXPECT_TRUE(later->GetResource(u"Appended", Variant()).is_empty());

  // A reload builds new lists; the old one stays with its holder.
  manager_->ForceUpdate();
  // LoadScript takes the name by reference, as a redirect replaces it, so a variable is needed.
  std::u16string name = u"S";
  ASSERT_TRUE(manager_->LoadScript(name, false, u"", 0));
  // The changes were made without persisting, so the reload reads the stored 'script' again.
  EXPECT_EQ(u8(make_handler()->GetResource(u"Logo", Variant()).to_string()), "script");
  EXPECT_EQ(u8(later->GetResource(u"Logo", Variant()).to_string()), "changed");
}

// The type field of a log line: the type text cut to 10 and filled with dots.
std::string type_field(const std::u16string& type) {
  std::string t = u8(type.substr(0, 10));
  return t + std::string(10 - t.size(), '.');
}

TEST_F(ScriptEngineHandlerTest, LogWritesToTheConsoleTools) {
  TvxScriptEngineHandler& h = *handler_;
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.Log(2, 'x');").is_empty());
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.InstanceId;").is_empty());
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.InstanceToken;").is_empty());
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.AsService;").is_empty());

  TvxConsoleTools tools(false);
  tools.LogFile = vx::utf8_to_utf16(base_ + "/log/test");
  tools.AsService = true;
  tools.InstanceId = 3;
  tools.InstanceToken = "TOKEN";
  h.ConsoleTools = &tools;
  struct Case {
    std::u16string first;
    std::string type;
  };
  const std::string warning = type_field(TvxConsoleTools::GetLogTypeText(vxLog_Warning));
  const std::string unknown = type_field(TvxConsoleTools::GetLogTypeText(vxLog_Unknown));
  // `first` is pasted into the script as source, hence the quotes inside 'Caption'. 2 is a known
  // type; 23, 99 and -1 lie outside 0 to 22 and are logged as unknown.
  const Case cases[] = {{u"2", warning},  {u"23", unknown},         {u"99", unknown},
                        {u"-1", unknown}, {u"'Caption'", "caption..."}};  // the console tools write type texts in lower case
  for (const Case& c : cases) {
    const std::string line = u8(eval(h, u"Result := vxScriptEngine.Log(" + c.first + u", 'x');").to_string());
    EXPECT_NE(line.find(" " + c.type + ": x"), std::string::npos) << u8(c.first) << ": " << line;
    EXPECT_NE(line.find("localhost"), std::string::npos) << line;
  }
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.InstanceId;").to_int32(), 3);
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.InstanceToken;").to_ansi_string(), "TOKEN");
  EXPECT_TRUE(eval(h, u"Result := vxScriptEngine.AsService;").to_bool());
}

TEST_F(ScriptEngineHandlerTest, NamesAndVersion) {
  TvxScriptEngineHandler& h = *handler_;
  h.ScriptInfo = u"about S";
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.EngineVersion;").to_ansi_string(), "6.0.0");
  EXPECT_EQ(eval(h, u"Result := vxScriptEngine.Application;").to_ansi_string(), "KESP");
  // The slashes keep the three values apart, so a swapped or empty one shows.
  EXPECT_EQ(u8(eval(h, u"Result := vxScriptEngine.ScriptName + '/' + vxScriptEngine.SchemeName + '/' + "
                       u"vxScriptEngine.ScriptInfo;")
                   .to_string()),
            "S/K/about S");
}

}  // namespace
