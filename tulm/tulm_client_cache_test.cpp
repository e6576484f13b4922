// The client caches of the TULM manager: engine packages with their supply
// files, client scripts with redirects and includes, resource packages,
// recognition forms, application and field-scheme packages, and the
// getters before, during and after a rebuild.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/script_tools.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

// Writes config nodes through the fixture, then either runs a full rebuild with UpdateCache(true)
// or calls a single builder or loader. Results are checked as packages in the snapshot, as files
// in the supply folder and as config strings parsed back with ClientConfig. The ClientPackages
// fixture adds a shared set of engines, scripts, schemes and queues for the application and
// field-scheme tests. Nodes have to be written before the rebuild that should see them, because
// the package getters answer from the snapshot.
const std::u16string kExportEngines = u"/velmo/Engines/Export";
const std::u16string kRecognitionEngines = u"/velmo/Engines/Recognition";
const std::u16string kUserexitEngines = u"/velmo/Engines/Userexits";
const std::u16string kScripts = u"/velmo/Scripts";

// The same text form as engine_file_digest produces, since the build compares digests as strings.
std::u16string md5_of(const std::string& bytes) { return utf8_to_utf16(TvxMD5::GetMD5FromString(bytes)); }
// LibraryData is stored as Base64 text, which the build decodes before writing the library.
std::u16string base64_of(const std::string& bytes) { return ansi_to_utf16(TvxBase64::StrToBase64(bytes, false)); }

// A config string read back.
struct ClientConfig {
  // The parse result is kept in ok instead of being asserted here, so that a test can stop with
  // ASSERT_TRUE before it reads values.
  explicit ClientConfig(std::string xml) { ok = tools.ParseConfigString(xml, root, false); }
  std::u16string text(const std::u16string& path) { return tools.GetConfigParam(path).to_string(); }
  bool has(const std::u16string& path) { return tools.ConfigParamExists(path); }
  // Keeps the order of the list, so comparing with an expected vector checks the sequence as well
  // as the names. Inactive parts are left out.
  std::vector<std::u16string> names() const {
    std::vector<std::u16string> list;
    for (const TvxConfigPart& part : tools.ConfigList)
      if (part.Active) list.push_back(part.Param);
    return list;
  }
  // Finds duplicates, which a plain look-up by path would not reveal. Both sides go through
  // GetParamKey so that they are compared in the same key form.
  size_t count(const std::u16string& path) const {
    size_t n = 0;
    for (const TvxConfigPart& part : tools.ConfigList)
      if (part.Active && TvxConfigTools::GetParamKey(part.Param) == TvxConfigTools::GetParamKey(path)) ++n;
    return n;
  }
  TvxConfigTools tools;
  std::u16string root;
  bool ok = false;
};

// Returns the exception's text so that a test can compare the whole message. The placeholder makes
// a call that did not throw fail with a readable difference.
std::string thrown_by(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// Base fixture with helpers for engine nodes and supply files. The key ring is a member, so it is
// in place before SetUp runs and stays until the test is over.
class ClientCaches : public TulmManagerTest {
 protected:
  // Client scripts are locked with the key ring.
  ScopedTestKeyRing ring_;
  // An engine node with a library per suffix ("" for the unsuffixed one).
  void engine_node(const std::u16string& node, const std::vector<std::pair<std::u16string, std::string>>& libraries,
                   std::vector<TulmValue> values = {}) {
    // Digest and data come from the same bytes, so a library written by one rebuild matches at the
    // next. The pair {" Win32", "MZ mine"} yields the values "LibraryHash Win32" and "LibraryData
    // Win32".
    for (const auto& [suffix, bytes] : libraries) {
      values.push_back({u"LibraryHash" + suffix, Variant(md5_of(bytes))});
      values.push_back({u"LibraryData" + suffix, Variant(base64_of(bytes))});
    }
    set_values(node, values);
  }
  // Takes a path with the platform folder in front, such as "Win32/ExportArchive.dll".
  std::string supply(const std::string& file) const { return root_ + "sys/pub/supply/" + file; }
  static std::filesystem::file_time_type old_time() {
    // Two days back is far enough that a rewritten file shows a different time whatever the
    // resolution of the file system's clock.
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  }
  // Loaded scripts come back locked, so their text can be compared just after unlocking.
  static std::string unlocked(const std::string& text) { return TvxScriptTools::UnlockScript(text, true); }
};

// --- Engine packages -------------------------------------------------------------------------

TEST_P(ClientCaches, EnginePackagesPerPlatformWithTheirSupplyFiles) {
  // The three nodes cover the passes of the build: two suffixed libraries, an unsuffixed one
  // alone, and a suffixed one beside an unsuffixed one.
  engine_node(kExportEngines + u"/Archive/Invoices", {{u" Win32", "MZ thirty-two"}, {u" Win64", "MZ sixty-four"}},
              {{u"LibraryConfig", Variant(u"Käse=1")},
               {u"Script", Variant(u"begin end.")},
               {u"JavaScript", Variant(u"var x;")},
               {u"UnicodeSupport", Variant(false)}});
  engine_node(kExportEngines + u"/Single", {{u"", "MZ plain"}});
  engine_node(kRecognitionEngines + u"/My Engine", {{u" Win32", "MZ mine"}, {u"", "MZ unsuffixed"}});
  std::unique_ptr<TvxTULMManager> m = manager();
  m->UpdateCache(true);

  // Keeps the snapshot alive for the references taken into it below, such as p64.
  const std::shared_ptr<const TvxClientCaches> caches = m->ClientCaches();
  std::vector<std::string> made;
  for (const TvxEnginePackage& p : caches->EnginePackages)
    made.push_back(u8(p.Engine) + " " + u8(TvxTypes::GetOSPlatformStr(p.OSPlatform)));
  // Kinds in the order Userexits, Recognition, Export; the inner node
  // Archive has no hash; both libraries of My Engine make one Win32 package.
  EXPECT_EQ(made, (std::vector<std::string>{"/Recognition/My Engine Win32", "/Export/Archive/Invoices Win32",
                                            "/Export/Archive/Invoices Win64", "/Export/Single Win32"}));

  // The number is the position in the list just compared: My Engine is 0, Invoices is 1 for Win32
  // and 2 for Win64, Single is 3.
  const int32_t win64 = m->GetEngineIntId(u"/Export/Archive/Invoices", vxOSP_Win64);
  ASSERT_EQ(win64, 2);
  EXPECT_EQ(m->GetEngineIntId(u"/Export/Archive/Invoices", vxOSP_Win32), 1);
  // An unsuffixed library counts as Win32, so there is no Win64 package of Single; the next line
  // shows that names are matched with their case.
  EXPECT_EQ(m->GetEngineIntId(u"/Export/Single", vxOSP_Win64), -1);
  EXPECT_EQ(m->GetEngineIntId(u"/export/single", vxOSP_Win32), -1);
  const TvxEnginePackage& p64 = caches->EnginePackages[2];
  // The slashes of the engine name vanish from the file name. The My Engine check below shows a
  // blank turning into an underscore.
  EXPECT_EQ(u8(p64.Filename), supply("Win64/ExportArchiveInvoices.dll"));
  EXPECT_EQ(u8(p64.Zip), supply("Win64/ExportArchiveInvoices.zip"));
  EXPECT_EQ(file_bytes(utf8_to_utf16(supply("Win32/ExportArchiveInvoices.dll"))), "MZ thirty-two");
  EXPECT_EQ(file_bytes(utf8_to_utf16(supply("Win64/ExportArchiveInvoices.dll"))), "MZ sixty-four");
  // Both passes would write this same file; the suffixed library has to be the one that arrives.
  EXPECT_EQ(file_bytes(utf8_to_utf16(supply("Win32/RecognitionMy_Engine.dll"))), "MZ mine");
  // The recorded digest has to be that of the zip as it lies on disk, or the next rebuild would
  // write the zip again.
  EXPECT_EQ(u8(p64.ZipHash.text()), TvxMD5::GetMD5FromString(file_bytes(p64.Zip)));
  EXPECT_EQ(m->GetEngine(u"/Export/Archive/Invoices", vxOSP_Win64), file_bytes(p64.Zip));
  // Clients are given the digest of the library itself, although GetEngine sends the zip.
  EXPECT_EQ(m->GetEngineHash(u"/Export/Archive/Invoices", vxOSP_Win64), TvxMD5::GetMD5FromString("MZ sixty-four"));
  // The zip holds the library under its own file name.
  const std::string unpacked = folder_ / "unpacked.dll";
  ASSERT_TRUE(TvxFiles::GetFileFromZip(utf8_to_utf16(unpacked), p64.Zip));
  EXPECT_EQ(file_bytes(utf8_to_utf16(unpacked)), "MZ sixty-four");
  // A zip stores entry names as plain bytes, so the library's name can be searched for directly in
  // the file.
  EXPECT_NE(file_bytes(p64.Zip).find("ExportArchiveInvoices.dll"), std::string::npos);

  ClientConfig engine(m->GetEngineConfigXML(u"/Export/Archive/Invoices", vxOSP_Win32));
  ASSERT_TRUE(engine.ok);
  EXPECT_EQ(engine.root, u"vxEngine");
  // Compares the sequence too: the parameters stand in the order in which the build adds them.
  EXPECT_EQ(engine.names(), (std::vector<std::u16string>{u"Filename", u"Hash", u"UnicodeSupport", u"Config", u"Script",
                                                         u"JavaScript", u"ChangeDate"}));
  std::vector<bool> binary;
  for (const TvxConfigPart& part : engine.tools.ConfigList)
    if (part.Active) binary.push_back(part.Binary);
  // True for Config, Script and JavaScript, the three values that are added as bytes.
  EXPECT_EQ(binary, (std::vector<bool>{false, false, false, true, true, true, false}));
  // The umlaut must arrive as the two UTF-8 bytes C3 A4, not as a single ANSI byte.
  EXPECT_EQ(engine.tools.GetConfigParam(u"Config").to_ansi_string(), "K\xC3\xA4se=1");
  EXPECT_EQ(engine.tools.GetConfigParam(u"Script").to_ansi_string(), "begin end.");
  EXPECT_FALSE(engine.tools.GetConfigParam(u"UnicodeSupport").to_bool());

  // An unknown engine throws, whereas an unknown resource node below just gives an empty string.
  EXPECT_EQ(thrown_by([&] { m->GetEngine(u"/Export/Nothing", vxOSP_Win32); }),
            "engine /Export/Nothing not found - please check your configuration!");
  EXPECT_EQ(m->GetResourceXML(u"/velmo/Scripts/Nothing"), "");
}

// Files whose digests match are never written again; a deleted zip, or a
// library changed on disk, is written anew and its digest recorded.
TEST_P(ClientCaches, RebuildsRewriteOnlyWhatChanged) {
  // One engine per platform and kind, so that a change to one can be told from the untouched files
  // of the other.
  engine_node(kExportEngines + u"/Archive", {{u" Win32", "MZ archive"}});
  engine_node(kUserexitEngines + u"/Check", {{u" Win64", "MZ check"}});
  std::unique_ptr<TvxTULMManager> m = manager();
  m->UpdateCache(true);
  const std::vector<std::string> files = {supply("Win32/ExportArchive.dll"), supply("Win32/ExportArchive.zip"),
                                          supply("Win64/UserexitsCheck.dll"), supply("Win64/UserexitsCheck.zip")};
  const auto old = old_time();
  // Back-dates the four files; from here on an unchanged time means that the file was not written
  // again.
  for (const std::string& file : files) std::filesystem::last_write_time(file, old);
  // Userexits are built before Export, so Check is package 0 and Archive package 1, the reverse of
  // the order in the file list.
  const TIdType check_zip = m->ClientCaches()->EnginePackages[0].ZipHash;
  const TIdType archive_zip = m->ClientCaches()->EnginePackages[1].ZipHash;
  auto zip_digest = [](const std::string& file) { return TIdType(md5_of(file_bytes(utf8_to_utf16(file)))); };
  EXPECT_EQ(archive_zip, zip_digest(files[1]));

  // This rebuild finds the libraries matching the store and the zips matching the digests taken
  // over from the first snapshot.
  m->UpdateCache(true);
  for (const std::string& file : files) EXPECT_EQ(std::filesystem::last_write_time(file), old) << file;
  EXPECT_EQ(m->ClientCaches()->EnginePackages[0].ZipHash, check_zip);
  EXPECT_EQ(m->ClientCaches()->EnginePackages[1].ZipHash, archive_zip);

  // A deleted zip, and a library changed on disk (its zip untouched).
  std::filesystem::remove(files[1]);
  // The altered library no longer matches LibraryHash, while its zip still matches the recorded
  // digest.
  write_bytes_file(files[2], "tampered");
  // With the old time restored, just the content can show that the file was changed.
  std::filesystem::last_write_time(files[2], old);
  m->UpdateCache(true);
  EXPECT_EQ(file_bytes(utf8_to_utf16(files[0])), "MZ archive");
  // A missing zip alone must not cause its library to be written again.
  EXPECT_EQ(std::filesystem::last_write_time(files[0]), old);
  ASSERT_TRUE(std::filesystem::exists(files[1]));
  EXPECT_EQ(m->ClientCaches()->EnginePackages[1].ZipHash, zip_digest(files[1]));
  EXPECT_EQ(file_bytes(utf8_to_utf16(files[2])), "MZ check");
  // The zip was intact and its digest still matched, yet it has to be new: the build removes the
  // zip whenever it rewrites the library.
  EXPECT_NE(std::filesystem::last_write_time(files[3]), old);
  EXPECT_EQ(m->ClientCaches()->EnginePackages[0].ZipHash, zip_digest(files[3]));
  // No temporary zip is left beside the real ones.
  size_t entries = 0;
  // Each regular file adds one. Win64 holds the library and zip of Check, hence 2; a leftover
  // ".vxtmp-" file would raise the count.
  for (const auto& entry : std::filesystem::directory_iterator(supply("Win64"))) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2u);
}

// Without ForceUpdate nothing changes; while a rebuild waits before its
// swap every getter answers from the old caches.
TEST_P(ClientCaches, GettersAnswerFromTheOldCachesUntilTheSwap) {
  engine_node(kExportEngines + u"/Archive", {{u" Win32", "MZ archive"}});
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // Queue and scheme look-ups fail although the queue is configured, because no forced rebuild has
  // filled the caches yet.
  EXPECT_EQ(thrown_by([&] { m->GetApplicationPropertiesXML(u"/QUARNEL/Invoices"); }),
            "application /QUARNEL/Invoices not found - please check your configuration!");
  EXPECT_EQ(thrown_by([&] { m->GetFieldSchemeXML(u"/Head"); }),
            "field scheme /Head not found - please check your configuration!");
  // The store's node cache answers the Basics path; a rebuild without
  // ForceUpdate does not reset it.
  m->GetStackId();
  const uint64_t resolved = TvxTULMManagerSeam::store_level_queries(*m);
  m->GetStackId();
  // Shows that a repeated call costs no store query. Without this the comparison after
  // UpdateCache(false) would prove nothing, so it is an ASSERT.
  ASSERT_EQ(TvxTULMManagerSeam::store_level_queries(*m), resolved);
  m->UpdateCache(false);
  m->GetStackId();
  EXPECT_EQ(TvxTULMManagerSeam::store_level_queries(*m), resolved);
  EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL/Invoices"), -1);
  // The call without force must not touch the disk either.
  EXPECT_FALSE(std::filesystem::exists(supply("Win32/ExportArchive.dll")));

  // Proves that the hook ran; otherwise the expectations inside it could be left out unnoticed.
  bool held = false;
  // The hook runs inside UpdateCache on the same thread. The getters in it can take FConfigLock
  // shared because the rebuild has not locked it yet; with the lock already held they could not
  // proceed.
  TvxTULMManagerSeam::before_cache_swap(*m, [&] {
    held = true;
    EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL/Invoices"), -1);
    EXPECT_EQ(m->GetEngineIntId(u"/Export/Archive", vxOSP_Win32), -1);
    EXPECT_EQ(thrown_by([&] { m->GetEngineConfigXML(u"/Export/Archive", vxOSP_Win32); }),
              "engine /Export/Archive not found - please check your configuration!");
  });
  m->UpdateCache(true);
  EXPECT_TRUE(held);
  // The rebuild began with a reset of the node cache.
  const uint64_t rebuilt = TvxTULMManagerSeam::store_level_queries(*m);
  m->GetStackId();
  // A higher count means that GetStackId had to go to the store again and was not answered from
  // the node cache.
  EXPECT_GT(TvxTULMManagerSeam::store_level_queries(*m), rebuilt);
  EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL/Invoices"), 0);
  EXPECT_EQ(m->GetEngineIntId(u"/Export/Archive", vxOSP_Win32), 0);

  // A failed rebuild leaves the caches as they were.
  TvxTULMManagerSeam::before_cache_swap(*m, [] { throw Exception("held up"); });
  // Switching the queue off makes the outcome visible: a swapped-in rebuild would drop the
  // application, so index 0 below can come from the old caches alone.
  set_values(kTulmQueues + u"/QUARNEL/Invoices", {{u"Active", Variant(false)}});
  // The exception comes after the three build steps but before the swap, and UpdateCache passes it
  // on to the caller.
  EXPECT_EQ(thrown_by([&] { m->UpdateCache(true); }), "held up");
  EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL/Invoices"), 0);
}

// --- Client scripts and resources ----------------------------------------------------------------

TEST_P(ClientCaches, ClientScriptsFollowRedirectsAndMergeIncludes) {
  std::unique_ptr<TvxTULMManager> m = manager();
  // Loads a node into a new script object but reuses the caller's include list, so entries of an
  // earlier load would show up if they were not cleared.
  auto load = [&](const std::u16string& node, TvxIncludeScripts& includes) {
    TvxClientScript script;
    m->LoadClientScript(node, 0, script, includes);
    return script;
  };
  TvxIncludeScripts includes;

  // Includes A and B (B stored locked), then the own text.
  set_values(kScripts + u"/Lib/A", {{u"Script", Variant(u"a")}, {u"Resource JavaScript", Variant(u"ja")}});
  set_values(kScripts + u"/Lib/B",
             {{u"Script", Variant(ansi_to_utf16(TvxScriptTools::LockScript("b", "pw")))}, {u"Secured", Variant(true)}});
  // The blanks around Include1 must not matter: the list below names the node as "/Lib/B".
  set_values(kScripts + u"/Main", {{u"Script", Variant(u"s")},
                                   {u"Resource JavaScript", Variant(u"js")},
                                   {u"Include0", Variant(u"/Lib/A")},
                                   {u"Include1", Variant(u" /Lib/B ")}});
  TvxClientScript main = load(kScripts + u"/Main", includes);
  // Includes come first in their numbered order, then the own text, joined by CR LF. The locked
  // include contributes its plain text.
  EXPECT_EQ(unlocked(main.Delphi), "a\r\nb\r\ns");
  // The returned script itself must be locked, not the readable text.
  EXPECT_NE(main.Delphi, "a\r\nb\r\ns");
  // Just Pascal text is merged. An include's JavaScript stays with its entry in the include list,
  // as "ja" does below.
  EXPECT_EQ(main.Java, "js");
  ASSERT_EQ(includes.size(), 2u);
  EXPECT_EQ(u8(includes[0].Node), "/Lib/A");
  EXPECT_EQ(includes[0].Java, "ja");
  EXPECT_EQ(u8(includes[1].Node), "/Lib/B");

  // An empty Include0 ends the list before Include1.
  set_values(kScripts + u"/Gap",
             {{u"Script", Variant(u"s")}, {u"Include0", Variant(u" ")}, {u"Include1", Variant(u"/Lib/A")}});
  EXPECT_EQ(unlocked(load(kScripts + u"/Gap", includes).Delphi), "s");
  // The list still held the two entries of Main before this load, so it has to be emptied by the
  // call.
  EXPECT_TRUE(includes.empty());

  // A redirect gives the target's merged text alone.
  set_values(kScripts + u"/Moved", {{u"Redirect", Variant(kScripts + u"/Main")},
                                    {u"Script", Variant(u"old")},
                                    {u"Resource JavaScript", Variant(u"old js")},
                                    {u"Include0", Variant(u"/Lib/A")}});
  TvxClientScript moved = load(kScripts + u"/Moved", includes);
  // The script, JavaScript and Include0 of Moved are ignored. The target's JavaScript "js" and its
  // include list are not handed on either, as the next two lines show.
  EXPECT_EQ(unlocked(moved.Delphi), "a\r\nb\r\ns");
  EXPECT_EQ(moved.Java, "");
  EXPECT_TRUE(includes.empty());

  // Eleven scripts, each redirecting to the next: the eleventh's own text.
  for (int i = 0; i < 11; ++i)
    set_values(kScripts + u"/Chain/" + utf8_to_utf16(std::to_string(i)),
               {{u"Script", Variant(utf8_to_utf16("text " + std::to_string(i)))},
                {u"Redirect", Variant(kScripts + u"/Chain/" + utf8_to_utf16(std::to_string((i + 1) % 11)))}});
  // Script 10 points back to script 0 and closes a ring. Starting at 0, ten redirects are followed
  // and the eleventh script is taken as it is, which gives "text 10" instead of an endless loop.
  EXPECT_EQ(unlocked(load(kScripts + u"/Chain/0", includes).Delphi), "text 10");
}

TEST_P(ClientCaches, ResourcePackagesMergeIncludesResourceNodeAndOwnValues) {
  std::unique_ptr<TvxTULMManager> m = manager();
  // None of the three spellings of JavaScript may turn up in the package, so the name is filtered
  // regardless of case; the script's own "Resource JavaScript" is left out as well.
  set_values(u"/velmo/Resources/Shared", {{u"JavaScript", Variant(u"1")},
                                          {u"javascript", Variant(u"2")},
                                          {u"JAVASCRIPT", Variant(u"3")},
                                          {u"Logo", Variant(u"shared")},
                                          {u"Banner", Variant(u"banner")}});
  set_values(kScripts + u"/Lib/Base", {{u"Resource Logo", Variant(u"include")}, {u"Resource Inc", Variant(u"inc")}});
  set_values(kScripts + u"/Main", {{u"Include0", Variant(u"/Lib/Base")},
                                   {u"Resources", Variant(u"/Shared")},
                                   {u"Resource JavaScript", Variant(u"js")},
                                   {u"Resource Logo", Variant(u"own")}});
  // A local set of caches: the builder writes to the one it is given, so no rebuild is needed and
  // the manager's snapshot stays as it is.
  TvxClientCaches fresh;
  m->BuildResourcePackage(fresh, kScripts + u"/Main");
  const int32_t index = m->FindResourcePackage(fresh, kScripts + u"/Main");
  ASSERT_GE(index, 0);
  std::vector<std::string> resources;
  for (const TvxScriptResource& r : fresh.ScriptResources[static_cast<size_t>(index)].Resources)
    resources.push_back(u8(r.Name) + "=" + u8(r.Content.to_string()));
  // Logo is given three times, by the include, by Shared and by Main. Main's own value wins, and
  // there is one entry, ahead of Banner, which just Shared has.
  EXPECT_EQ(resources, (std::vector<std::string>{"Inc=inc", "Logo=own", "Banner=banner"}));
  ClientConfig package(fresh.ScriptResources[static_cast<size_t>(index)].XML);
  EXPECT_EQ(package.root, u"vxResources");
  EXPECT_EQ(package.text(u"Logo"), u"own");

  // Two scripts that include each other: each node's resources once.
  set_values(kScripts + u"/Ping", {{u"Include0", Variant(u"/Pong")}, {u"Resource Ping", Variant(u"1")}});
  set_values(kScripts + u"/Pong", {{u"Include0", Variant(u"/Ping")}, {u"Resource Pong", Variant(u"2")}});
  m->BuildResourcePackage(fresh, kScripts + u"/Ping");
  const int32_t ping = m->FindResourcePackage(fresh, kScripts + u"/Ping");
  ASSERT_GE(ping, 0);
  // One resource from Ping and one from Pong. The circle of includes has to end without repeating
  // either.
  EXPECT_EQ(fresh.ScriptResources[static_cast<size_t>(ping)].Resources.size(), 2u);

  // The list grows to 1000 slots, and with the 1001st node to 1500.
  EXPECT_EQ(fresh.ScriptResources.size(), 1000u);
  // Main and Ping hold slots 0 and 1, so Many/0 to Many/998 take slots 2 to 1000. The last one no
  // longer fits into 1000 slots and makes the list grow.
  for (int i = 0; i < 999; ++i) m->BuildResourcePackage(fresh, kScripts + u"/Many/" + utf8_to_utf16(std::to_string(i)));
  EXPECT_EQ(fresh.ScriptResources.size(), 1500u);
  // The size counts free slots as well, so the look-up is what shows where the node went.
  EXPECT_EQ(m->FindResourcePackage(fresh, kScripts + u"/Many/998"), 1000);
}

TEST_P(ClientCaches, RecognitionFormsWithZonesAndScaleUnit) {
  std::unique_ptr<TvxTULMManager> m = manager();
  struct Case {
    std::u16string unit;
    std::string scale;
  };
  // Just the exact spelling "Twips" is recognised; a different case or an empty unit falls back to
  // Pixel.
  const std::vector<Case> cases = {{u"Twips", "Twips"}, {u"twips", "Pixel"}, {u"", "Pixel"}};
  TvxClientCaches fresh;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::u16string form = u"/Form" + utf8_to_utf16(std::to_string(i));
    set_values(u"/velmo/Schemes/Recognition" + form, {{u"Unit", Variant(cases[i].unit)}});
    // Each newly loaded form is appended, so the returned index equals the loop counter.
    const int32_t index = m->LoadRecognitionForm(fresh, form);
    ASSERT_EQ(index, static_cast<int32_t>(i));
    EXPECT_EQ(fresh.RecognitionForms[i].ScaleUnit, cases[i].scale) << u8(cases[i].unit);
  }
  // Loading a known form again returns its old index. Neither this call nor the one for the
  // missing form adds an entry, so the size stays 3.
  EXPECT_EQ(m->LoadRecognitionForm(fresh, u"/Form1"), 1);
  EXPECT_EQ(m->LoadRecognitionForm(fresh, u"/Missing"), -1);
  EXPECT_EQ(fresh.RecognitionForms.size(), 3u);
}

// --- Applications and field schemes -------------------------------------------------------------------

class ClientPackages : public ClientCaches {
 protected:
  // Fills the store with one connected set-up: queues that inherit, a form with a zone and script,
  // and fields with userexits and scripts. The tests run the rebuild themselves.
  void SetUp() override {
    ClientCaches::SetUp();
    // A skip or fatal failure in the base SetUp leaves that function but not this one, so it has
    // to be asked for before the store is used.
    if (IsSkipped() || HasFatalFailure()) return;
    engine_node(kRecognitionEngines + u"/OCR", {{u" Win32", "MZ ocr"}});
    // Zone exists for Win64 alone and OCR for Win32 alone; the application test expects a block
    // for both.
    engine_node(kRecognitionEngines + u"/Zone", {{u" Win64", "MZ zone"}});
    engine_node(kUserexitEngines + u"/Lookup", {{u" Win32", "MZ lookup"}});
    set_values(kScripts + u"/Addins/Check", {{u"Script", Variant(u"check")}, {u"Resource Icon", Variant(u"icon")}});
    set_values(kScripts + u"/Recognition/Read", {{u"Script", Variant(u"read")}});
    set_values(u"/velmo/Schemes/Recognition/Form",
               {{u"Unit", Variant(u"Twips")}, {u"ProcessScript", Variant(u"/Read")}});
    set_values(u"/velmo/Schemes/Recognition/Form/Total", {{u"RecognitionEngine", Variant(u"/Zone")},
                                                          {u"CompletePage", Variant(true)},
                                                          {u"Zone", Variant(u"10,20,x")},
                                                          {u"TargetField", Variant(u"Amount")}});
    // Base supplies what Child inherits. It leaves out Addin1 and names an export engine that does
    // not exist, to test a gap in the add-ins and an unknown engine.
    queue_node(u"/QUARNEL/Base", {{u"Id", Variant(u"QBASE")},
                                  {u"Active", Variant(true)},
                                  {u"Roles", Variant(u"base roles")},
                                  {u"Description", Variant(u"base")},
                                  {u"Addin0 Caption", Variant(u"Check it")},
                                  {u"Addin0 Script", Variant(u"/Check")},
                                  {u"Addin0 Shortcut", Variant(u"F5")},
                                  {u"Addin2 Caption", Variant(u"Never")},
                                  {u"RecognitionScheme", Variant(u"/Form")},
                                  {u"SCOEngine", Variant(u"/OCR")},
                                  {u"SAPExportservice", Variant(u"/Nowhere")},
                                  {u"HeaderFieldScheme", Variant(u"/Head")},
                                  {u"TableFieldScheme", Variant(u"/Lines")}});
    // Gives its own id, roles and description and takes the rest from Base; the blanks around the
    // parent path are deliberate.
    queue_node(u"/QUARNEL/Child", {{u"Id", Variant(u"QCHILD")},
                                   {u"Active", Variant(true)},
                                   {u"Parent", Variant(u" /QUARNEL/Base ")},
                                   {u"Roles", Variant(u"child roles")},
                                   {u"Description", Variant(u"child")}});
    queue_node(u"/QUARNEL/Off", {{u"Id", Variant(u"QOFF")}, {u"Active", Variant(false)}});
    queue_node(u"/KAVLO/Table", {{u"Id", Variant(u"QTAB")},
                                 {u"Active", Variant(true)},
                                 {u"HeaderFieldScheme", Variant(u"/Missing")},
                                 {u"TableFieldScheme", Variant(u"/Head")}});
    const std::u16string head = u"/velmo/Schemes/Fields/Head";
    // The field list names A and B although the scheme also has C and D, which are still expected
    // in the document.
    set_values(head, {{u"RQUser", Variant(u"rq")}, {u"RQPassword", Variant(u"secret")}, {u"Fields", Variant(u"A;B")}});
    set_values(head + u"/A", {{u"Userexit", Variant(u"/Lookup,1")}});
    // A userexit counts when its value has a comma after the engine name, so "/Zone" on its own
    // names no engine.
    set_values(head + u"/B", {{u"UserexitTable", Variant(u"/Lookup,2")}, {u"UserexitPlain", Variant(u"/Zone")}});
    // C carries its script in the field itself, whereas D names a node below Scripts; the two take
    // different forms in the document.
    set_values(head + u"/C", {{u"ScriptActive", Variant(true)}, {u"Script", Variant(u"inline")}});
    set_values(head + u"/D", {{u"ScriptActive", Variant(true)}, {u"ScriptName", Variant(u"/Fields/Rule")}});
    set_values(kScripts + u"/Fields/Rule", {{u"Script", Variant(u"rule")}, {u"Include0", Variant(u"/Lib/X")}});
    set_values(kScripts + u"/Lib/X", {{u"Script", Variant(u"x")}, {u"Resource JavaScript", Variant(u"xjs")}});
  }
};

TEST_P(ClientPackages, ApplicationsCarryQueueAddinsFormAndEngines) {
  std::unique_ptr<TvxTULMManager> m = manager();
  m->UpdateCache(true);
  // An inactive queue makes no package, and neither does /QUARNEL, which is just the folder above
  // the queues.
  EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL/Off"), -1);
  EXPECT_EQ(m->GetApplicationIntId(u"/QUARNEL"), -1);
  const int32_t child = m->GetApplicationIntId(u"/QUARNEL/Child");
  ASSERT_GE(child, 0);
  // Path and id lead to the same package.
  EXPECT_EQ(m->GetApplicationIntId(u"QCHILD"), child);
  EXPECT_EQ(m->GetApplicationIntId(u"/quarnel/child"), -1);
  // The temporary pointer is gone after this line. The reference stays valid because the manager
  // still owns the snapshot and this test runs no further rebuild.
  const TvxApplicationPackage& package = m->ClientCaches()->ApplicationPackages[static_cast<size_t>(child)];
  EXPECT_EQ(package.Id, TIdType("QCHILD"));
  EXPECT_EQ(u8(package.Application), "/QUARNEL/Child");
  // Child does not set a header scheme; it comes from Base.
  EXPECT_EQ(u8(package.HeaderFieldScheme), "/Head");

  ClientConfig app(m->GetApplicationPropertiesXML(u"QCHILD"));
  ASSERT_TRUE(app.ok);
  EXPECT_EQ(app.root, u"vxApplication");
  // The name is stored in key form and has to be converted before it can be compared with the
  // visible path.
  EXPECT_EQ(u8(TvxConfigManager::Convert2VisKey(app.text(u"Name"))), u8(kTulmQueues) + "/QUARNEL/Child");
  EXPECT_EQ(app.text(u"Application/Id"), u"QCHILD");
  EXPECT_EQ(app.text(u"Application/Roles"), u"child roles");
  // Child sets both roles and description, yet the description comes from Base while the roles are
  // its own.
  EXPECT_EQ(app.text(u"Application/Description"), u"base");
  // Base and Child both have an Id, but the merged document may hold a single one, that of Child.
  EXPECT_EQ(app.count(u"Application/Id"), 1u);
  // The add-in values move to a section of their own and must not stay among the application's
  // properties.
  EXPECT_FALSE(app.has(u"Application/Addin0 Caption"));
  // Add-ins up to the first missing caption.
  EXPECT_EQ(app.text(u"Addins/0/ScriptNode"), u"/Scripts/Addins/Check");
  EXPECT_EQ(app.text(u"Addins/0/Caption"), u"Check it");
  EXPECT_EQ(app.text(u"Addins/0/Shortcut"), u"F5");
  EXPECT_FALSE(app.has(u"Addins/1/Caption"));
  // Base does have a caption for add-in 2, but the missing caption of add-in 1 stops the listing
  // before it.
  EXPECT_FALSE(app.has(u"Addins/2/Caption"));
  EXPECT_EQ(unlocked(utf16_to_ansi(app.text(u"Scripts/Addins/Check/Script"))), "check");
  EXPECT_EQ(app.text(u"Scripts/Addins/Check/Resources/Icon"), u"icon");
  // The recognition form with its zone, script and engines.
  EXPECT_EQ(app.text(u"Schemes/Recognition/Unit"), u"Twips");
  EXPECT_EQ(app.text(u"Schemes/Recognition/ScriptNode"), u"/Scripts/Recognition/Read");
  EXPECT_EQ(unlocked(utf16_to_ansi(app.text(u"Scripts/Recognition/Read/Script"))), "read");
  // From "10,20,x" the first two numbers are kept, the unreadable third becomes -1 and the absent
  // fourth 0.
  EXPECT_EQ(app.text(u"Schemes/Recognition/Zones/0/Zone"), u"10,20,-1,0");
  EXPECT_EQ(app.text(u"Schemes/Recognition/Zones/0/TargetField"), u"Amount");
  // This engine is named by the zone of the recognition form, the OCR one below by the queue's
  // SCOEngine value.
  EXPECT_EQ(u8(app.text(u"Engines/Recognition/Zone/Hash")), TvxMD5::GetMD5FromString("MZ zone"));
  EXPECT_EQ(u8(app.text(u"Engines/Recognition/OCR/Hash")), TvxMD5::GetMD5FromString("MZ ocr"));
  // An engine name without a package leaves no block and does not make the rebuild fail.
  EXPECT_FALSE(app.has(u"Engines/Export/Nowhere/Hash"));
  // Nobody loaded the form directly: building the applications did, and the same goes for the
  // add-in's resources below.
  EXPECT_EQ(m->GetRecognitionFormIntId(u"/Form"), 0);
  EXPECT_GE(m->GetResourceIntId(kScripts + u"/Addins/Check"), 0);
  ClientConfig resources(m->GetResourceXML(kScripts + u"/Addins/Check"));
  EXPECT_EQ(resources.text(u"Icon"), u"icon");

  ClientConfig info(m->GetApplicationInfoXML(u"/QUARNEL/Child"));
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.root, u"vxQueueInfo");
  EXPECT_EQ(info.names(), (std::vector<std::u16string>{u"Id", u"Name", u"Description", u"DocumentCount",
                                                       u"StackBlobCount", u"ReserveBlobCount"}));
  EXPECT_EQ(info.text(u"Id"), u"QCHILD");
  // No document was stored for the queue, so the count is present and zero instead of being left
  // out.
  EXPECT_EQ(info.text(u"DocumentCount"), u"0");
  // The inactive queue is not found among the work queues either, and the message has the same
  // wording as that of the package getter.
  EXPECT_EQ(thrown_by([&] { m->GetApplicationInfoXML(u"/QUARNEL/Off"); }),
            "application /QUARNEL/Off not found - please check your configuration!");
}

TEST_P(ClientPackages, FieldSchemesWithUserexitEnginesAndScripts) {
  std::unique_ptr<TvxTULMManager> m = manager();
  m->UpdateCache(true);
  std::vector<std::string> schemes;
  for (const TvxFieldSchemePackage& p : m->ClientCaches()->FieldSchemePackages) schemes.push_back(u8(p.Scheme));
  // Head is named by two applications and built once.
  EXPECT_EQ(schemes, (std::vector<std::string>{"/Missing", "/Head", "/Lines"}));

  ClientConfig head(m->GetFieldSchemeXML(u"/Head"));
  ASSERT_TRUE(head.ok);
  EXPECT_EQ(head.root, u"vxFieldScheme");
  EXPECT_EQ(head.text(u"RQUser"), u"rq");
  EXPECT_EQ(head.text(u"FieldSequence"), u"A;B");
  EXPECT_EQ(head.text(u"Fields/A/Userexit"), u"/Lookup,1");
  // Two fields name Lookup: one block; a value without a comma names none.
  EXPECT_EQ(head.count(u"Engines/Userexits/Lookup/Hash"), 1u);
  EXPECT_FALSE(head.has(u"Engines/Userexits/Zone/Hash"));
  // An inline script is locked, with an empty JavaScript beside it.
  EXPECT_EQ(unlocked(utf16_to_ansi(head.text(u"Fields/C/Script"))), "inline");
  // Compared with the plain text as well, so that an inline script passed through unlocked would
  // be noticed.
  EXPECT_NE(head.text(u"Fields/C/Script"), u"inline");
  EXPECT_TRUE(head.has(u"Fields/C/JavaScript"));
  EXPECT_EQ(head.text(u"Fields/C/JavaScript"), u"");
  // A named script: its node in the document and its block below Scripts.
  EXPECT_EQ(head.text(u"Fields/D/ScriptNode"), u"/Scripts/Fields/Rule");
  // The include's text is merged in front of the rule's own, as for any client script.
  EXPECT_EQ(unlocked(utf16_to_ansi(head.text(u"Scripts/Fields/Rule/Script"))), "x\r\nrule");
  EXPECT_EQ(head.text(u"Scripts/Fields/Rule/Includes/Include0"), u"/Lib/X");
  // The JavaScript of an include is not merged into the including script; it has its own block
  // under the include's node.
  EXPECT_EQ(head.text(u"Scripts/Lib/X/JavaScript"), u"xjs");

  // A scheme that does not exist: Name and empty values, and the store
  // gains its node.
  ClientConfig missing(m->GetFieldSchemeXML(u"/Missing"));
  // The getter answers with a document instead of throwing, because the rebuild made a package for
  // the scheme that a queue names.
  EXPECT_EQ(missing.text(u"Name"), u"/Missing");
  EXPECT_EQ(missing.text(u"RQUser"), u"");
  EXPECT_FALSE(missing.has(u"Fields"));
  EXPECT_TRUE(store().NodeExists(u"/velmo/Schemes/Fields/Missing", false));
}

VX_INSTANTIATE_DB_ENGINES(ClientCaches);
// An instantiation belongs to one test suite, so the derived fixture needs its own or its tests
// would not run on the engines.
VX_INSTANTIATE_DB_ENGINES(ClientPackages);

}  // namespace
}  // namespace vx::test
