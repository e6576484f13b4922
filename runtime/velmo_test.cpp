/*
 * Checks the static queries of TvxVelmo against configuration values, environment variables and a
 * file layout that each test sets up. Tests on the VelmoRoot fixture write values with
 * set_system_value or build an installation with install(), then compare the path, flag or
 * database type that comes back. Steps inside a test build on each other: a value set early stays
 * in force for later expectations, so their order matters. The tests on the plain Velmo suite only
 * use fixed mappings and the program's own version data.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/vx_velmo.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using VelmoRoot = InstalledLayoutTest;

// The sources are added from weakest to strongest and the earlier ones stay in place, so each
// expectation shows the new source winning over those below it.
TEST_F(VelmoRoot, FallsBackFromRegistryToEnvironmentToExecutableFolder) {
  const std::u16string module = TvxTools::GetModuleFileName();
  // The + 1 keeps the final slash, as the root path is expected to end in one.
  EXPECT_EQ(TvxVelmo::GetSysPath(), module.substr(0, module.rfind(u'/') + 1));
  setenv("VELMOSYS", "/opt/velmo", 1);
  EXPECT_EQ(TvxVelmo::GetSysPath(), u"/opt/velmo/");
  // Blanks and the tab around the value are trimmed before the slash is appended: "  /srv/velmo
  // \t" gives "/srv/velmo/".
  set_system_value(u"Path", Variant(std::u16string(u"  /srv/velmo \t")));
  EXPECT_EQ(TvxVelmo::GetSysPath(), u"/srv/velmo/");
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run after this one.
  unsetenv("VELMOSYS");
}

TEST_F(VelmoRoot, FoldersLieBelowTheRoot) {
  set_system_value(u"Path", Variant(std::u16string(u"/r")));
  EXPECT_EQ(TvxVelmo::GetComponentPath(-1), u"/r/sys/com/");
  EXPECT_EQ(TvxVelmo::GetComponentPath(10), u"/r/sys/com/10/");
  EXPECT_EQ(TvxVelmo::GetSupplyPath(), u"/r/sys/pub/supply/");
  EXPECT_EQ(TvxVelmo::GetBlobPath(), u"/r/data/blobs/");
  EXPECT_EQ(TvxVelmo::GetDebugPath(), u"/r/log/debug/");
  // A part without a folder name leaves its slash behind: the import engine has no type folder
  // here, and vxOSP_None below has no platform folder.
  EXPECT_EQ(TvxVelmo::GetPluginsSupplyPath(vxOSP_Win64, vxET_ImportEngine), u"/r/sys/plugins/supply//Win64/");
  EXPECT_EQ(TvxVelmo::GetPluginsSupplyPath(vxOSP_None, vxET_ExportService), u"/r/sys/plugins/supply/export//");
  EXPECT_EQ(TvxVelmo::GetPluginsUploadPath(vxOSP_Common), u"/r/sys/plugins/upload/Common/");
  // Not installed: the system's temp folder and the executable's OCR folder.
  EXPECT_EQ(TvxVelmo::GetTempPath(false, false), TvxFiles::GetTempPath());
  EXPECT_EQ(TvxVelmo::GetTempPath(false, true),
            TvxFiles::GetTempPath() + TvxVelmo::GetProgramTechName() + u"-000~~~/");
  // A configured debug path replaces the derived one entirely and need not lie below the root.
  set_system_value(u"DebugPath", Variant(std::u16string(u"/var/dbg")));
  EXPECT_EQ(TvxVelmo::GetDebugPath(), u"/var/dbg/");
}

TEST_F(VelmoRoot, InstalledOnlyWithRootLinkFileAndMainServer) {
  // A configured root is returned even when the folder does not exist; only the installed check
  // looks at the disk.
  set_system_value(u"Path", Variant(vx::utf8_to_utf16(base_ + "/missing/")));
  EXPECT_FALSE(TvxVelmo::IsVelmoInstalled());
  EXPECT_EQ(TvxVelmo::GetSysPath(), vx::utf8_to_utf16(base_ + "/missing/"));

  install();
  EXPECT_TRUE(TvxVelmo::IsVelmoInstalled());
  EXPECT_EQ(TvxVelmo::GetTempPath(false, false), root() + u"sys/temp/");
  // ".exe" is optional on the main server's file name.
  std::filesystem::rename(root_ + "sys/vxmosrelsrv", root_ + "sys/vxmosrelsrv.exe");
  EXPECT_TRUE(TvxVelmo::IsVelmoInstalled());
  std::filesystem::remove(root_ + "cfg/vxsyscfg.udl");
  EXPECT_FALSE(TvxVelmo::IsVelmoInstalled());
}

TEST_F(VelmoRoot, UserValuesOverrideMachineValues) {
  // Both values are present and differ in each case, so the result shows which one was read. The
  // first case also proves that a user's false counts as a value and does not fall through to the
  // machine's true.
  struct Case {
    bool machine, user, expected;
  } cases[] = {{true, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    set_system_value(u"DocuMode", Variant(c.machine));
    set_system_value(u"DocuMode", Variant(c.user), HKEY_CURRENT_USER);
    EXPECT_EQ(TvxVelmo::IsDocuModeActive(), c.expected) << c.machine << c.user;
  }
  EXPECT_EQ(TvxVelmo::IsVelmoThemeActive(), vxTO_Disabled);
  set_system_value(u"ThemeActive", Variant(true), HKEY_CURRENT_USER);
  EXPECT_EQ(TvxVelmo::IsVelmoThemeActive(), vxTO_Enabled);
  set_system_value(u"Language", Variant(std::u16string(u"fr")), HKEY_CURRENT_USER);
  EXPECT_EQ(TvxVelmo::GetLanguage(u"en"), u"FR");
  std::u16string proxy;
  // Without a proxy setting the call returns false but still fills the output with "Default".
  EXPECT_FALSE(TvxVelmo::IsProxy(proxy));
  EXPECT_EQ(proxy, u"Default");
  set_system_value(u"ClusterNode", Variant(int32_t(-3)));
  EXPECT_EQ(TvxVelmo::GetClusterNode(), 0);
}

// Informix is the fallback because no case names it, so it marks a failed match. "sqlite3" begins
// with a known name and matches by prefix, but as a whole text it matches nothing and gives the
// fallback.
TEST_F(VelmoRoot, DatabaseTypeByPrefixOrWholeText) {
  struct Case {
    std::u16string value;
    TvxDatabaseType common, exact;
  } cases[] = {
      {u"mssql2012", vxDBT_MSSQL, vxDBT_MSSQL2012},
      {u"PostgreSQL", vxDBT_PostgreSQL, vxDBT_PostgreSQL},
      {u"sqlite3", vxDBT_SQLite, vxDBT_Informix},
      {u"Firebird", vxDBT_Informix, vxDBT_Informix},
  };
  for (const Case& c : cases) {
    set_system_value(u"DatabaseType", Variant(c.value));
    EXPECT_EQ(TvxVelmo::GetDatabaseType(true, vxDBT_Informix), c.common) << u8(c.value);
    EXPECT_EQ(TvxVelmo::GetDatabaseType(false, vxDBT_Informix), c.exact) << u8(c.value);
  }
}

TEST_F(VelmoRoot, DatabaseTypeDefaultsToTheLinkFilesProvider) {
  EXPECT_EQ(TvxVelmo::GetDatabaseType(false, vxDBT_Unknown), vxDBT_MSSQL);  // no link file
  install(u"Provider=SQLite;Data Source=data/system.db", false);
  EXPECT_EQ(TvxVelmo::GetDatabaseType(false, vxDBT_Unknown), vxDBT_SQLite);
}

TEST_F(VelmoRoot, DatabaseOfTheInstallation) {
  EXPECT_EQ(TvxVelmo::GetConnectionString(false), u"");
  install();
  // With true the result refers to the link file; with false it is the connection string stored
  // inside it.
  EXPECT_EQ(TvxVelmo::GetConnectionString(true), u"FILE NAME=" + root() + u"cfg/vxsyscfg.udl");
  EXPECT_EQ(TvxVelmo::GetConnectionString(false), u"Provider=SQLite;Data Source=data/system.db");
  EXPECT_TRUE(TvxVelmo::IsDatabaseAvailable());
  // rfind with position 0 can match only at the start, which makes this a prefix test; the rest of
  // the version text depends on the SQLite library.
  EXPECT_EQ(u8(TvxVelmo::GetDatabaseVersion()).rfind("SQLite (3.", 0), 0u) << u8(TvxVelmo::GetDatabaseVersion());

  ASSERT_TRUE(TvxTools::CreateUDLFile(root() + u"cfg/vxsyscfg.udl", u"Provider=SQLite;Data Source=data/gone.db"));
  EXPECT_FALSE(TvxVelmo::IsDatabaseAvailable());
  EXPECT_EQ(u8(TvxVelmo::GetDatabaseVersion()).rfind("Unable to get database version for SQLite (", 0), 0u)
      << u8(TvxVelmo::GetDatabaseVersion());
  // SQLite normally creates a missing database file on opening, so this ensures that neither probe
  // above left an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(root_ + "data/gone.db"));

  // The configured type outranks the link file, which still names SQLite at this point.
  set_system_value(u"DatabaseType", Variant(std::u16string(u"DB2")));
  EXPECT_EQ(TvxVelmo::GetDatabaseVersion(), u"Unable to get database version for DB2 (invalid database type (DB2)!)");
}

TEST(Velmo, PrioritiesAndClusterPaths) {
  EXPECT_EQ(TvxVelmo::GetPriorityStr(0), "Idle");
  EXPECT_EQ(TvxVelmo::GetPriorityStr(6), "Timecritical");
  EXPECT_EQ(TvxVelmo::GetPriorityStr(7), "Timecritical (7)");
  EXPECT_EQ(TvxVelmo::GetPriorityStr(-1), "Unknown (-1)");
  EXPECT_EQ(TvxVelmo::GetPriorityStr(100000), "Unknown (100000)");
  for (int32_t level = 0; level <= 6; ++level)
    EXPECT_EQ(TvxVelmo::GetPriorityFromStr(TvxVelmo::GetPriorityStr(level)), level);
  EXPECT_EQ(TvxVelmo::GetPriorityFromStr("normal"), 3);
  // The number in parentheses is ignored: the word alone decides, so 12 comes back as 6.
  EXPECT_EQ(TvxVelmo::GetPriorityFromStr("Timecritical (12)"), 6);
  EXPECT_EQ(TvxVelmo::GetPriorityFromStr(""), 0);

  EXPECT_EQ(TvxVelmo::GetV4ClusterNodePath(2), u"/velmo/Software/velmo mosrel daemon/Cluster/Node 2");
  // Instance -1 leaves out the instance part, while 0 is a real instance and gets its own folder.
  EXPECT_EQ(TvxVelmo::GetV4ClusterNodeServicePath(u"kesp", 1, -1),
            u"/velmo/Software/velmo mosrel daemon/Services/kesp/Cluster/Node 1");
  EXPECT_EQ(TvxVelmo::GetV4ClusterNodeServicePath(u"kesp", 1, 0),
            u"/velmo/Software/velmo mosrel daemon/Services/kesp/Cluster/Node 1/Instance 0");

  EXPECT_EQ(TvxVelmo::GetDefaultServicePort(vxESVC_KESP), 4420);
  EXPECT_EQ(TvxVelmo::GetDefaultServicePort(vxESVC_DREVA), 4540);
  EXPECT_EQ(TvxVelmo::GetDefaultServicePort(vxESVC_MOSREL), 4040);
  EXPECT_EQ(TvxVelmo::GetDefaultServicePort(static_cast<TvxMosrelService>(99)), 0);
}

TEST(Velmo, IdentityOfAnUnreleasedBuild) {
  // The test program's block carries ProductVersion 9999.9999.9999.9999.
  EXPECT_EQ(TvxVelmo::GetProductVersion(), u"development build");
  EXPECT_EQ(TvxVelmo::GetProgramVersionString(), u"5.2.0.17 (x64) development build");
  EXPECT_EQ(TvxVelmo::GetProgramName(), u"Runtime tests");
  EXPECT_EQ(TvxVelmo::GetProgramTechName(), u"vx_runtime_tests");
  EXPECT_EQ(TvxVelmo::GetProductCopyright(), u"Copyright (C) velmo");
}

TEST_F(VelmoRoot, PluginsWorkPathTakesTheExecutablesPlatform) {
  const char* saved = getenv("XDG_DATA_HOME");
  // Copied because the setenv below may invalidate the pointer from getenv; the pointer itself is
  // later tested only for null.
  const std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
  // The unknown platform resolves to Win64, the name is put in lower case and the number is padded
  // to three digits, so "KESP" and 2 give "kesp-002~~~".
  const std::u16string path = TvxVelmo::GetPluginsWorkPath(vxOSP_Unknown, u"KESP", 2);
  EXPECT_EQ(path, vx::utf8_to_utf16(base_) + u"/data/velmo/plugins/work/kesp-002~~~/Win64/");
  EXPECT_TRUE(std::filesystem::is_directory(u8(path)));
  // A variable that was absent is removed again, since an empty value is not the same as an unset
  // one.
  if (saved) setenv("XDG_DATA_HOME", previous.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
