#include "bench/pipeline_bench_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/pipeline_bench_install.h"
#include "daemon/console_control.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_main.h"
#include "daemon/document_pipeline.h"
#include "daemon/job_loop.h"
#include "daemon/process_queue.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "testing/free_port_test_util.h"

namespace vx::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the processing thread measures; read after the join.
struct CycleWindows {
  bool any = false;
  Clock::time_point first_start;
  Clock::time_point last_end;
  uint64_t statements = 0;
  int entries = 0;
  std::vector<CapturedStatement> capture;
  std::string captured_id;
};

// The cycle of the primary's processing thread (TProcessThread::Cycle; the
// counter it resets matters only to a secondary's poll), bracketed by the
// clock and the statement counter. `run_entry` replaces the pipeline call
// when set.
void measured_cycle(TDaemonContext& c, CycleWindows& windows, const TJobEntryRunner& run_entry) {
  if (c.StopRequested || c.Settings.Get()->DistributorMode || !IsWithinOperatingTime(c)) return;
  if (!HasActiveQueueEntry(c)) return;
  c.ProcessTrigger = false;
  const Clock::time_point start = Clock::now();
  const uint64_t before = StatementCounter::count();
  if (run_entry)
    ProcessJobs(c, run_entry);
  else
    ProcessJobs(c);
  // The loop ended during the second document (no third one, or a stop):
  // the capture ends with it.
  if (run_entry && windows.entries == 2 && windows.capture.empty()) windows.capture = StatementCounter::stop_capture();
  windows.statements += StatementCounter::count() - before;
  if (!windows.any) windows.first_start = start;
  windows.any = true;
  windows.last_end = Clock::now();
}

// Where the processing thread and the calling thread meet between slices
// (DaemonRunOptions::slice_documents).
struct SliceGate {
  std::mutex mutex;
  std::condition_variable changed;
  int entries = 0;       // documents processed, counted at their end
  bool paused = false;   // the processing thread waits for the calling one
  bool open = false;     // no more pauses (the run is ending)
  Clock::time_point resumed_at;
  std::vector<double> seconds;

  // On the processing thread after each document: the pause at a slice's
  // end, until the calling thread lets it go on.
  void document_done(int warm_up, int slice) {
    const Clock::time_point end = Clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    ++entries;
    if (open || entries < warm_up || (entries - warm_up) % slice != 0) return;
    if (entries > warm_up) seconds.push_back(std::chrono::duration<double>(end - resumed_at).count());
    paused = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !paused; });
    resumed_at = Clock::now();
  }
  // On the calling thread: lets the processing thread go on.
  void resume(bool for_good) {
    std::lock_guard<std::mutex> lock(mutex);
    paused = false;
    open = open || for_good;
    changed.notify_all();
  }
};

void read_log(const std::string& root, DaemonRunResult& result) {
  const std::string done = "job successfully processed (";
  for (const std::string& line : daemon_log_texts(root, 0)) {
    const std::string text = line.substr(2);
    if (text.rfind(done, 0) == 0) {
      ++result.done;
      result.document_msecs.push_back(std::atof(text.c_str() + done.size()));
    } else if (line[0] == 'E' || text.rfind("job finished with errors", 0) == 0) {
      if (result.errors++ == 0) result.first_error = text;
    }
  }
}

}  // namespace

std::vector<std::string> daemon_log_texts(const std::string& root, int32_t instance) {
  std::vector<std::string> files;
  const std::string prefix = "vxkespsrv-" + std::to_string(instance) + "-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root + "log", error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const std::string& file : files) {
    std::string bytes;
    if (!vx::read_whole_file(file, bytes)) continue;
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      try {
        const TvxLogRecord record = TvxConsoleTools::ParseLogLine(line);
        texts.push_back((record.LogInfoType == vxLog_Error ? "E " : "  ") + vx::utf16_to_utf8(record.Text));
      } catch (const std::exception&) {
        // a line that is no log record (a wrapped text) is not counted
      }
    }
  }
  return texts;
}

double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

DaemonRunResult run_daemon(const PipelineInstall& install, const DaemonRunOptions& options) {
  DaemonRunResult result;
  const uint16_t port = vx::test::free_tcp_port();
  TDaemonOptions daemon_options;
  daemon_options.InstanceId = 0;
  daemon_options.InstanceToken = "BENCH0TOKEN0SECRET0SECRET0SECRET";
  daemon_options.SvcMode = true;
  daemon_options.Port = vx::utf8_to_utf16(std::to_string(port));
  TDaemonContext context(daemon_options);

  CycleWindows windows;
  SliceGate gate;
  const bool slicing = options.capture_second_document && options.slice_documents > 0 && options.between_slices;
  const int warm_up = std::max(options.warm_up_documents, 3);
  if (options.capture_second_document) {
    context.TestCycleBodies.Process = [&context, &windows, &gate, &options, slicing, warm_up] {
      measured_cycle(context, windows, [&](TProcessQueueEntry& job, int32_t index) {
        ++windows.entries;
        if (windows.entries == 2) {
          windows.captured_id = job.Records.at(static_cast<size_t>(index)).DocId.str();
          StatementCounter::start_capture();
        } else if (windows.entries == 3) {
          windows.capture = StatementCounter::stop_capture();
        }
        ProcessJobRecord(context, job, index);
        if (slicing) gate.document_done(warm_up, options.slice_documents);
      });
    };
  } else {
    context.TestCycleBodies.Process = [&context, &windows] { measured_cycle(context, windows, nullptr); };
  }

  std::atomic<bool> ended{false};
  std::thread daemon([&] {
    DaemonMain(context);
    ended = true;
  });
  // Start-up is over once the four worker threads run.
  while (!ended && context.RunningThreads.load() < 4 && Clock::now() < options.deadline)
    std::this_thread::sleep_for(5ms);
  result.started = !ended && context.RunningThreads.load() >= 4;
  // The daemon ended during its start-up (else the deadline came first).
  const bool start_failed = ended.load();
  const vx::Connection* queue_connection = nullptr;
  if (result.started)
    if (const auto queue = context.Connections.QUAdoConnection.Get())
      queue->Use([&](vx::Connection& connection) { queue_connection = &connection; });
  if (result.started && options.while_running) options.while_running(context, port);
  // The wait ends with the run; it wakes at each pause of the slices and
  // otherwise seldom, so that it takes no time from the threads measured.
  int slices = 0;
  std::vector<CapturedStatement> capture;
  while (result.started && !ended) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait_for(lock, 20ms, [&gate] { return gate.paused; });
    if (gate.paused) {
      const bool last = options.expected > 0 && gate.entries >= options.expected;
      const bool first = gate.entries == warm_up;
      lock.unlock();
      if (first)
        for (const CapturedStatement& statement : windows.capture)
          if (statement.connection != queue_connection) capture.push_back(statement);
      if (!first) ++slices;
      const bool go_on = options.between_slices(capture, windows.captured_id, slices) && !last &&
                         Clock::now() < options.deadline;
      // Stopped before the thread goes on: no further document is taken.
      if (!go_on) ConsoleCtrlHandler(CTRL_C_EVENT);
      gate.resume(!go_on);
      if (!go_on) break;
      continue;
    }
    lock.unlock();
    if (Clock::now() >= options.deadline ||
        (options.expected > 0 && context.ProcessedDocuments.load() >= static_cast<uint64_t>(options.expected) &&
         !slicing))
      break;
  }
  // A pause still to come is let through.
  gate.resume(true);
  // The stop a signal gives; repeated, since a start-up still running
  // clears the flag when it installs the handler.
  while (!ended) {
    ConsoleCtrlHandler(CTRL_C_EVENT);
    std::this_thread::sleep_for(10ms);
  }
  daemon.join();
  if (options.capture_second_document && windows.entries < 2) StatementCounter::stop_capture();

  // A start-up still running at the deadline leaves the figure without
  // documents (not measured); one that ended the daemon is a failure.
  if (!result.started && start_failed) result.failure = "the daemon did not start (see " + install.root() + "log/)";
  if (windows.any) result.seconds = std::chrono::duration<double>(windows.last_end - windows.first_start).count();
  result.statements = windows.statements;
  for (CapturedStatement& statement : windows.capture)
    if (statement.connection != queue_connection) result.capture.push_back(std::move(statement));
  result.captured_id = windows.captured_id;
  result.slice_seconds = gate.seconds;
  read_log(install.root(), result);
  return result;
}

}  // namespace vx::bench
