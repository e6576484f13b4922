// One vxkespsrv of the pipeline benchmark as a child process (benchmarks
// only): the built program (VX_KESPSRV_PROGRAM) started with posix_spawn on
// an install root of its own (VELMOSYS, the registry, lock and data-home
// folders below it) with its instance id, loopback port and instance token,
// its console output in a file of the root. The object stops the child
// (SIGTERM, then SIGKILL after a grace) and reaps it at the latest when it
// goes. One object per thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/process/child_process.h"

namespace vx::bench {

class DaemonChild {
 public:
  // `root` ends with "/"; false from started() when the program could not
  // be started.
  DaemonChild(const std::string& root, int32_t instance, uint16_t port);
  ~DaemonChild();
  DaemonChild(const DaemonChild&) = delete;
  DaemonChild& operator=(const DaemonChild&) = delete;

  bool started() const { return started_; }
  bool running();

  // Waits until a line of the instance's log has exactly `text`, the child
  // has ended or `deadline` has passed; true for the line.
  bool wait_for_line(const std::string& text, std::chrono::steady_clock::time_point deadline);

  // Sends SIGTERM (once; nothing for a child that has ended).
  void terminate();
  // terminate(), waits up to `grace` for the end, then SIGKILL and the wait
  // for it; the child is reaped. True when it ended on the SIGTERM.
  bool stop(std::chrono::milliseconds grace);

  const std::string& root() const { return root_; }
  int32_t instance() const { return instance_; }

 private:
  std::string root_;
  int32_t instance_;
  ChildProcess child_;
  bool started_ = false;
  bool ended_ = false;
  bool terminated_ = false;
};

}  // namespace vx::bench
