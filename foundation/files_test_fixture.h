// Test support for the TvxFiles tests: a fresh temp folder per test (removed
// afterwards, links not followed) and a private registry folder. Test-only.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry_settings.h"
#include "platform/text/text_convert.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxfiles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl + "/";
    std::filesystem::create_directory(root_ + "registry");
    vx::RegistrySettings settings;
    settings.folder = root_ + "registry/";
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
    std::filesystem::create_directory(root_ + "t");
  }
  void TearDown() override {
    vx::set_registry_settings(vx::RegistrySettings());
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // The test folder "t/" as UTF-16 text, ending with "/".
  std::u16string dir() const { return vx::utf8_to_utf16(root_ + "t/"); }
  std::string os_dir() const { return root_ + "t/"; }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(os_dir() + rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(os_dir() + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const {
    struct stat st {};
    return lstat((os_dir() + rel).c_str(), &st) == 0;
  }

  std::string root_;
};
