/*
 * Runs CreateEmbeddedInstallation on temporary install roots and checks what it leaves on disk, in
 * the database and in the configuration store. The fixture points VELMOSYS at the root, so a store
 * opened with an empty connection string reaches the database just made. The tests cover a fresh
 * root, a root that already has cfg/, a start interrupted before its final rename, two starts at
 * once and a root that cannot be created.
 */
#include "daemon/first_start.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "foundation/vx_tools.h"
#include "platform/files/file_io.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring.h"
#include "testing/basic_test_util.h"

namespace {

namespace fs = std::filesystem;

// The mode bits of a path; -1 when it is missing.
int mode_of(const std::string& path) {
  // lstat reports a symbolic link itself, not its target; the mask drops the file type and keeps
  // the permission, set-id and sticky bits.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

// Every entry below the root with its modification time, for "nothing changed".
std::map<std::string, fs::file_time_type> tree_of(const std::string& root) {
  // The root's own time is not in the map, but a file added or removed directly below it still
  // shows as a changed key set.
  std::map<std::string, fs::file_time_type> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    tree[entry.path().string()] = entry.last_write_time();
  return tree;
}

// The install root below the test's folder; VELMOSYS names it, so the store
// reads it through its link file as the daemon does.
class FirstStartTest : public InstalledLayoutTest {
 protected:
  // root_ is built from base_, so the base fixture is set up first. Nothing creates the root here:
  // the code under test has to make its missing levels.
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    root_ = base_ + "/install/root/";
    setenv("VELMOSYS", root_.c_str(), 1);
  }
  // The environment belongs to the whole process, so the variable is removed before another test
  // can read it.
  void TearDown() override {
    unsetenv("VELMOSYS");
    InstalledLayoutTest::TearDown();
  }
  std::u16string root16() const { return vx::utf8_to_utf16(root_); }
};

TEST_F(FirstStartTest, MakesTheEmbeddedInstallationWithItsModes) {
  ASSERT_TRUE(CreateEmbeddedInstallation(root16()));

  struct Expected {
    const char* path;
    int mode;  // -1: exists, any mode
  };
  // The folders marked -1 are made with mode 0777 less the process's umask, so their exact bits
  // depend on where the test runs.
  for (const Expected& e : std::vector<Expected>{{"cfg", 0700},
                                                 {"data", 0700},
                                                 {"cfg/vxkeyring.json", 0600},
                                                 {"cfg/vxsyscfg.udl", 0600},
                                                 {"data/vxkesp.db", 0600},
                                                 {"data/blobs", -1},
                                                 {"sys/temp", -1},
                                                 {"sys/pub", -1},
                                                 {"log", -1},
                                                 {"backup", -1}}) {
    const int mode = mode_of(root_ + e.path);
    // Stops the test at once, since the later checks open these files.
    ASSERT_NE(mode, -1) << e.path << " is missing";
    if (e.mode != -1) {
      EXPECT_EQ(mode, e.mode) << e.path;
    }
  }
  EXPECT_FALSE(fs::exists(root_ + ".cfg.new")) << "the staging folder stayed";

  // The ring is the default one and valid where the key ring looks for it.
  EXPECT_EQ(vx::test::read_file(root_ + "cfg/vxkeyring.json"),
            vx::test::read_file(std::string(VX_SOURCE_DIR) + "/runtime/defaults/vxkeyring.json"));
  // Comparing the bytes shows only that the file is a copy; reading it also shows that the key
  // ring reader accepts it.
  EXPECT_NO_THROW(vx::read_key_ring_file(root_ + "cfg/vxkeyring.json"));
  EXPECT_EQ(TvxTools::GetConnectionstringFromUdlFile(root16() + u"cfg/vxsyscfg.udl"),
            std::u16string(kEmbeddedConnectionString));

  // The four tables of the system database.
  vx::Connection connection;
  vx::ConnectionSettings settings;
  settings.file = root_ + "data/vxkesp.db";
  connection.open(settings, vx::OpenOptions{});
  // Asks the dialect for its table listing instead of naming a SQLite catalogue here.
  vx::ResultSet tables = vx::Statement(connection, connection.dialect().tables_statement).query();
  std::vector<std::string> names;
  for (size_t row = 0; row < tables.row_count(); ++row)
    names.push_back(vx::utf16_to_utf8(tables.text(row, "TABLE_NAME")));
  for (const char* table : {"vx_configuration", "vx_log", "vx_meta", "vx_queue"})
    EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;

  // The store of the installation (through its link file) serves on loopback.
  TvxConfigManager store(false, u"", u"vx_configuration");
  ASSERT_TRUE(store.IsConnected()) << vx::test::u8(store.Message);
  EXPECT_EQ(store.GetConfigValue(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u""), false).to_string(),
            u"127.0.0.1");
}

TEST_F(FirstStartTest, AnInstallationOrAConfigurationFolderAloneIsNoFirstStart) {
  ASSERT_TRUE(CreateEmbeddedInstallation(root16()));
  // Taken after the first start, so a file rewritten with the same content by the second one would
  // still show through its modification time.
  const auto before = tree_of(root_);
  EXPECT_FALSE(CreateEmbeddedInstallation(root16()));
  EXPECT_EQ(tree_of(root_), before) << "a second start changed the installation";

  // cfg/ without its link file: left for the start-up to report.
  const std::string other = base_ + "/other/";
  // An empty cfg/ is enough to make the call return false before it creates anything, which is why
  // data/ must be missing afterwards too.
  fs::create_directories(other + "cfg");
  EXPECT_FALSE(CreateEmbeddedInstallation(vx::utf8_to_utf16(other)));
  EXPECT_FALSE(fs::exists(other + "cfg/vxsyscfg.udl"));
  EXPECT_FALSE(fs::exists(other + "data"));
}

TEST_F(FirstStartTest, AnInterruptedFirstStartIsMadeAgainKeepingTheDatabase) {
  // What a start killed before its rename leaves: a complete database with a
  // value of its own and a half-filled staging folder.
  ASSERT_TRUE(CreateEmbeddedInstallation(root16()));
  {
    TvxConfigManager store(false, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"::1")));
  }
  // Undoes the last step of the first start: without cfg/ the next call no longer returns early,
  // and it meets a staging folder that already exists.
  ASSERT_TRUE(vx::rename_no_replace(root_ + "cfg", root_ + ".cfg.new").ok());
  fs::remove(root_ + ".cfg.new/vxsyscfg.udl");
  // A file no start would write; it would reach cfg/ if the old staging folder were filled up
  // instead of emptied first.
  vx::test::write_file(root_ + ".cfg.new/stray.tmp", "x");

  ASSERT_TRUE(CreateEmbeddedInstallation(root16()));
  EXPECT_FALSE(fs::exists(root_ + ".cfg.new"));
  EXPECT_FALSE(fs::exists(root_ + "cfg/stray.tmp"));
  EXPECT_TRUE(fs::exists(root_ + "cfg/vxsyscfg.udl"));
  TvxConfigManager store(false, u"", u"vx_configuration");
  EXPECT_EQ(store.GetConfigValue(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u""), false).to_string(), u"::1");
}

TEST_F(FirstStartTest, TwoStartsAtOnceMakeItOnce) {
  // Each call adds to exactly one counter, so 1 and 1 means that one start did the work and the
  // other returned false, either at its first look for cfg/ or at the second look under the lock.
  std::atomic<int> made{0}, found{0};
  std::vector<std::thread> starts;
  for (int i = 0; i < 2; ++i) starts.emplace_back([&] { (CreateEmbeddedInstallation(root16()) ? made : found)++; });
  // Both threads must have ended before the counters are compared.
  for (std::thread& start : starts) start.join();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(fs::exists(root_ + "cfg/vxsyscfg.udl"));
}

TEST_F(FirstStartTest, AFailureRaisesWithTheRootAndTheReason) {
  // A plain file stands where a folder is needed. Making "plain-file" itself gives EEXIST, which
  // is accepted, so the failure comes one level deeper, at mkdir of "plain-file/root".
  vx::test::write_file(base_ + "/plain-file", "x");
  const std::string root = base_ + "/plain-file/root/";
  try {
    CreateEmbeddedInstallation(vx::utf8_to_utf16(root));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // rfind with position 0 tests for a prefix, so the system's error text after "mkdir " may
    // vary.
    EXPECT_EQ(std::string(e.what()).rfind("embedded installation not created in " + root + " (mkdir ", 0), 0u)
        << e.what();
  }
}

}  // namespace
