// Test fixture of the engine manager's conversions, exports and user exits
// (tests only): the fixture of engine_manager_test_util.h with a fixed
// clock, input files in a folder of the test, and readers of the fake
// plug-in's log that leave out the start sequence.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engines/engine_manager_test_util.h"
#include "platform/datetime/clock.h"

namespace vx::test {

class EngineJobTest : public EngineManagerTest {
 protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    clock_ = std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(EncodeDateTime(2026, 3, 4, 10, 20, 30, 0)));
  }
  void TearDown() override {
    EngineManagerTest::TearDown();
    clock_.reset();
  }

  // A file below the test's folder with `content`, its folders made.
  std::u16string put_test_file(const std::string& relative, const std::string& content = "data") {
    const std::string path = base_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return vx::utf8_to_utf16(path);
  }
  // A path below the test's folder; one that ends with "/" is a folder,
  // made when missing.
  std::u16string test_folder(const std::string& relative) const {
    if (!relative.empty() && relative.back() == '/') std::filesystem::create_directories(base_ + "/" + relative);
    return vx::utf8_to_utf16(base_ + "/" + relative);
  }

  // Empties the fake's log (it appends, so the next line starts it again).
  void clear_log() const { std::ofstream(log_, std::ios::trunc); }

  // The log lines that begin with one of the prefixes, in order.
  std::vector<std::string> lines_with(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> found;
    for (const std::string& line : log_lines()) {
      for (const std::string& prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) {
          found.push_back(line);
          break;
        }
      }
    }
    return found;
  }
  // The code of every log line, in order.
  std::vector<std::string> logged_codes() const {
    std::vector<std::string> codes;
    for (const std::string& line : log_lines()) codes.push_back(line.substr(0, line.find('|')));
    return codes;
  }

  static bool exists(const std::u16string& path) { return std::filesystem::exists(vx::utf16_to_utf8(path)); }
  // The file's permission bits.
  static unsigned mode_of(const std::u16string& path) {
    return static_cast<unsigned>(std::filesystem::status(vx::utf16_to_utf8(path)).permissions());
  }

  std::unique_ptr<vx::ScopedClock> clock_;
};

}  // namespace vx::test
