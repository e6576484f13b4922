// Test fixture for the registry helpers: every test gets its own empty
// registry folder without the mime.types overlay, removed afterwards. Used by
// registry_access_test.cpp and registry_json_test.cpp. Test-only.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/registry_test_util.h"
#include "testing/temp_dir_test_util.h"

class RegistryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<vx::test::TempDir>("vx_regapi_");
    base_ = temp_->path();
    registry_ = std::make_unique<vx::test::ScopedRegistryFolder>(base_ + "/registry/");
  }
  void TearDown() override {
    registry_.reset();
    temp_.reset();
  }

  std::unique_ptr<vx::test::TempDir> temp_;
  std::unique_ptr<vx::test::ScopedRegistryFolder> registry_;
  std::string base_;
};
