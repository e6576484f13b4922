// One run of the daemon inside the benchmark's process (benchmarks only):
// DaemonMain on a thread of its own, as the program runs it, on the newest
// PipelineInstall, until the expected number of documents has been
// processed, a deadline has passed or the daemon ended; then the stop the
// console handler gives (as SIGTERM would) and the join.
//
// Why in-process and not the program as a child process: the statement
// counter of platform/db is process-wide, and only in the daemon's own
// process does it see every statement of every connection a document
// touches (the processing and queue connections, the queue manager's, and
// the audit log's connection of each thread). The processing thread runs
// its real cycle (the job loop over the real pipeline); the benchmark only
// brackets that cycle to read the counter and the clock around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/statement_counter.h"

class TDaemonContext;

namespace vx::bench {

class PipelineInstall;

struct DaemonRunOptions {
  // Documents whose processing ends the run; 0: none (the run ends when
  // `while_running` returns or at the deadline).
  int expected = 0;
  std::chrono::steady_clock::time_point deadline;
  // The statements of one document captured (with their parameters, every
  // connection): the second document the job loop runs, from its start
  // until the start of the third (or the end of the job loop), so the job
  // hand-over is included and
  // the first document's one-off work (engine download, scheme loading,
  // the audit log's first clean-up) is not. Statements of the queue
  // thread's connection (its filling and maintenance) are left out; the
  // other worker threads run no statements on a primary without hot
  // folders and without requests.
  bool capture_second_document = false;
  // Slices (with capture_second_document): the processing thread pauses
  // after the first `warm_up_documents` (at least 3, so that the capture
  // is complete) and then after every `slice_documents`; during each pause
  // `between_slices` runs on the calling thread (the daemon's other
  // threads keep running) with the capture and the number of slices done.
  // It returns false to end the run: the daemon is then stopped before the
  // processing thread goes on. The run also ends at the pause after
  // `expected` documents.
  int warm_up_documents = 0;
  int slice_documents = 0;
  std::function<bool(const std::vector<CapturedStatement>& capture, const std::string& captured_id, int slices)>
      between_slices;
  // Runs on the calling thread once the worker threads are running; gets
  // the context and the instance's HTTP port.
  std::function<void(TDaemonContext& context, uint16_t port)> while_running;
};

struct DaemonRunResult {
  bool started = false;
  // "job successfully processed" lines; errors logged by the pipeline.
  int done = 0;
  int errors = 0;
  std::string first_error;
  // From the first job taken until the last processed document was
  // deleted (the processing cycles that had work, first start to last end).
  double seconds = 0;
  // Statements run in those cycles, every connection of the process.
  uint64_t statements = 0;
  // Milliseconds of each document, from "processing queue record with
  // id" to "job successfully processed", as the pipeline logs them.
  std::vector<double> document_msecs;
  std::vector<CapturedStatement> capture;
  std::string captured_id;
  // The seconds of each slice: from the end of the pause before it until
  // its last document was processed (the job hand-overs included).
  std::vector<double> slice_seconds;
  std::string failure;
};

DaemonRunResult run_daemon(const PipelineInstall& install, const DaemonRunOptions& options);

// The texts of the lines of an instance's daily log files below `root`
// (oldest first), each after "E " for an error line, else after two blanks;
// lines that are no log record are left out.
std::vector<std::string> daemon_log_texts(const std::string& root, int32_t instance);

// The value at fraction `q` (0.5, 0.95) of the sorted values, nearest rank;
// 0 for none.
double percentile(std::vector<double> values, double q);

}  // namespace vx::bench
