// Test fixture for code that reads the installation (tests only): an empty
// registry folder (VX_REGISTRY_DIR, as RegistryFolderTest does) and helpers
// that build an installed layout in a temp folder: HKLM "Path" naming the
// install root, the link file "cfg/vxsyscfg.udl", the main server program
// in "sys/" and the system tables on the link file's database (the schema
// function). VELMOSYS is cleared for the test and put back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/registry_test_util.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"

class InstalledLayoutTest : public RegistryFolderTest {
 protected:
  void SetUp() override {
    RegistryFolderTest::SetUp();
    if (const char* velmosys = getenv("VELMOSYS")) saved_velmosys_ = velmosys;
    unsetenv("VELMOSYS");
    root_ = base_ + "/velmo/";
  }
  void TearDown() override {
    if (saved_velmosys_) setenv("VELMOSYS", saved_velmosys_->c_str(), 1);
    RegistryFolderTest::TearDown();
  }

  // Writes a value of HKLM (or HKCU) "SOFTWARE\velmo\System\".
  void set_system_value(const std::u16string& name, Variant value, HKEY root = HKEY_LOCAL_MACHINE) {
    ASSERT_TRUE(TvxRegistry::SetValue(root, u"SOFTWARE\\velmo\\System\\", name, value, true));
  }

  // The install root with its link file (connection string given, by
  // default a SQLite database below the root holding the system tables)
  // and the main server program; HKLM "Path" names it.
  void install(const std::u16string& connection_string = u"Provider=SQLite;Data Source=data/system.db",
               bool create_tables = true) {
    std::filesystem::create_directories(root_ + "cfg");
    std::filesystem::create_directories(root_ + "sys");
    std::filesystem::create_directories(root_ + "data");
    std::ofstream(root_ + "sys/vxmosrelsrv") << "#!/bin/sh\n";
    set_system_value(u"Path", Variant(vx::utf8_to_utf16(root_)));
    ASSERT_TRUE(TvxTools::CreateUDLFile(vx::utf8_to_utf16(root_ + "cfg/vxsyscfg.udl"), connection_string));
    if (!create_tables) return;
    vx::Connection connection;
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(connection, connection_string, options);
    vx::create_system_tables(connection);
  }

  std::u16string root() const { return vx::utf8_to_utf16(root_); }

  std::string root_;

 private:
  std::optional<std::string> saved_velmosys_;
};
