// The logging entry point on the calling thread: TvxConsoleTools::Log (line
// text, counters, in-memory lines, queue append under one short lock; its
// log thread writes the file) beside spdlog's asynchronous logger writing
// the same lines to a file through its own thread, in one run.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

const std::u16string kMessage = u"document 4F2A9C0D1E7B44A18C3D5E6F70812345 exported to destination archive";

std::string bench_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-logbench-XXXXXX").string();
    std::string made = mkdtemp(pattern.data());
    setenv("VX_REGISTRY_DIR", (made + "/registry").c_str(), 1);
    return made + "/";
  }();
  return folder;
}

void BM_ConsoleToolsLog(benchmark::State& state) {
  const std::string folder = bench_folder();
  TvxConsoleTools tools(false);
  tools.LogFile = vx::utf8_to_utf16(folder + "vx");
  tools.AsService = true;
  for (auto _ : state) benchmark::DoNotOptimize(tools.Log(u"info", kMessage, u"127.0.0.1", 0, vxLOT_System));
}

void BM_SpdlogAsync(benchmark::State& state) {
  const std::string folder = bench_folder();
  spdlog::init_thread_pool(8192, 1);
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(folder + "spdlog.txt");
  auto logger = std::make_shared<spdlog::async_logger>("bench", sink, spdlog::thread_pool(),
                                                       spdlog::async_overflow_policy::block);
  logger->set_pattern("%d.%m.%y %H:%M:%S-%e %-15v");
  const std::string message = vx::utf16_to_utf8(kMessage);
  for (auto _ : state) logger->info("{:<15} {:.<10}: {}", "127.0.0.1", "info", message);
  logger->flush();
  spdlog::shutdown();
}

BENCHMARK(BM_ConsoleToolsLog);
BENCHMARK(BM_SpdlogAsync);

}  // namespace
