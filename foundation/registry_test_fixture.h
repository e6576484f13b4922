// Test fixture for the registry helpers: every test gets its own empty
// registry folder (VX_REGISTRY_DIR) without the mime.types overlay, removed
// afterwards. Used by registry_access_test.cpp and registry_json_test.cpp.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/registry_settings.h"

class RegistryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx_regapi_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    setenv("VX_REGISTRY_DIR", (base_ + "/registry/").c_str(), 1);
    vx::RegistrySettings settings;
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
  }
  void TearDown() override {
    unsetenv("VX_REGISTRY_DIR");
    vx::set_registry_settings(vx::RegistrySettings());
    std::filesystem::remove_all(base_);
  }

  std::string base_;
};
