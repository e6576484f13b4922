#include "bench/pipeline_bench_child.h"

#include <signal.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "bench/pipeline_bench_run.h"

extern char** environ;

namespace vx::bench {
namespace {

using namespace std::chrono_literals;

// The benchmark's environment without the values the child takes from its
// own root, then those.
std::vector<std::string> child_environment(const std::string& root, int32_t instance) {
  const std::vector<std::string> own = {"VELMOSYS=",      "VX_REGISTRY_DIR=",  "VX_LOCK_DIR=",  "VX_KEYRING=",
                                        "NOTIFY_SOCKET=", "VX_INSTANCETOKEN=", "XDG_DATA_HOME="};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (std::none_of(own.begin(), own.end(), [&](const std::string& p) { return entry.rfind(p, 0) == 0; }))
      env.push_back(entry);
  }
  env.push_back("VELMOSYS=" + root);
  env.push_back("VX_REGISTRY_DIR=" + root + "registry/");
  env.push_back("VX_LOCK_DIR=" + root + "lock/");
  env.push_back("XDG_DATA_HOME=" + root + "data-home/");
  env.push_back("VX_INSTANCETOKEN=" + std::string(32, static_cast<char>('A' + instance)));
  return env;
}

}  // namespace

DaemonChild::DaemonChild(const std::string& root, int32_t instance, uint16_t port) : root_(root), instance_(instance) {
  const std::vector<std::string> argv = {VX_KESPSRV_PROGRAM, "--instanceid=" + std::to_string(instance),
                                         "--port=" + std::to_string(port)};
  SpawnOptions options;
  options.std_handles = StdHandles::file;
  options.output_file = root + "console-" + std::to_string(instance) + ".txt";
  options.environment = child_environment(root, instance);
  started_ = start_process(argv, options, child_);
  ended_ = !started_;
}

DaemonChild::~DaemonChild() { stop(5s); }

bool DaemonChild::running() {
  if (ended_) return false;
  uint32_t code = 0;
  if (child_.wait(0ms, code) || !child_.valid()) ended_ = true;
  return !ended_;
}

bool DaemonChild::wait_for_line(const std::string& text, std::chrono::steady_clock::time_point deadline) {
  const std::string wanted = "  " + text;
  const std::string wanted_error = "E " + text;
  for (;;) {
    const bool alive = running();
    for (const std::string& line : daemon_log_texts(root_, instance_))
      if (line == wanted || line == wanted_error) return true;
    if (!alive || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

void DaemonChild::terminate() {
  if (terminated_ || !running()) return;
  ::kill(child_.pid(), SIGTERM);
  terminated_ = true;
}

bool DaemonChild::stop(std::chrono::milliseconds grace) {
  if (ended_) return true;
  terminate();
  uint32_t code = 0;
  if (child_.wait(grace, code) || !child_.valid()) {
    ended_ = true;
    return true;
  }
  ::kill(child_.pid(), SIGKILL);
  // A killed child ends at once; the wait reaps it.
  while (!child_.wait(1s, code) && child_.valid()) {
  }
  ended_ = true;
  return false;
}

}  // namespace vx::bench
