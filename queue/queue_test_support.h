// Test support for the queue tests: a fresh temp folder per test, removed
// afterwards. Test-only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/text_convert.h"

class QueueTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxqueue-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl + "/";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // The folder as UTF-16 text, ending with "/".
  std::u16string dir() const { return vx::utf8_to_utf16(root_); }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(root_ + rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
};
