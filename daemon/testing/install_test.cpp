// `make install` into a staging folder (DESTDIR): the program and the unit
// vxkespsrv.service, which passes systemd-analyze verify where that tool
// exists. The copy step of `make install` runs on the build folder of these
// tests (INSTALL_FROM), so the test builds nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "daemon/testing/daemon_process_test_util.h"
#include "platform/process/child_process.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Runs argv with its standard output and error in one file; the exit code,
// or -1 when it could not run or did not end within a minute.
int run_program(const std::vector<std::string>& argv, const std::string& output) {
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = output;
  ChildProcess child;
  if (!start_process(argv, options, child)) return -1;
  uint32_t code = 0;
  if (!child.wait(std::chrono::minutes(1), code)) return -1;
  return static_cast<int>(code);
}

TEST(MakeInstall, StagesTheProgramAndTheUnit) {
  TempDir temp;
  const std::string stage = temp / "stage";
  const std::string output = temp / "make.txt";
  ASSERT_EQ(run_program({"make", "--no-print-directory", "-C", VX_SOURCE_DIR, "install-only",
                         std::string("INSTALL_FROM=") + VX_BINARY_DIR, "DESTDIR=" + stage, "PREFIX=/opt/vxkesp"},
                        output),
            0)
      << read_file(output);

  const std::string program = stage + "/opt/vxkesp/bin/vxkespsrv";
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0) << read_file(output);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_EQ(fs::file_size(program), fs::file_size(VX_KESPSRV_PROGRAM));

  const std::string unit_path = stage + "/etc/systemd/system/vxkespsrv.service";
  const std::string unit = read_file(unit_path);
  for (const char* line :
       {"Type=notify\n", "ExecStart=/opt/vxkesp/bin/vxkespsrv --svcmode=true\n",
        "Environment=VELMOSYS=/var/lib/vxkesp/\n", "Environment=VX_REGISTRY_DIR=/var/lib/vxkesp/registry/\n",
        "Environment=VX_LOCK_DIR=/run/vxkesp/\n", "DynamicUser=yes\n", "UMask=0077\n", "TimeoutStopSec=300\n",
        "Restart=always\n"})
    EXPECT_NE(unit.find(line), std::string::npos) << line << "\n" << unit;
  EXPECT_EQ(unit.find("@PREFIX@"), std::string::npos) << unit;

  // The checker needs the program at the unit's path: a copy of the staged
  // unit names the staged program and keeps every other line.
  const char* tools[] = {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"};
  std::string analyze;
  for (const char* tool : tools)
    if (fs::exists(tool)) analyze = tool;
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  std::string copy = unit;
  const std::string exec = "ExecStart=/opt/vxkesp/bin/vxkespsrv";
  copy.replace(copy.find(exec), exec.size(), "ExecStart=" + program);
  const std::string checked = temp / "vxkespsrv.service";
  ASSERT_TRUE(write_file(checked, copy));
  const std::string verify_output = temp / "verify.txt";
  EXPECT_EQ(run_program({analyze, "verify", checked}, verify_output), 0) << read_file(verify_output);
  EXPECT_EQ(read_file(verify_output).find("ignoring"), std::string::npos) << read_file(verify_output);
}

}  // namespace
}  // namespace vx::test
