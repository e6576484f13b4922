// Test support for the TvxFiles tests: a fresh temp folder per test (removed
// afterwards, links not followed) with a private registry folder. Test-only.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/registry_test_util.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<vx::test::TempDir>("vxfiles-");
    root_ = temp_->folder();
    registry_ = std::make_unique<vx::test::ScopedRegistryFolder>(root_ + "registry/");
    ::mkdir((root_ + "registry").c_str(), 0700);
    ::mkdir((root_ + "t").c_str(), 0700);
  }
  void TearDown() override {
    registry_.reset();
    temp_.reset();
  }
  // The test folder "t/" as UTF-16 text, ending with "/".
  std::u16string dir() const { return vx::utf8_to_utf16(root_ + "t/"); }
  std::string os_dir() const { return root_ + "t/"; }
  void write(const std::string& rel, const std::string& bytes) const { vx::test::write_file(os_dir() + rel, bytes); }
  std::string read(const std::string& rel) const { return vx::test::read_file(os_dir() + rel); }
  bool exists(const std::string& rel) const {
    struct stat st {};
    return lstat((os_dir() + rel).c_str(), &st) == 0;
  }

  std::unique_ptr<vx::test::TempDir> temp_;
  std::unique_ptr<vx::test::ScopedRegistryFolder> registry_;
  std::string root_;
};
