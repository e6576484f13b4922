// The logging entry point on the calling thread: TvxConsoleTools::Log (line
// text, counters, in-memory lines, queue append under one short lock; its
// log thread writes the file) beside spdlog's asynchronous logger writing
// the same lines to a file through its own thread, in one run.
// Both sides get the same back-pressure: spdlog's queue holds kQueueSlots
// lines and its producer blocks while it is full; our queue has no bound of
// its own, so our producer waits (yielding to the log thread) while
// kQueueSlots lines are queued. Each iteration logs kLines lines, a dozen
// times what the queue holds, and ends when the writer has written them
// all, so the figure is the sustained rate of a full queue, not the cost of
// an append. Pin both to the same cores (taskset -c N,M) beside each other.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/text/text_convert.h"
#include "runtime/log_thread.h"
#include "runtime/vx_console_tools.h"
#include "peer_ratio.h"

namespace {

constexpr int32_t kQueueSlots = 8192;
constexpr int32_t kLines = 100000;

const std::u16string kMessage = u"document 4F2A9C0D1E7B44A18C3D5E6F70812345 exported to destination archive";

// The folder of both log files, removed when the program ends (a run
// writes some hundred megabytes).
class LogBenchFolder {
 public:
  LogBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-logbench-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    setenv("VX_REGISTRY_DIR", (path_ + "/registry").c_str(), 1);
  }
  ~LogBenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string path() const { return path_ + "/"; }

 private:
  std::string path_;
};

std::string bench_folder() {
  static const LogBenchFolder folder;
  return folder.path();
}

void BM_ConsoleToolsLog(benchmark::State& state) {
  const std::string folder = bench_folder();
  TvxConsoleTools tools(false);
  tools.LogFile = vx::utf8_to_utf16(folder + "vx");
  tools.AsService = true;
  for (auto _ : state) {
    for (int32_t i = 0; i < kLines; ++i) {
      while (tools.LogQueueCount() >= kQueueSlots) std::this_thread::yield();
      benchmark::DoNotOptimize(tools.Log(u"info", kMessage, u"127.0.0.1", 0, vxLOT_System));
    }
    // Waits for a cycle under way and writes what is still queued.
    tools.LogThread->WriteLogCycle();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SpdlogAsync(benchmark::State& state) {
  const std::string folder = bench_folder();
  spdlog::init_thread_pool(kQueueSlots, 1);
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(folder + "spdlog.txt");
  auto logger = std::make_shared<spdlog::async_logger>("bench", sink, spdlog::thread_pool(),
                                                       spdlog::async_overflow_policy::block);
  logger->set_pattern("%d.%m.%y %H:%M:%S-%e %-15v");
  const std::string message = vx::utf16_to_utf8(kMessage);
  for (auto _ : state) {
    for (int32_t i = 0; i < kLines; ++i) logger->info("{:<15} {:.<10}: {}", "127.0.0.1", "info", message);
    // The flush is queued behind the lines; the run ends once the writer
    // has taken it (its one thread writes in queue order).
    logger->flush();
    while (spdlog::thread_pool()->queue_size() > 0) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  logger.reset();
  spdlog::shutdown();
}

BENCHMARK(BM_ConsoleToolsLog)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdlogAsync)->UseRealTime()->Unit(benchmark::kMillisecond);
VX_BENCH_PEER(BM_ConsoleToolsLog, BM_SpdlogAsync);

}  // namespace

VX_BENCH_MAIN_WITH_RATIOS()
