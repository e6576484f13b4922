// Latency samples of the pipeline benchmark (benchmarks only), taken while
// a daemon runs (DaemonRunOptions::while_running): documents put in one
// every 100 ms, by an upload (PUT /VXDOCUPLOAD on loopback) or as a file of
// the hot folder, each timed until its row is gone (and, for the hot
// folder, its file and the claimed file too). One at a time would not fit
// the budget: a document waits for the next filling cycle and the next
// processing cycle (about a second each). `samples` documents; stops at
// the deadline, a sample then unfinished is not counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::bench {

struct LatencySamples {
  std::vector<double> msecs;
  std::string failure;
};

LatencySamples sample_upload_latency(const std::string& database_file, uint16_t port, int samples,
                                     std::chrono::steady_clock::time_point deadline);
LatencySamples sample_hot_folder_latency(const std::string& database_file, const std::string& hot_folder, int samples,
                                         std::chrono::steady_clock::time_point deadline);

}  // namespace vx::bench
