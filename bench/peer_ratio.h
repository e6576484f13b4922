// The ratio of a benchmark against its peer, printed at the end of the run:
// a benchmark program declares its pairs (VX_BENCH_PEER(ours, peer), the
// names without arguments) and ends with VX_BENCH_MAIN_WITH_RATIOS() instead
// of the library's main. The repetitions alternate: with
// --benchmark_repetitions=N every case runs once per round, N rounds, so
// ours and its peer take turns (ours, peer, ours, ...) and a slow spell of
// the shared machine falls on both. Runs of the two names with the same
// arguments are paired round by round; the ratio printed is the median of
// the rounds' ratios of the wall-clock time per iteration the library
// measured (pauses excluded), with their range, and beside it the ratio of
// the CPU time medians; a ratio above 1 means ours takes longer than the
// peer. The CPU time is the benchmark thread's: where a side waits for the
// disk or hands work to another thread, the wall-clock ratio is the one to
// read.
// A case that has no peer is declared with VX_BENCH_NO_PEER(name, why) and
// listed after the ratios with that reason; a case neither paired nor
// declared is listed there too, as having no peer.
// A benchmark that also gives a ratio per repetition as a counter records
// each repetition's time with record_repetition and divides by
// repetitions_median of its peer: the median of the peer's repetitions so
// far, never one repetition alone.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/heap_policy.h"

namespace vx::bench {

struct PeerPair {
  std::string ours, peer, startup;
  bool geomean = false;  // also the geometric mean of the pair's wall ratios
};

inline std::vector<PeerPair>& peer_pairs() {
  static std::vector<PeerPair> pairs;
  return pairs;
}

inline bool add_peer_pair(const char* ours, const char* peer, const char* startup = "", bool geomean = false) {
  peer_pairs().push_back({ours, peer, startup, geomean});
  return true;
}

// Cases without a peer: the name (without arguments) and why.
inline std::vector<std::pair<std::string, std::string>>& no_peer_cases() {
  static std::vector<std::pair<std::string, std::string>> cases;
  return cases;
}

inline bool add_no_peer(const char* name, const char* why) {
  no_peer_cases().emplace_back(name, why);
  return true;
}

// The seconds per iteration of every repetition of a case, by name.
inline std::map<std::string, std::vector<double>>& repetition_seconds() {
  static std::map<std::string, std::vector<double>> seconds;
  return seconds;
}

inline void record_repetition(const std::string& name, double seconds) {
  repetition_seconds()[name].push_back(seconds);
}

// The median of the repetitions recorded for `name`; 0 when there are none.
inline double repetitions_median(const std::string& name) {
  auto it = repetition_seconds().find(name);
  if (it == repetition_seconds().end() || it->second.empty()) return 0;
  std::vector<double> values = it->second;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether `name` is a run of the benchmark `base`, whatever its arguments.
inline bool is_run_of(const std::string& name, const std::string& base) {
  return name.compare(0, base.size(), base) == 0 && (name.size() == base.size() || name[base.size()] == '/');
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::pair<double, double> times{run.real_accumulated_time / static_cast<double>(run.iterations),
                                            run.cpu_accumulated_time / static_cast<double>(run.iterations)};
      if (run.run_type == Run::RT_Iteration)
        record(run.benchmark_name(), times);
      else if (run.aggregate_name == "median" && !seconds_.count(run.run_name.str()))
        record(run.run_name.str(), times);  // --benchmark_report_aggregates_only
    }
  }

  // The library's context (the machine, the build) once for all rounds.
  bool ReportContext(const Context& context) override {
    if (context_reported_) return true;
    context_reported_ = true;
    return ConsoleReporter::ReportContext(context);
  }

  // Called by the library after each round: the ratios come at the end.
  void Finalize() override {}

  struct Spread {
    double median = 0, least = 0, most = 0;
  };

  // The wall-clock ratio ours / peer of two runs (names with their
  // arguments, as reported): the median of the rounds' ratios and their
  // range; zeros when either did not run.
  Spread ratio(const std::string& ours, const std::string& peer) const {
    const auto a = seconds_.find(ours), b = seconds_.find(peer);
    if (a == seconds_.end() || b == seconds_.end()) return {};
    return round_ratios(a->second, b->second);
  }

  // The median wall-clock seconds per iteration of the runs of `name` (with
  // its arguments, as reported); 0 when it did not run.
  double median_seconds(const std::string& name) const {
    const auto run = seconds_.find(name);
    return run == seconds_.end() ? 0 : median(run->second, 0);
  }

  void print_ratios() {
    bool header = false;
    std::set<std::string> paired;
    for (const auto& [ours, peer, startup, geomean] : peer_pairs()) {
      double log_sum = 0;
      int ratios = 0;
      for (const std::string& name : order_) {
        const Times& ours_times = seconds_.at(name);
        if (!is_run_of(name, ours)) continue;
        const std::string suffix = name.substr(ours.size());
        auto peer_run = seconds_.find(peer + suffix);
        if (peer_run == seconds_.end()) continue;
        paired.insert(name);
        paired.insert(peer_run->first);
        if (!header)
          std::printf("\nratio against the peer (time per iteration, ours / peer; wall: median of the rounds' "
                      "ratios [least-most]):\n");
        header = true;
        const Spread wall = round_ratios(ours_times, peer_run->second);
        log_sum += std::log(wall.median);
        ++ratios;
        // A peer that runs as a child process spends its CPU time outside
        // this thread: no CPU ratio then.
        const double peer_cpu = median(peer_run->second, 1), peer_wall = median(peer_run->second, 0);
        if (peer_cpu < 0.1 * peer_wall)
          std::printf("  %-60s wall %6.3fx [%.3f-%.3f]  (peer %s)\n", name.c_str(), wall.median, wall.least,
                      wall.most, (peer + suffix).c_str());
        else
          std::printf("  %-60s wall %6.3fx [%.3f-%.3f]  cpu %6.3fx  (peer %s)\n", name.c_str(), wall.median,
                      wall.least, wall.most, median(ours_times, 1) / peer_cpu, (peer + suffix).c_str());
        auto startup_run = startup.empty() ? seconds_.end() : find_named(startup);
        if (startup_run != seconds_.end()) {
          paired.insert(startup_run->first);
          const double peer_seconds = median(peer_run->second, 0), startup_seconds = median(startup_run->second, 0);
          std::printf("  %-60s wall %6.3fx  against the peer less its start-up (peer %.1f ms, start-up %.1f ms)\n",
                      "", median(ours_times, 0) / (peer_seconds - startup_seconds), peer_seconds * 1e3,
                      startup_seconds * 1e3);
        }
      }
      if (geomean && ratios > 0)
        std::printf("  %-60s wall %6.3fx  geometric mean of %d ratios\n", (ours + " (all)").c_str(),
                    std::exp(log_sum / ratios), ratios);
    }
    print_without_peer(paired);
    std::fflush(stdout);
  }

 private:
  // Wall-clock (0) or CPU (1) seconds per iteration of each repetition.
  using Times = std::vector<std::pair<double, double>>;

  // The wall-clock ratios of the repetitions taken in the same round (the
  // i-th of ours against the i-th of the peer): their median and range.
  static Spread round_ratios(const Times& ours, const Times& peer) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) ratios.push_back(ours[i].first / peer[i].first);
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    if (n == 0) return {};
    return {n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2, ratios.front(), ratios.back()};
  }

  void record(const std::string& name, const std::pair<double, double>& times) {
    auto [run, added] = seconds_.try_emplace(name);
    if (added) order_.push_back(name);
    run->second.push_back(times);
  }

  // The cases measured in this run that no ratio was printed for.
  void print_without_peer(const std::set<std::string>& paired) const {
    bool header = false;
    for (const std::string& name : order_) {
      if (paired.count(name)) continue;
      if (!header) std::printf("\ncases without a peer in this run:\n");
      header = true;
      std::string why = "no peer";
      for (const auto& [base, reason] : no_peer_cases())
        if (is_run_of(name, base)) why = reason;
      std::printf("  %-60s %s\n", name.c_str(), why.c_str());
    }
  }

  // The runs of a benchmark of that name, whatever its arguments.
  std::map<std::string, std::vector<std::pair<double, double>>>::const_iterator find_named(const std::string& name) const {
    for (auto run = seconds_.begin(); run != seconds_.end(); ++run)
      if (is_run_of(run->first, name)) return run;
    return seconds_.end();
  }

  static double median(const Times& times, int which) {
    std::vector<double> values;
    for (const auto& [wall, cpu] : times) values.push_back(which == 0 ? wall : cpu);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  std::map<std::string, Times> seconds_;
  std::vector<std::string> order_;  // the names in the order they were reported
  bool context_reported_ = false;
};

// Runs the program's cases in rounds of one repetition each: the number of
// rounds is --benchmark_repetitions (taken here, the library is given 1),
// so the repetitions of ours and of its peer alternate. The other flags go
// to the library as given.
// `after` prints a program's own lines after the ratios (rates, shares)
// from the reporter's medians.
using AfterRatios = std::function<void(const RatioReporter&)>;

inline int run_with_ratios(int argc, char** argv, const AfterRatios& after = {}) {
  constexpr const char kRepetitions[] = "--benchmark_repetitions=";
  int rounds = 1;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], kRepetitions, sizeof kRepetitions - 1) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + sizeof kRepetitions - 1));
      continue;
    }
    args.push_back(argv[i]);
  }
  static char one_repetition[] = "--benchmark_repetitions=1";
  args.push_back(one_repetition);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  if (after) after(reporter);
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}

// run_with_ratios under the daemon's heap policy (vx::keep_freed_heap_for_reuse),
// for the programs that measure what the daemon runs: with the C library's
// defaults freed memory goes back to the system after every iteration and
// the next one pays first-touch page faults the daemon does not.
inline int run_with_ratios_as_the_daemon_runs(int argc, char** argv) {
  if (!vx::keep_freed_heap_for_reuse()) {
    std::printf("the C library refused the heap policy\n");
    return 1;
  }
  return run_with_ratios(argc, argv);
}

}  // namespace vx::bench

#define VX_BENCH_PEER_CONCAT2(a, b) a##b
#define VX_BENCH_PEER_CONCAT(a, b) VX_BENCH_PEER_CONCAT2(a, b)
#define VX_BENCH_PEER(ours, peer)                                                                \
  [[maybe_unused]] static const bool VX_BENCH_PEER_CONCAT(vx_bench_peer_, __LINE__) = \
      vx::bench::add_peer_pair(#ours, #peer)
// As VX_BENCH_PEER, and the geometric mean of the pair's wall ratios over
// its arguments.
#define VX_BENCH_PEER_GEOMEAN(ours, peer)                                                     \
  [[maybe_unused]] static const bool VX_BENCH_PEER_CONCAT(vx_bench_peer_, __LINE__) = \
      vx::bench::add_peer_pair(#ours, #peer, "", true)
#define VX_BENCH_PEER_MINUS_STARTUP(ours, peer, startup)                                      \
  [[maybe_unused]] static const bool VX_BENCH_PEER_CONCAT(vx_bench_peer_, __LINE__) = \
      vx::bench::add_peer_pair(#ours, #peer, #startup)
#define VX_BENCH_NO_PEER(name, why)                                                      \
  [[maybe_unused]] static const bool VX_BENCH_PEER_CONCAT(vx_bench_no_peer_, __LINE__) = \
      vx::bench::add_no_peer(#name, why)
#define VX_BENCH_MAIN_WITH_RATIOS() \
  int main(int argc, char** argv) { return vx::bench::run_with_ratios(argc, argv); }
#define VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS() \
  int main(int argc, char** argv) { return vx::bench::run_with_ratios_as_the_daemon_runs(argc, argv); }
