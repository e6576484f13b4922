/*
 * Runs the three settings loaders against a real configuration store in a temporary installation
 * and checks both ends: what lands in the daemon context and what is written back to the store. A
 * test puts raw values into the store, calls a loader on the context, then reads the settings
 * snapshot or the shared tables, and in places the store itself. The fixture builds store and
 * context anew for each test, so a value set in one test is not seen by the next. Within a test,
 * values stay in the store from one load to the next, which the reload checks rely on.
 */
#include "daemon/daemon_settings_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The paths have to name the nodes the loaders read: a value set under any other path would be
// ignored and the loader would fall back to its default. Tests append child names such as
// "/Group/Mail" to kHotFolders and kTasks.
constexpr char16_t kBasics[] = u"/velmo/Software/velmo kesp daemon/Basics";
constexpr char16_t kCommon[] = u"/velmo/Software/Basics/Common";
constexpr char16_t kHotFolders[] = u"/velmo/Software/velmo kesp daemon/Hot folders";
constexpr char16_t kTasks[] = u"/velmo/Software/velmo kesp daemon/Tasks";

// A daemon context on a fresh SQLite store of an installation in a temp
// folder: console tools, the configuration store (raising, as the daemon
// makes it), two local addresses and a processor count of 6.
class SettingsLoaderTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
    // The context opens the configuration store, so the installation has to be in place first.
    // Instance 0 plays the primary in these tests.
    context_ = make_context(0);
    store_ = context_->ConfigManager.get();
  }
  void TearDown() override {
    // The context owns the open store, so it is released before the base class tears down the
    // installation beneath it. From here on store_ points to nothing valid.
    context_.reset();
    InstalledLayoutTest::TearDown();
  }

  // Takes the instance number so that a test can hold a primary and a secondary at once. Each
  // context gets a configuration manager of its own, built with the same arguments; the loaders
  // are handed the context and nothing else, so whatever they need has to be set here.
  std::unique_ptr<TDaemonContext> make_context(int32_t instance_id) {
    TDaemonOptions options;
    options.InstanceId = instance_id;
    auto context = std::make_unique<TDaemonContext>(options);
    context->InstanceId = instance_id;
    // Log settings as the fresh store has them: the loader then changes
    // none of them while the log thread reads them.
    context->ConsoleTools = vx::test::make_memory_console_tools();
    context->ConsoleTools->LogToFile = true;
    context->ConsoleTools->LogFile = vx::utf8_to_utf16(base_ + "/log/test");
    context->ConfigManager = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
    context->ConfigManager->RaiseExceptions = true;
    // Fixed addresses and a fixed processor count keep the expected values independent of the
    // machine: the addresses come back in TrustedAddresses, the 6 as the default of
    // MaxParallelTasks.
    context->LocalAddresses = {u"192.168.7.7", u"127.0.0.1"};
    context->ProcessorCount = [] { return 6; };
    return context;
  }

  // A failed ASSERT_TRUE returns from this helper only. The test is marked as failed but runs on,
  // so later mismatches may just follow from a value that was not stored.
  void set(const char16_t* node, const char16_t* name, Variant value) {
    ASSERT_TRUE(store_->SetConfigValue(node, name, value)) << u8(name);
  }
  // Asks the store directly instead of the loaded settings, so it shows what a loader wrote back.
  // The map sorts by name, which makes comparisons independent of the store's order, and values
  // are compared as text: a boolean reads "True", a number "4".
  std::map<std::string, std::string> node_values(const std::u16string& node) {
    TProperties properties;
    EXPECT_TRUE(store_->GetNodeProperties(node, properties, true, false, false, u"", "", false, false, false));
    std::map<std::string, std::string> values;
    for (const TProperty& p : properties) values[u8(p.Name)] = u8(p.Value.to_string());
    return values;
  }
  // Returns the snapshot current at the time of the call. A load publishes a new one, so call this
  // again after each load instead of keeping the pointer.
  std::shared_ptr<const TDaemonSettings> settings() { return context_->Settings.Get(); }

  std::unique_ptr<TDaemonContext> context_;
  // Borrowed from context_, which owns the manager; valid only between SetUp and TearDown.
  TvxConfigManager* store_ = nullptr;
};

// Compares the whole node, so a loader that starts to write one more default, or stops writing
// one, fails here even if the loaded settings stay the same.
TEST_F(SettingsLoaderTest, AFreshStoreGetsEveryValueThatIsCreatedWhenMissingAndNoOther) {
  LoadBaseConfiguration(*context_);
  const std::map<std::string, std::string> expected = {
      {"LogToFile", "True"},
      {"LogLevel", "4"},
      {"ExportRetries", "10"},
      {"RetryTime", "1"},
      {"WorkThreadPriority", "3"},
      {"ProcessInterval", "10"},
      {"HotFolderInterval", "10"},
      {"UploadEnabled", "True"},
      {"IndexLog", "True"},
      {"MergeIdenticalDocuments", "False"},
      {"AcceptExternalRequests", "False"},
      {"UseTrustedIpList", "True"},
      {"OperatingTime", ""},
      {"ManageOperatingTime", "False"},
      {"MaxParallelTasks", "6"},
      {"AllowNoBlobsConversion", "False"},
      {"CreateBackup", "False"},
      {"BackupPath", root_ + "backup/"},
      {"TrustedIpList", ""},
      {"BlobDestination", "FILESYSTEM"},
  };
  EXPECT_EQ(node_values(kBasics), expected);
  EXPECT_EQ(node_values(kCommon),
            (std::map<std::string, std::string>{{"DefaultBlobNameTemplate", "%firstfilename"},
                                                {"DefaultBlobViewNameTemplate", "%firstviewname"}}));

  const auto s = settings();
  EXPECT_EQ(s->ExportRetries, 10);
  // This value, ResetExportStateTime, QueueStackSize and BlobPath have defaults in the snapshot
  // but are absent from the expected node above: the loader applies them without creating them in
  // the store.
  EXPECT_EQ(s->MaxProcessingTime, 43200);
  EXPECT_EQ(s->ResetExportStateTime, 1440);
  EXPECT_EQ(s->QueueStackSize, 1000);
  EXPECT_EQ(s->LowWaterMark, 100);
  EXPECT_EQ(s->MaxParallelTasks, 6);
  EXPECT_EQ(u8(s->BlobPath), root_ + "data/blobs/");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "data/blobs"));
  EXPECT_EQ(u8(s->BackupPath), root_ + "backup/");
  EXPECT_EQ(s->BlobDestination, vxBD_FileSystem);
  EXPECT_EQ(u8(s->DefaultBlobViewNameTemplate), "%firstviewname");
  // UseTrustedIpList is on by default but TrustedIpList is empty, which adds no entry: only the
  // local addresses remain, without an empty string behind them.
  EXPECT_EQ(s->TrustedAddresses, (std::vector<std::u16string>{u"192.168.7.7", u"127.0.0.1"}));
  EXPECT_FALSE(s->PrimaryUrl.empty());
  EXPECT_EQ(context_->Connections.STAdoQuery.RowLimit(), 1000);
}

// QueueStackSize is capped at 10000, and LowWaterMark is a tenth of the capped value but at least
// 10. A stored 20000 gives 10000 and 1000; 50 gives a tenth of 5, raised to 10.
TEST_F(SettingsLoaderTest, DerivedValues) {
  struct Case {
    int32_t stored, slots, low_water_mark;
  };
  // The last four rows pin the rounding, where a half goes to the even neighbour: 115 gives 11.5
  // and so 12, 125 gives 12.5 and also 12, 105 gives 10.5 and so 10. Rounding halves up would turn
  // the last two into 13 and 11.
  for (const Case& c : std::vector<Case>{{20000, 10000, 1000},
                                         {10000, 10000, 1000},
                                         {9999, 9999, 1000},
                                         {1000, 1000, 100},
                                         {50, 50, 10},
                                         {115, 115, 12},
                                         {125, 125, 12},
                                         {105, 105, 10},
                                         {110, 110, 11}}) {
    set(kBasics, u"QueueStackSize", Variant(c.stored));
    LoadBaseConfiguration(*context_);
    EXPECT_EQ(settings()->QueueStackSize, c.slots) << c.stored;
    EXPECT_EQ(settings()->LowWaterMark, c.low_water_mark) << c.stored;
    // The row limit of the job data sets follows a reload.
    EXPECT_EQ(context_->Connections.QUAdoQuery.RowLimit(), c.slots) << c.stored;
    EXPECT_EQ(context_->Connections.STAdoQuery.RowLimit(), c.slots) << c.stored;
  }
  set(kBasics, u"ProcessInterval", Variant(0));
  set(kBasics, u"HotFolderInterval", Variant(0));
  LoadBaseConfiguration(*context_);
  // A stored 0 is raised to 1 for ProcessInterval but kept for HotFolderInterval, so the two must
  // not share one lower bound.
  EXPECT_EQ(settings()->ProcessInterval, 1u);
  EXPECT_EQ(settings()->HotFolderInterval, 0u);
}

TEST_F(SettingsLoaderTest, TrustedAddressesBlobDestinationAndTheRoleOfTheInstance) {
  set(kBasics, u"TrustedIpList", Variant(u" 10.0.0.5 , 10.0.0.6"));
  LoadBaseConfiguration(*context_);
  EXPECT_EQ(settings()->TrustedAddresses,
            (std::vector<std::u16string>{u"192.168.7.7", u"127.0.0.1", u"10.0.0.5", u"10.0.0.6"}));
  set(kBasics, u"UseTrustedIpList", Variant(false));
  LoadBaseConfiguration(*context_);
  EXPECT_EQ(settings()->TrustedAddresses, (std::vector<std::u16string>{u"192.168.7.7", u"127.0.0.1"}));

  struct Destination {
    std::u16string text;
    TvxBlobDestination expected;
  };
  // The text is trimmed and compared without regard to case, so " database " selects the database.
  // An empty or unknown text falls back to the file system instead of raising.
  for (const Destination& d : std::vector<Destination>{{u" database ", vxBD_Database},
                                                       {u"Database", vxBD_Database},
                                                       {u"", vxBD_FileSystem},
                                                       {u"FILESYSTEM", vxBD_FileSystem},
                                                       {u"elsewhere", vxBD_FileSystem}}) {
    set(kBasics, u"BlobDestination", Variant(d.text));
    LoadBaseConfiguration(*context_);
    EXPECT_EQ(settings()->BlobDestination, d.expected) << u8(d.text);
  }

  // DistributorMode counts on the primary only; Registered is set by every
  // load: true on the primary, false on a secondary.
  set(kBasics, u"DistributorMode", Variant(true));
  // Registered is put to the opposite of the expected result before the load, so the check fails
  // if the loader leaves the flag alone. The loop for the secondary does the same before each of
  // its two loads.
  context_->Registered = false;
  LoadBaseConfiguration(*context_);
  EXPECT_TRUE(settings()->DistributorMode);
  EXPECT_TRUE(context_->Registered);
  auto secondary = make_context(2);
  for (int load = 0; load < 2; ++load) {
    secondary->Registered = true;
    LoadBaseConfiguration(*secondary);
    EXPECT_FALSE(secondary->Settings.Get()->DistributorMode);
    EXPECT_FALSE(secondary->Registered);
  }
}

// Every load warns while external requests are served and the trusted list
// is off: the PUT commands then take documents from any address.
TEST_F(SettingsLoaderTest, EveryLoadWarnsWhileUploadsAreOpenToEveryAddress) {
  const std::string warning = "uploads are open to every address";
  // Counts log entries that equal the warning exactly. The log is not cleared between cases, so
  // callers compare the count before and after their loads.
  auto warnings = [&] {
    const std::vector<std::string> texts = vx::test::logged_texts(*context_->ConsoleTools);
    return std::count(texts.begin(), texts.end(), warning);
  };
  struct Case {
    bool accept_external;
    bool use_trusted_list;
    bool warns;
  };
  for (const Case& c :
       {Case{false, true, false}, Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    set(kBasics, u"AcceptExternalRequests", Variant(c.accept_external));
    set(kBasics, u"UseTrustedIpList", Variant(c.use_trusted_list));
    const auto before = warnings();
    LoadBaseConfiguration(*context_);
    LoadBaseConfiguration(*context_);
    // Two loads must add two warnings: the message is repeated on each load, not given once per
    // process or on a change only. Only the last of the four combinations warns.
    EXPECT_EQ(warnings() - before, c.warns ? 2 : 0) << c.accept_external << " " << c.use_trusted_list;
  }
}

// A read that raises ends the loader with the exception; the values read
// before it are published.
TEST_F(SettingsLoaderTest, AFailedReadPublishesWhatWasReadBeforeAndRaisesAgain) {
  set(kBasics, u"ExportRetries", Variant(7));
  set(kBasics, u"AllowNoBlobsConversion", Variant(true));
  // The processor count supplies the default of MaxParallelTasks, which the fresh store lacks, so
  // the load breaks off in the middle. ExportRetries has been read by then and shows 7;
  // AllowNoBlobsConversion has not and stays false although the store holds true.
  context_->ProcessorCount = []() -> int32_t { throw Exception(std::string("no processor count")); };
  EXPECT_THROW(LoadBaseConfiguration(*context_), Exception);
  EXPECT_EQ(settings()->ExportRetries, 7);
  EXPECT_FALSE(settings()->AllowNoBlobsConversion);  // read after the failure
}

// Readers on other threads see whole snapshots while loads publish new ones.
TEST_F(SettingsLoaderTest, ReadersSeeWholeSnapshotsWhileTheLoaderPublishes) {
  // The writer pairs the long OperatingTime with 11 retries and "TU08" with 12. A snapshot that
  // mixes the two rounds, say "TU08" with 11, counts as torn.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const auto s = context_->Settings.Get();
      const bool first = s->OperatingTime == u"MO08 MO09 MO10 MO11 MO12";
      // An empty OperatingTime belongs to a snapshot from before the first load, when neither pair
      // applies, so it is skipped.
      if (s->OperatingTime.empty() == false && first != (s->ExportRetries == 11)) ++torn;
    }
  });
  for (int i = 0; i < 20; ++i) {
    const bool first = i % 2 == 0;
    set(kBasics, u"OperatingTime", Variant(first ? u"MO08 MO09 MO10 MO11 MO12" : u"TU08"));
    set(kBasics, u"ExportRetries", Variant(first ? 11 : 12));
    LoadBaseConfiguration(*context_);
  }
  // The reader ends only once done is set, so this has to come before join, and torn is final only
  // after join.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(SettingsLoaderTest, HotFoldersOfBothFormsWithThePathRule) {
  set(kHotFolders, u"Inbox", Variant(u"/srv/in"));
  set(kHotFolders, u"Upper", Variant(u"/srv/up/*.XML"));
  // Passing true creates the node, here without any values, so that the loader has to fill in all
  // of them.
  ASSERT_TRUE(store_->NodeExists(std::u16string(kHotFolders) + u"/Scans", true));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"Path", Variant(u"/srv/mail/"));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"queuetask", Variant(u" dreva "));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"Priority", Variant(5));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"BackupPath", Variant(u"/srv/backup"));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"Active", Variant(false));
  set((std::u16string(kHotFolders) + u"/Group/Mail").c_str(), u"AllowedPaths", Variant(u"/srv/zuv,/mnt/share"));
  LoadHotFolders(*context_);

  // The references below point into the shared table itself, not into a snapshot as with Settings,
  // so the lock is held to the end of the test.
  std::lock_guard<TDaemonLock> guard(context_->HotFolderLock);
  const TvxKESPHotFolders& folders = context_->HotFolders;
  // Group was never given a value and exists only as the parent of Mail, yet it counts as a hot
  // folder of its own. The positions matter below: 3 is Group/Mail, 4 is Scans.
  ASSERT_EQ(folders.size(), 5u);  // two legacy entries, then the nodes Group, Group/Mail, Scans
  EXPECT_TRUE(folders[0].Active);
  EXPECT_EQ(u8(folders[0].Name), "Inbox");
  EXPECT_EQ(u8(folders[0].Path), "/srv/in/*.xml");
  EXPECT_EQ(folders[0].QueueTask, vxQT_Export);
  EXPECT_EQ(folders[0].QueueState, vxQS_Import);
  EXPECT_EQ(folders[0].Priority, 0);
  EXPECT_TRUE(folders[0].SourceAppName.empty());
  EXPECT_EQ(u8(folders[1].Path), "/srv/up/*.XML");

  const TvxKESPHotFolder& mail = folders[3];
  // A folder from a node is named by its path below "Hot folders", with the leading slash; a
  // legacy one by its bare property name.
  EXPECT_EQ(u8(mail.Name), "/Group/Mail");
  EXPECT_FALSE(mail.Active);
  EXPECT_EQ(u8(mail.Path), "/srv/mail/*.xml");
  // Found although the property is stored as "queuetask" and its value as " dreva ": the name is
  // matched without regard to case, and the value is also trimmed.
  EXPECT_EQ(mail.QueueTask, vxQT_Dreva);
  EXPECT_EQ(mail.QueueState, vxQS_Idle);
  EXPECT_EQ(mail.Priority, 5);
  // The backup path gains a closing slash, while AllowedPaths stays one unsplit string.
  EXPECT_EQ(u8(mail.BackupPath), "/srv/backup/");
  EXPECT_EQ(u8(mail.AllowedPaths), "/srv/zuv,/mnt/share");
  EXPECT_EQ(u8(mail.SourceAppName), "velmo KESP daemon");
  EXPECT_TRUE(mail.ExportTitle.empty());

  const TvxKESPHotFolder& scans = folders[4];
  EXPECT_EQ(u8(scans.Name), "/Scans");
  EXPECT_TRUE(scans.Active);
  EXPECT_EQ(scans.QueueTask, vxQT_Export);
  // A node without values gets them written back with their defaults.
  const std::map<std::string, std::string> written = node_values(std::u16string(kHotFolders) + u"/Scans");
  EXPECT_EQ(written, (std::map<std::string, std::string>{{"Active", "True"},
                                                         {"AllowedPaths", ""},
                                                         {"Application", "velmo KESP daemon"},
                                                         {"BackupPath", ""},
                                                         {"ConversionScheme", ""},
                                                         {"ExportDestination", ""},
                                                         {"ExportScheme", ""},
                                                         {"ExportService", ""},
                                                         {"OverwriteXMLConfig", "False"},
                                                         {"Path", ""},
                                                         {"PostScriptScheme", ""},
                                                         {"PreScriptScheme", ""},
                                                         {"Priority", "0"},
                                                         {"Project", ""},
                                                         {"QueueTask", "Export"},
                                                         {"RemoveMetaData", "False"},
                                                         {"Subject", ""},
                                                         {"ZUVGentableField", ""}}));
  // Values the node had keep their names and values.
  EXPECT_EQ(node_values(std::u16string(kHotFolders) + u"/Group/Mail")["queuetask"], " dreva ");
}

// Each active hot folder whose folder does not exist is named once a load
// (an imported path with its placeholder left in, too); existing and
// inactive folders are not.
TEST_F(SettingsLoaderTest, AMissingHotFolderIsSaidOnceALoad) {
  std::filesystem::create_directories(base_ + "/in");
  set(kHotFolders, u"Present", Variant(vx::utf8_to_utf16(base_ + "/in/")));
  set(kHotFolders, u"Placeholder", Variant(u"${ROOT}in/*.xml"));
  set((std::u16string(kHotFolders) + u"/Missing").c_str(), u"Path", Variant(vx::utf8_to_utf16(base_ + "/gone")));
  set((std::u16string(kHotFolders) + u"/Idle").c_str(), u"Path", Variant(vx::utf8_to_utf16(base_ + "/idle")));
  set((std::u16string(kHotFolders) + u"/Idle").c_str(), u"Active", Variant(false));
  const std::vector<std::string> said = {"hot folder Placeholder: folder ${ROOT}in/ does not exist",
                                         "hot folder /Missing: folder " + base_ + "/gone/ does not exist"};
  for (int load = 1; load <= 2; ++load) {
    // Clearing the log makes the comparison count one load only; the second pass shows that the
    // warnings come again.
    context_->ConsoleTools->ClearIntLog();
    LoadHotFolders(*context_);
    std::vector<std::string> warnings;
    for (const std::string& text : vx::test::logged_texts(*context_->ConsoleTools))
      if (text.find("does not exist") != std::string::npos) warnings.push_back(text);
    EXPECT_EQ(warnings, said) << "load " << load;
  }
}

// The first node sets three values and the second none, so the second shows the pure defaults:
// inactive, with -1 for both InstanceId and Priority.
TEST_F(SettingsLoaderTest, InstanceTasksWithTheirDefaults) {
  const std::u16string second = std::u16string(kTasks) + u"/Second";
  set((std::u16string(kTasks) + u"/First").c_str(), u"Active", Variant(true));
  set((std::u16string(kTasks) + u"/First").c_str(), u"InstanceId", Variant(2));
  set((std::u16string(kTasks) + u"/First").c_str(), u"Project", Variant(u"Invoices"));
  ASSERT_TRUE(store_->NodeExists(second, true));
  // Nine stale entries must shrink to two; a loader that appended to the table would leave eleven.
  context_->InstanceTasks.resize(9);  // a reload replaces the whole table
  LoadInstanceTasks(*context_);

  std::lock_guard<TDaemonLock> guard(context_->InstanceTaskLock);
  const TvxInstanceTasks& tasks = context_->InstanceTasks;
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_TRUE(tasks[0].Active);
  EXPECT_EQ(tasks[0].InstanceId, 2);
  EXPECT_EQ(tasks[0].Priority, -1);
  EXPECT_EQ(u8(tasks[0].Project), "Invoices");
  EXPECT_FALSE(tasks[1].Active);
  EXPECT_EQ(tasks[1].InstanceId, -1);
  EXPECT_EQ(tasks[1].Priority, -1);
  // As with hot folders, a node without values gets its defaults written back to the store.
  EXPECT_EQ(node_values(second), (std::map<std::string, std::string>{{"Active", "False"},
                                                                     {"Application", ""},
                                                                     {"Host", ""},
                                                                     {"InstanceId", "-1"},
                                                                     {"InstanceToken", ""},
                                                                     {"Origin", ""},
                                                                     {"Priority", "-1"},
                                                                     {"Project", ""},
                                                                     {"Subject", ""},
                                                                     {"User", ""}}));
}

}  // namespace
