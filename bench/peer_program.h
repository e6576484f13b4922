// The peer side of the imaging benchmarks: a program of poppler-utils,
// libtiff-tools or img2pdf run as a child process once per iteration, its
// rate counted over `items` pages (a missing program skips the benchmark);
// and how the peers that write in this process write their files.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"

namespace vx::bench {

inline void run_peer_program(benchmark::State& state, const std::vector<std::string>& argv, int32_t items) {
  if (!vx::test::have_program(argv[0])) {
    state.SkipWithError((argv[0] + " is missing").c_str());
    return;
  }
  std::string output;
  for (auto _ : state)
    if (vx::test::run_program(argv, output) != 0) state.SkipWithError(output.c_str());
  state.counters["pages/s"] = benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate);
}

// The start-up of a peer program alone (`argv` asks it for its version,
// after it has loaded what it needs to start), to measure beside its runs.
inline void run_peer_startup(benchmark::State& state, const std::vector<std::string>& argv) {
  run_peer_program(state, argv, 1);
}

// The peers write through the temp file and rename that our writers use,
// without a flush.
inline vx::ReplaceOptions peer_write_options() {
  vx::ReplaceOptions options;
  options.durability = vx::Durability::none;
  return options;
}

}  // namespace vx::bench
