// Test fixture for the console tools (tests only): a registry folder of the
// test, local time = UTC, a fixed clock at 05.03.2024 14:07:09.123, and
// console tools whose log files go to the test's folder and whose console
// output is off. CapturedStdout takes what is written to standard output
// for a scope.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/registry_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/text/text_convert.h"
#include "runtime/log_thread.h"
#include "runtime/vx_console_tools.h"
#include "testing/file_test_util.h"
#include "testing/process_settings_test_util.h"

class ConsoleToolsTest : public RegistryFolderTest {
 protected:
  void SetUp() override {
    RegistryFolderTest::SetUp();
    saver_ = std::make_unique<vx::test::ProcessSettingsSaver>();
    zone_ = std::make_unique<vx::ScopedTimeZone>("UTC");
    clock_ = vx::FixedClock::at_utc(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));
    scoped_clock_ = std::make_unique<vx::ScopedClock>(clock_);
  }
  void TearDown() override {
    scoped_clock_.reset();
    zone_.reset();
    saver_.reset();
    RegistryFolderTest::TearDown();
  }

  // Console tools writing "<base>/log/test-yyyymmdd[-n].txt", no console.
  std::unique_ptr<TvxConsoleTools> make_tools() {
    auto tools = std::make_unique<TvxConsoleTools>(false);
    tools->LogFile = vx::utf8_to_utf16(log_stem());
    tools->AsService = true;
    return tools;
  }
  std::string log_stem() const { return base_ + "/log/test"; }

  std::shared_ptr<vx::FixedClock> clock_;

 private:
  std::unique_ptr<vx::test::ProcessSettingsSaver> saver_;
  std::unique_ptr<vx::ScopedTimeZone> zone_;
  std::unique_ptr<vx::ScopedClock> scoped_clock_;
};

// Standard output goes to a file until text() or the end of the scope.
class CapturedStdout {
 public:
  explicit CapturedStdout(std::string path) : path_(std::move(path)) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~CapturedStdout() { restore(); }
  std::string text() {
    restore();
    return vx::test::read_file(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};
