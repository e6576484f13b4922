// A run of the pipeline with the program as child processes (benchmarks
// only): on the newest PipelineInstall, a primary (instance 0) alone or in
// DistributorMode beside secondaries (instances 1, 2, ...) on roots of
// their own below the install's root, one database for all. Each instance
// reads its loopback URL from the service entry (ManualServiceUrlConfig);
// the fake export engine "Exp" writes its call log. Once every instance runs
// (the secondaries registered), the documents are seeded and the queue is
// polled until it is empty. One run at a time per process.
#pragma once

#include <chrono>
#include <string>

namespace vx::bench {

class PipelineInstall;

struct ClusterRunResult {
  int seeded = 0;
  // From the end of the seeding (the documents committed) until the queue
  // was seen empty; the documents gone from the queue by then.
  double seconds = 0;
  int gone = 0;
  bool emptied = false;
  // "job successfully processed" lines of the primary and of the
  // secondaries; errors logged by any instance.
  int done_by_primary = 0;
  int done_by_secondaries = 0;
  int errors = 0;
  std::string first_error;
  // Set when an instance could not be started or ended during its start;
  // a start-up or registration still going on at the deadline is no
  // failure (the run has no figure then).
  std::string failure;
};

// Starts the instances, seeds `documents` documents of one blob each and
// measures until the queue is empty or shortly before `deadline`; then
// stops every child (SIGTERM, and SIGKILL for one still running at the
// deadline, at least half a second later), reaps them and reads the logs.
ClusterRunResult run_cluster(PipelineInstall& install, int documents, int secondaries,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace vx::bench
