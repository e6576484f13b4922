/*
 * Checks the configuration store's script class by running short scripts against a test store and
 * comparing the returned array, joined with commas, with one expected text. Most tests go through
 * a runner that registers the library itself, and confirm what the script left behind with a
 * separate store object. The last test puts its own library into an engine, because it needs
 * OnStatus assigned, and then reads the exported file. Elements within one script array build on
 * the effects of earlier ones, so their order matters.
 */
#include "scripting/config_store_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"
#include "scripting/script_store_test_util.h"
#include "scripting/vx_scripter.h"
#include "testing/basic_test_util.h"

namespace {

using vx::script::testing::items_text;
using vx::test::u8;

// Fixture that wraps a test's statements into a full script. `run` declares the variables, creates
// C before the body and frees it afterwards, so a body must end with a semicolon and leave its
// answer in Result. `exists` looks at the store from outside the script.
class ConfigStoreLibraryTest : public ScriptStoreTest {
 protected:
  // Runs a script on a runner (which registers the library); C names a
  // store object the script made.
  Variant run(const std::u16string& body) {
    TvxScripter runner(true);
    runner.SetSourceCode(u"var C: TvxConfigManager; L, M, P, Q, R: Variant;\nC := TvxConfigManager.Create;\n" + body + u"\nC.Free;");
    return runner.Execute();
  }
  // Asked of a new store object, so no node-id cache answers.
  bool exists(const std::u16string& key) {
    TvxConfigManager store(false, u"", u"vx_configuration");
    return store.NodeExists(key, false);
  }
};

// Each run makes a new C, so the first result shows the defaults. The second script sets three
// switches to the opposite of those defaults, so a setter without effect would show. The path '
// a/b/ ' loses its blanks and closing slash and gains a leading one.
TEST_F(ConfigStoreLibraryTest, PropertiesAfterCreate) {
  EXPECT_EQ(items_text(run(u"Result := VarArrayOf([C.Version, C.CacheEnabled, C.BackupChanges, "
                           u"C.RaiseExceptions, C.Connected, C.ConvertToDisplayName(' a/b/ ')]);")),
            "5.4.0,True,True,False,True,/a/b");
  EXPECT_EQ(items_text(run(u"C.CacheEnabled := False; C.BackupChanges := False; C.RaiseExceptions := True;"
                           u"Result := VarArrayOf([C.CacheEnabled, C.BackupChanges, C.RaiseExceptions]);")),
            "False,False,True");
}

TEST_F(ConfigStoreLibraryTest, ValuesThroughTheStore) {
  // The calls form one sequence: V is written, read back as 5 rather than the default 0, deleted
  // and then gone, while W stays readable. NodeExists says False for '/t/b' until the call with
  // True makes the node.
  EXPECT_EQ(items_text(run(uR"(
    Result := VarArrayOf([C.SetPropertyValue('/t/a', 'V', 5), C.GetPropertyValue('/t/a', 'V', 0, False),
                          C.PropertyExists('/t/a', 'V'), C.SetPropertyValue2('/t/a', 'W', 'x', False),
                          C.DeleteProperty('/t/a', 'V'), C.PropertyExists('/t/a', 'V'),
                          C.GetPropertyValue('/t/a', 'W', '', False), C.NodeExists('/t/b', False),
                          C.NodeExists('/t/b', True), C.ChildNodesExists('/t')]);)")),
            "True,5,True,True,True,False,x,False,True,True");
}

TEST_F(ConfigStoreLibraryTest, DeleteNodeProtectsTheElevenPaths) {
  set(u"/velmo/Scripts/Test", u"Script", Variant(u"x"));
  set(u"/velmo/Scripts/Test/Child", u"V", Variant(u"y"));
  set(u"/velmo/Scripts/Other", u"Script", Variant(u"z"));
  // An earlier failure leaves its text in Message; the refusals keep it.
  const Variant result = run(uR"(
    R := VarArrayOf([C.RenameNode('/velmo/Scripts/Other', ''), C.Message]);
    Result := VarArrayOf([R[0], C.DeleteNode('velmo/scripts/'), C.DeleteNode('/'), C.DeleteNode('VELMO/SCRIPTS'),
                          C.DeleteNode(' /Velmo/Storage '), C.RenameNode('/no/such/node', 'n'),
                          C.Message = R[1], C.DeleteNode('/velmo/Scripts/Test')]);)");
  // The first False is the rename to an empty name, the next four are refused deletions whose
  // paths vary in case, slashes and blanks, and the sixth is the rename of an absent node. The two
  // True values are the unchanged Message and the deletion of a node below a protected path, which
  // takes its child along.
  EXPECT_EQ(items_text(result), "False,False,False,False,False,False,True,True");
  EXPECT_TRUE(exists(u"/velmo/Scripts/Other"));
  EXPECT_TRUE(exists(u"/velmo/Scripts"));
  EXPECT_FALSE(exists(u"/velmo/Scripts/Test"));
  EXPECT_FALSE(exists(u"/velmo/Scripts/Test/Child"));
}

TEST_F(ConfigStoreLibraryTest, RenameNode) {
  set(u"/r/a", u"V", Variant(1));
  set(u"/r/b", u"V", Variant(2));
  // The second argument is a bare name, not a path. '/r/b' blocks the first rename, and the same
  // node can still be renamed to 'c' afterwards.
  const Variant result = run(uR"(
    Result := VarArrayOf([C.RenameNode('/r/a', 'b'), C.Message, C.RenameNode('/r/a', 'c')]);)");
  EXPECT_EQ(items_text(result), "False,configuration node with name b already exists!,True");
  EXPECT_TRUE(exists(u"/r/c"));
}

TEST_F(ConfigStoreLibraryTest, GetChildNodesGivesDisplayPaths) {
  set(u"/n/b", u"V", Variant(1));
  set(u"/n/a/deep", u"V", Variant(2));
  set(u"/leaf", u"V", Variant(3));
  // '/n/b' is stored first, yet '/n/a' is listed first. A high bound of 1 means two paths, 2 means
  // three with the deeper node right after its parent, and -1 an empty array.
  const Variant result = run(uR"(
    Result := VarArrayOf([C.GetChildNodes('/n', False, False, L), VarArrayHighBound(L, 1), L[0], L[1],
                          C.GetChildNodes('/n', True, True, R), VarArrayHighBound(R, 1), R[0], R[1], R[2],
                          C.GetChildNodes('/leaf', False, False, M), VarArrayHighBound(M, 1),
                          C.GetChildNodes('/absent/x', False, False, P), VarArrayHighBound(P, 1),
                          C.GetChildNodes('/missing/x', False, True, Q), VarArrayHighBound(Q, 1)]);)");
  // A node without children gives an empty array and the store's result.
  // The recursive form does not use Create: it is the store's listing,
  // which makes a missing root node, as it does for every caller.
  TvxConfigManager store(false, u"", u"vx_configuration");
  TConfigNodes none;
  // Asks the store directly, so the expected text follows its result for a node without children
  // instead of fixing one.
  auto listed = [&](const char16_t* key) { return store.GetChildNodes(key, none, false) ? "True" : "False"; };
  EXPECT_EQ(items_text(result), std::string("True,1,/n/a,/n/b,True,2,/n/a,/n/a/deep,/n/b,") + listed(u"/leaf") +
                                    ",-1," + listed(u"/absent/x") + ",-1,True,-1");
  // Looking at the parent also catches a path that was made only in part.
  EXPECT_FALSE(exists(u"/absent"));
  EXPECT_TRUE(exists(u"/missing/x"));
}

TEST_F(ConfigStoreLibraryTest, GetNodePropertiesAndDataTypes) {
  const Variant result = run(uR"(
    C.SetPropertyValue('/p', 'A', 7);
    C.SetPropertyValue3('/p', 'B', 'a', 'ABCDEFGHIJ', False);
    Result := VarArrayOf([C.GetNodeProperties('/x/new', True, P), VarArrayHighBound(P, 1),
                          C.GetNodeProperties('/p', True, Q), VarArrayDimCount(Q), VarArrayHighBound(Q, 1),
                          VarArrayHighBound(Q, 2), Q[0, 0], Q[0, 1], Q[1, 0], Q[1, 1], Q[1, 2]]);)");
  // The new node gives an empty array, hence -1. For '/p' the bounds 1 and 2 mean two rows of
  // three columns: name, value and data type. The ten letters given as B's type come back cut to
  // eight.
  EXPECT_EQ(items_text(result), "True,-1,True,2,1,2,A,7,B,a,ABCDEFGH");
  EXPECT_TRUE(exists(u"/x/new"));
}

TEST_F(ConfigStoreLibraryTest, ExportAndImportReportToOnStatus) {
  set(u"/e/one", u"V", Variant(u"x"));
  set(u"/e/one/two", u"W", Variant(u"y"));
  vx::test::TempDir dir;
  const std::string file = dir.path() + "/out.xml";
  // Init needs a library held by a std::shared_ptr, so it cannot be a plain local object here.
  auto library = std::make_shared<Tv4ScriptLibrary>();
  std::vector<std::string> status;
  library->OnStatus = [&](const std::u16string& s) { status.push_back(u8(s)); };
  {
    vx::script::Engine engine;
    engine.AddLibrary(*library);
    // The export must come first, since both imports read the file it writes.
    engine.SetSourceCode(u"var C: TvxConfigManager; C := TvxConfigManager.Create;"
                         u"Result := VarArrayOf([C.Export('/e/one', '" +
                         vx::utf8_to_utf16(file) +
                         u"', True), C.Import('/f', '" + vx::utf8_to_utf16(file) +
                         u"', True), C.Import2('/g', '" + vx::utf8_to_utf16(file) + u"', True, True)]); C.Free;");
    EXPECT_EQ(items_text(engine.Execute()), "True,True,True");
  }
  ASSERT_FALSE(status.empty());
  // rfind with position 0 matches only at the start of the text, which makes it a prefix test.
  EXPECT_EQ(status.front().rfind("Exporting /e/one", 0), 0u) << status.front();
  EXPECT_NE(std::find_if(status.begin(), status.end(), [](const std::string& s) { return s.rfind("Importing ", 0) == 0; }),
            status.end());
  // '/e/one/two' was exported from the root '/e/one', so importing to '/g' puts it at '/g/two'.
  EXPECT_EQ(writer_->GetConfigValue(u"/g/two", u"W", Variant(), false).to_string(), u"y")
      << "the import places the subtree below the root it is given";

  const std::string xml = vx::test::read_file(file);
  EXPECT_EQ(xml.find("<?xml version=\"1.0\" encoding=\"UTF-8\""), 0u) << xml.substr(0, 80);
  EXPECT_NE(xml.find("<v4Document"), std::string::npos);
  Tv4PackageInformation info;
  writer_->GetPackageInformation(vx::utf8_to_utf16(file), info);
  EXPECT_FALSE(info.IsPackage);
  EXPECT_EQ(info.FormatVersion, vxEFV_V1_5);
}

}  // namespace
