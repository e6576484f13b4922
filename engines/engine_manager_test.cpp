// The engine manager's construction, download and registry, on the fake
// plug-in and the installed layout's SQLite store.
#include "engines/vx_engine_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <cctype>

#include "engines/engine_manager_test_util.h"
#include "foundation/vx_files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/unique_fd.h"
#include "platform/versioninfo/images_test_util.h"
#include "platform/versioninfo/version_block.h"
#include "testing/basic_test_util.h"
#include "testing/list_test_util.h"

namespace vx::test {
namespace {

// Checks how the manager starts on a fresh and on an unreachable store, and how DownloadEngine
// turns library bytes from the store into a local file, a registry entry and a running engine.
// Most tests fill a store node, download, and compare the message, the entry, the file and the
// plug-in's log. In that log a line beginning with 100| marks an initialization and one with 900|
// a finalization. Once an engine is registered, changes in the store count only after ForceUpdate.
const std::u16string kCommon = u"/velmo/Software/Basics/Common";
const std::u16string kConv1 = kConversionFolder + u"Conv1/";

// Gives the permission bits without the file type, so a regular file with mode 0100600 gives 0600.
// A failed stat gives -1, which equals no mode.
int mode_of(const std::u16string& path) {
  struct stat info {};
  if (::stat(vx::utf16_to_utf8(path).c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

using EngineManagerConstruction = EngineManagerTest;

TEST_F(EngineManagerConstruction, CreatesTheCommonSettingsOnAFreshStore) {
  TvxEngineManager& m = manager();
  EXPECT_EQ(m.Version, "8.6.1");
  EXPECT_TRUE(m.DefEnginePath.ends_with(u"-000~~~/Linux64/")) << u8(m.DefEnginePath);
  EXPECT_EQ(m.EngineLeaseTime, 60000u);
  EXPECT_EQ(m.MaxSingleBlobNameLen, 20);
  EXPECT_EQ(m.MaxOutputBlobNameLen, 60);
  EXPECT_EQ(m.DefaultBlobNameTemplate, u"%firstfilename");
  EXPECT_EQ(m.DefaultBlobViewNameTemplate, u"");
  struct Stored {
    std::u16string name, value;
  };
  // Reads through the fixture's own store object, which shows that the constructor wrote the
  // defaults to the store and did not just keep them in its members.
  for (const Stored& s : {Stored{u"EngineLeaseTime", u"60000"}, Stored{u"MaxSingleBlobNameLength", u"20"},
                          Stored{u"MaxOutputBlobNameLength", u"60"},
                          Stored{u"DefaultBlobNameTemplate", u"%firstfilename"},
                          Stored{u"DefaultBlobViewNameTemplate", u""}}) {
    EXPECT_TRUE(store_->ConfigValueExists(kCommon, s.name)) << u8(s.name);
    // The question mark would come back for a missing value; without it, a missing view name
    // template would look like the stored empty one.
    EXPECT_EQ(store_->GetConfigValue(kCommon, s.name, Variant(u"?"), false).to_string(), s.value) << u8(s.name);
  }
  // The work-folder lookup names the x86-64 folder "Win64"; that empty
  // folder is removed again.
  const std::u16string parent = m.DefEnginePath.substr(0, m.DefEnginePath.size() - std::u16string(u"Linux64/").size());
  EXPECT_FALSE(std::filesystem::exists(vx::utf16_to_utf8(parent + u"Win64")));
}

TEST_F(EngineManagerConstruction, RaisesWhenTheStoreCannotBeReached) {
  // Must come before the manager is built, since the constructor already opens the store.
  install(u"Provider=SQLite;Data Source=data/missing.db", false);
  try {
    TvxEngineManager m;
    FAIL() << "no exception";
  } catch (const Exception& error) {
    // Only the beginning is compared, because the connection's own message follows the bracket.
    EXPECT_TRUE(error.Message().starts_with(u"error loading configmanager engine version 5.4.0("))
        << u8(error.Message());
  }
}

using EngineDownload = EngineManagerTest;

TEST_F(EngineDownload, WritesRegistersAndInitializesAnEngine) {
  store_library(kConv1, VX_FAKE_ENGINE_PATH);
  TvxEngineManager& m = manager();
  const std::u16string local = m.DefEnginePath + u"fake_engine_Conv1.so";
  // Constructing the manager only works out the path; the folder appears with the first download.
  ASSERT_FALSE(std::filesystem::exists(vx::utf16_to_utf8(m.DefEnginePath)));

  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  EXPECT_EQ(m.Message.get(), u"engine \"/velmo/Engines/Conversion/Conv1/\" version 1.0 successfully downloaded and initialized");
  // Folder and library are open to their owner only.
  EXPECT_EQ(mode_of(m.DefEnginePath), 0700);
  EXPECT_EQ(mode_of(local), 0600);
  // Outer blanks and case do not matter in the lookup, but the type does, as the next lookup
  // shows.
  const int32_t id = m.GetEngineIntId(vxET_ConversionEngine, u"  conv1 ");
  ASSERT_EQ(id, 0);
  EXPECT_EQ(m.GetEngineIntId(vxET_ExportService, u"Conv1"), -1);
  const std::string id_text = m.Engines[id].Id.str();
  EXPECT_EQ(id_text.size(), 32u);
  EXPECT_EQ(id_text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id_text;
  EXPECT_EQ(m.Engines[id].InterfaceVersion, 4);
  EXPECT_EQ(m.Engines[id].LibraryPath, local);
  EXPECT_EQ(m.Engines[id].EngineDll, u"fake_engine_Conv1.so");
  EXPECT_TRUE(m.Engines[id].FileInfoAvail);
  EXPECT_EQ(m.Engines[id].FileInfo.ProductVersion, u"1.0.0.0");
  EXPECT_EQ(count_log("100|"), 1);

  // Without a refresh the store is not read at all.
  ASSERT_TRUE(store().DeleteConfigTree(kConv1));
  EXPECT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine));
  EXPECT_EQ(m.Message.get(), u"");

  // After a refresh an identical file is neither written nor restarted.
  store_library(kConv1, VX_FAKE_ENGINE_PATH);
  // Marks the engine as stale; without this the restored node would be ignored just like the
  // deleted one.
  m.ForceUpdate();
  EXPECT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine));
  EXPECT_EQ(m.Message.get(), u"existing engine \"/velmo/Engines/Conversion/Conv1/\" (" + local + u") is identical");
  // Still the one initialization from the first download.
  EXPECT_EQ(count_log("100|"), 1);
  // The mark is cleared even though nothing was written, so the next download leaves the store
  // alone again.
  EXPECT_FALSE(m.Engines[id].Update);

  // A lower-case digest never matches the computed one: every refresh
  // writes the file again and restarts the engine.
  std::string hash = store().GetConfigValue(kConv1, u"LibraryHash Linux64", Variant(""), false).to_ansi_string();
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : hash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(store().SetConfigValue(kConv1, u"LibraryHash Linux64", Variant(hash)));
  // Two rounds, because the first one writes the file anew and the second must still see a
  // difference. Round 1 ends with one finalization and two initializations, round 2 with two and
  // three.
  for (int round = 1; round <= 2; ++round) {
    m.ForceUpdate();
    EXPECT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
    EXPECT_EQ(m.Message.get(),
              u"engine \"/velmo/Engines/Conversion/Conv1/\" version 1.0 successfully downloaded and initialized");
    EXPECT_EQ(count_log("900|"), round);
    EXPECT_EQ(count_log("100|"), 1 + round);
  }
}

TEST_F(EngineDownload, WithoutAutoRegisterOnlyWritesTheFile) {
  store_library(kConversionFolder + u"New1/", VX_FAKE_ENGINE_PATH);
  TvxEngineManager& m = manager();
  // The false turns registration off, so the message names no version and no initialization, and
  // the engine gets no id.
  EXPECT_TRUE(m.DownloadEngine(u"New1", vxET_ConversionEngine, u"", false, u""));
  EXPECT_EQ(m.Message.get(), u"engine \"/velmo/Engines/Conversion/New1/\" successfully downloaded");
  EXPECT_EQ(m.GetEngineIntId(vxET_ConversionEngine, u"New1"), -1);
  EXPECT_TRUE(std::filesystem::exists(vx::utf16_to_utf8(m.DefEnginePath + u"fake_engine_New1.so")));
}

TEST_F(EngineDownload, ListsNodesGivesFoldersAndClearsTheEngineFolder) {
  ASSERT_TRUE(store_->SetConfigValue(kConversionFolder + u"A/", u"Description", Variant(u"a")));
  // Only C gets a value, yet its parent B must appear in the list as a node of its own.
  ASSERT_TRUE(store_->SetConfigValue(kConversionFolder + u"B/C/", u"Description", Variant(u"c")));
  TvxEngineManager& m = manager();
  TStringList list;
  // Must be gone afterwards, which shows that the list is cleared and not added to.
  list.Add(u"old");
  EXPECT_TRUE(m.GetEngineList(vxET_ConversionEngine, list));
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"/A", u"/B", u"/B/C"}));
  EXPECT_EQ(TvxEngineManager::GetEngineConfigPathFromType(vxET_UserExit), u"/velmo/Engines/Userexits/");

  store_library(kConv1, VX_FAKE_ENGINE_PATH);
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  EXPECT_TRUE(m.ClearPluginPath());
  // The engine is still loaded here; Linux lets a mapped file be deleted and keeps the mapping
  // alive.
  EXPECT_TRUE(std::filesystem::is_empty(vx::utf16_to_utf8(m.DefEnginePath)));
}

TEST_F(EngineDownload, UnregisteringAndDestructionFinalizeTheEngine) {
  store_library(kConv1, VX_FAKE_ENGINE_PATH);
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  const std::u16string local = m.Engines[0].LibraryPath;
  EXPECT_TRUE(m.UnRegisterEngine(0));
  EXPECT_EQ(count_log("900|"), 1);
  EXPECT_FALSE(m.Engines[0].Registered);
  // The entry stays in the list, so the name is still found under its old id.
  EXPECT_EQ(m.GetEngineIntId(vxET_ConversionEngine, u"Conv1"), 0);
  EXPECT_FALSE(is_mapped(local));
  // Only entry 0 exists at this point, so id 1 is refused.
  EXPECT_FALSE(m.UnRegisterEngine(1));

  store_library(kConversionFolder + u"Conv2/", VX_FAKE_ENGINE_PATH);
  ASSERT_TRUE(m.DownloadEngine(u"Conv2", vxET_ConversionEngine)) << u8(m.Message.get());
  // Conv2 gets index 1, because the unregistered Conv1 still holds 0. The path is copied, as the
  // list is gone after the reset below.
  const std::u16string local2 = m.Engines[1].LibraryPath;
  EXPECT_TRUE(is_mapped(local2));
  manager_.reset();
  // One finalization from unregistering Conv1 and one from destroying the manager with Conv2;
  // Conv1 is not finalized twice.
  EXPECT_EQ(count_log("900|"), 2);
  EXPECT_FALSE(is_mapped(local2));
}


// A PE image (a Windows DLL) with a version resource.
std::string windows_library() {
  // The image carries complete version data, so the refusal in the Pe case below cannot be put
  // down to a missing version resource.
  vx::VersionBlockValues values;
  values.fixed.product_version_ms = vx::version_ms(1, 0);
  // The same pair keys the string table in the next statement, so a reader that follows the
  // translation finds the strings.
  values.translations = {{0x0409, 1200}};
  values.string_tables = {{{0x0409, 1200}, {{u"ProductVersion", u"1.0.0.0"}, {u"OriginalFilename", u"fake.dll"}}}};
  return vx::test_images::make_pe_image(vx::build_version_block(values), true);
}

using EngineLibraryChecks = EngineManagerTest;

TEST_F(EngineLibraryChecks, ChoosesTheSuffixAndRefusesFilesThatAreNoLibraryOfThisMachine) {
  TvxEngineManager& m = manager();
  m.CaptureExportLibraryName = vx::utf8_to_utf16(VX_FAKE_ENGINE_CAPTURE_NAME);
  // Stored only for another platform, so the lookup for Linux64 finds nothing.
  store_library(kConversionFolder + u"W64/", VX_FAKE_ENGINE_PATH, u" Win64");
  // A library stored without a suffix is used when there is none for this platform.
  store_library(kConversionFolder + u"Plain/", VX_FAKE_ENGINE_PATH, u"");
  // The entry without a suffix is a Windows image that would be refused as in the Pe case, so
  // success shows that the Linux64 entry is preferred.
  store_bytes(kConversionFolder + u"Both/", windows_library(), u"");
  store_library(kConversionFolder + u"Both/", VX_FAKE_ENGINE_PATH, u" Linux64");
  store_bytes(kConversionFolder + u"Pe/", windows_library(), u"");
  store_library(kConversionFolder + u"NoVersion/", VX_FAKE_ENGINE_NOVERSION_PATH);
  store_library(kConversionFolder + u"Capture53/", VX_FAKE_ENGINE_CAPTURE53_PATH);
  store_library(kConversionFolder + u"Capture54/", VX_FAKE_ENGINE_CAPTURE54_PATH);
  // A name written on Windows: stem and extension follow the last "\".
  store_library(kConversionFolder + u"WinPath/", VX_FAKE_ENGINE_PATH, u" Linux64", {}, true,
                u"C:\\velmo\\engines\\fake_engine.so");
  const std::u16string no_info = u"error downloading engine from database (cannot load file information from ";
  struct Case {
    std::u16string engine;
    bool result;
    std::u16string message;  // the local file follows when it ends in "from "
    bool file_stays;
  } cases[] = {
      {u"W64", false,
       u"error downloading engine from database (engine \"/velmo/Engines/Conversion/W64/\" not found (Linux64))",
       false},
      {u"Plain", true, u"engine \"/velmo/Engines/Conversion/Plain/\" version 1.0 successfully downloaded and initialized",
       true},
      {u"Both", true, u"engine \"/velmo/Engines/Conversion/Both/\" version 1.0 successfully downloaded and initialized",
       true},
      {u"Pe", false, no_info, false},
      {u"NoVersion", false, no_info, false},
      {u"Capture53", false, u"error downloading engine from database (incompatible engine version)", false},
      {u"Capture54", true,
       u"engine \"/velmo/Engines/Conversion/Capture54/\" version 1.0 successfully downloaded and initialized", true},
      {u"WinPath", true,
       u"engine \"/velmo/Engines/Conversion/WinPath/\" version 1.0 successfully downloaded and initialized", true},
  };
  for (const Case& c : cases) {
    // The engine name goes between stem and extension, so fake_engine.so becomes
    // fake_engine_Plain.so and engines sharing a library name do not overwrite each other.
    const std::u16string local = m.DefEnginePath + u"fake_engine_" + c.engine + u".so";
    EXPECT_EQ(m.DownloadEngine(c.engine, vxET_ConversionEngine), c.result) << u8(c.engine);
    // Messages ending in "from " are completed with the local path and the closing bracket, since
    // the path depends on the test's folder.
    EXPECT_EQ(m.Message.get(), c.message.ends_with(u"from ") ? c.message + local + u")" : c.message) << u8(c.engine);
    // A failed download must leave no file behind at the local path.
    EXPECT_EQ(std::filesystem::exists(vx::utf16_to_utf8(local)), c.file_stays) << u8(c.engine);
  }
}

TEST_F(EngineLibraryChecks, AFileInUseIsKeptAndTheEngineRestartsFromIt) {
  store_library(kConv1, VX_FAKE_ENGINE_PATH);
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  const std::string local = vx::utf16_to_utf8(m.Engines[0].LibraryPath);
  const std::string old_bytes = read_file(local);
  {
    vx::UniqueFd held(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held.valid());
    // The shared lock plays the part of another user of the file. It lasts until held closes the
    // descriptor, so the download has to run inside this block.
    ASSERT_EQ(::flock(held.get(), LOCK_SH), 0);
    // A different build, so its hash differs from the local file; the same bytes would end as
    // identical without any attempt to write.
    store_library(kConv1, VX_FAKE_ENGINE_STDCALL_PATH);
    m.ForceUpdate();
    EXPECT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  }
  EXPECT_EQ(m.Message.get(), u"engine \"/velmo/Engines/Conversion/Conv1/\" version 1.0 successfully downloaded and initialized");
  EXPECT_EQ(count_log("900|"), 1);
  EXPECT_EQ(count_log("100|"), 2);
  // The engine was finalized and initialized again, but from the old file: the new bytes were not
  // written while the lock was held.
  EXPECT_EQ(read_file(local), old_bytes);
  EXPECT_TRUE(m.Engines[0].Initialized);
}

TEST_F(EngineLibraryChecks, ARefreshKeepsDatesThatAreMissingOrNoDate) {
  store_library(conv1_node(), VX_FAKE_ENGINE_PATH);
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  const TDateTime registered = m.Engines[0].CreaDate;
  const TDateTime changed = m.Engines[0].ChangeDate;
  // The node holds no creation date, yet the entry gets a positive one at registration.
  EXPECT_GT(registered, 0);
  // Text that is no date must neither fail the download nor overwrite the date already in the
  // entry.
  ASSERT_TRUE(store().SetConfigValue(conv1_node(), u"CreationDate", Variant(u"no date")));
  m.ForceUpdate();
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  EXPECT_EQ(m.Engines[0].CreaDate, registered);
  EXPECT_EQ(m.Engines[0].ChangeDate, changed);
  // Day 40000 at noon, as the fraction is the part of the day; the value is exact in binary, so it
  // can be compared for equality.
  ASSERT_TRUE(store().SetConfigValue(conv1_node(), u"CreationDate", Variant::FromDate(40000.5)));
  m.ForceUpdate();
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  // The library bytes have not changed, so a valid date is taken over even when the file itself is
  // identical.
  EXPECT_EQ(m.Engines[0].CreaDate, 40000.5);
}

}  // namespace
}  // namespace vx::test
