/*
 * Tests the unit-name check, the mapping of `show` output to states, and the start and stop path
 * against a shell script that stands in for the control program. The fixture points the path
 * setting at the script, which logs one line per run, so the tests can check both the returned
 * state and which commands ran. The last two tests are table-driven and run no program.
 */
#include "platform/process/system_services.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process/system_paths.h"
#include "testing/basic_test_util.h"
#include "testing/system_paths_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::read_file;

// A fake control program in a temp folder: it logs its arguments, knows the
// units "known.service" (state in a file) and "denied.service" (whose stop
// and start fail as without privilege), and nothing else.
class FakeSystemctl : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<test::TempDir>("vxsvc-");
    folder_ = temp_->path();
    std::ofstream(folder_ / "state") << "active\n";
    fs::path script = folder_ / "systemctl";
    // The script takes its last argument as the unit and matches patterns against the whole
    // argument line. Order matters: "show" comes first so that denied.service can still be
    // queried, and "denied" comes before "stop" and "start" so that its jobs exit with 1 and leave
    // the state file alone.
    std::ofstream(script) << "#!/bin/sh\n"
                             "cd '" << folder_.string() << "'\n"
                             "echo \"$*\" >> log\n"
                             "for a; do unit=$a; done\n"
                             "case \"$*\" in\n"
                             "  *show*) case $unit in\n"
                             "      known.service) echo LoadState=loaded; echo ActiveState=$(cat state) ;;\n"
                             "      denied.service) echo LoadState=loaded; echo ActiveState=active ;;\n"
                             "      *) echo LoadState=not-found; echo ActiveState=inactive ;;\n"
                             "    esac ;;\n"
                             "  *denied*) exit 1 ;;\n"
                             "  *stop*) echo inactive > state ;;\n"
                             "  *start*) echo active > state ;;\n"
                             "esac\n";
    fs::permissions(script, fs::perms::owner_all);
    // Starts from the current setting so that only the systemctl path changes.
    SystemPaths paths = system_paths();
    paths.systemctl = script.string();
    paths_ = std::make_unique<test::ScopedSystemPaths>(paths);
  }
  void TearDown() override {
    // The path override goes before the folder that holds the script it points to.
    paths_.reset();
    temp_.reset();
  }
  std::string log() { return read_file(folder_ / "log"); }

  std::unique_ptr<test::TempDir> temp_;
  std::unique_ptr<test::ScopedSystemPaths> paths_;
  fs::path folder_;
};

TEST_F(FakeSystemctl, UnknownUnitHasStateZeroAndIsNotStopped) {
  EXPECT_EQ(service_state("nosuch.service"), kServiceUnknown);
  // The long poll count and pause cost no time here, because the first query reads 0 and the call
  // returns before any job.
  EXPECT_FALSE(control_service("nosuch.service", ServiceAction::stop, 120, 500ms));
  EXPECT_EQ(log().find("stop"), std::string::npos) << log();
  EXPECT_NE(log().find("show --property=LoadState,ActiveState -- nosuch.service"),
            std::string::npos)
      << log();
}

TEST_F(FakeSystemctl, StopsAndStartsAKnownUnit) {
  EXPECT_EQ(service_state("known.service"), kServiceRunning);
  // The script writes the new state before it exits, so the first poll already reads the wanted
  // state and no pause is taken.
  EXPECT_TRUE(control_service("known.service", ServiceAction::stop, 120, 500ms));
  EXPECT_EQ(service_state("known.service"), kServiceStopped);
  EXPECT_NE(log().find("--no-ask-password stop -- known.service"), std::string::npos) << log();
  EXPECT_TRUE(control_service("known.service", ServiceAction::start, 120, 500ms));
  EXPECT_EQ(service_state("known.service"), kServiceRunning);
}

TEST_F(FakeSystemctl, RefusedControlIsStillPolledAndTheStateDecides) {
  EXPECT_FALSE(control_service("denied.service", ServiceAction::stop, 3, 0ms));  // stays running
  const std::string calls = log();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1 + 1 + 3) << calls;  // show, stop, 3 polls
  // The start job exits with 1, yet the first poll reads "active", which is the wanted state, so
  // the call succeeds.
  EXPECT_TRUE(control_service("denied.service", ServiceAction::start, 3, 0ms));  // already running
}

TEST_F(FakeSystemctl, NameStartingWithDashIsRefusedUnrun) {
  EXPECT_EQ(service_state("-H"), kServiceUnknown);
  EXPECT_FALSE(control_service("--version", ServiceAction::start, 1, 0ms));
  // The log is created by the script's first run, so an empty text here means that nothing was
  // started.
  EXPECT_EQ(log(), "");
}

// Covers both sides of the length limit, 255 and 256 characters, and a two-byte UTF-8 letter,
// whose bytes fall outside the accepted ranges.
TEST(UnitName, AcceptsSystemdCharactersOnly) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"known.service", true},
      {"getty@tty1.service", true},
      {"sys-dev\\x2dblock.device", true},
      {"a:b_c", true},
      {"", false},
      {"-H", false},
      {".service", false},
      {"two words", false},
      {"a;b", false},
      {"a/b", false},
      {"\xC3\xA4", false},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_unit_name(c.name), c.valid) << c.name;
}

// The second row swaps the two lines, since properties are found by name and not by position. The
// masked row shows that a load state other than "not-found" leaves the decision to the active
// state.
TEST(ServiceState, MapsShowOutputToServiceStates) {
  struct Case {
    std::string output;
    uint32_t state;
  } cases[] = {
      {"LoadState=loaded\nActiveState=active\n", kServiceRunning},
      {"ActiveState=reloading\nLoadState=loaded\n", kServiceRunning},
      {"LoadState=loaded\nActiveState=inactive\n", kServiceStopped},
      {"LoadState=masked\nActiveState=failed\n", kServiceStopped},
      {"LoadState=loaded\nActiveState=activating\n", kServiceStartPending},
      {"LoadState=loaded\nActiveState=deactivating\n", kServiceStopPending},
      {"LoadState=not-found\nActiveState=inactive\n", kServiceUnknown},
      {"LoadState=loaded\nActiveState=strange\n", kServiceUnknown},
      {"", kServiceUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(service_state_from_show(c.output), c.state) << c.output;
}

}  // namespace
}  // namespace vx
