// The document pipeline of one primary, from the first row taken until the
// last row is gone, beside the same statements replayed through the sqlite3
// C interface. Arguments: the number of documents N (default 2000, at most
// 10000) and a time cap in seconds (default 120); the program ends within
// the cap (a run can only stop between two documents, so on a heavily
// loaded machine the end may come a document's time later).
//
// Main figures, for 1 and for 10 blobs of 64 KiB per document (a quarter of
// the cap each): N IDLE documents of 20 fields are seeded (the first through
// the queue manager, the others as the same rows and blob files) into a
// SQLite installation configured as a default one (the link file names the
// database relative to the install root); one primary runs in this process
// (see pipeline_bench_run.h for why) with the fake export engine answering at
// once, the pre- and post-processing schemes, IndexLog on, QueueStackSize at
// least N (one filling holds every document), ProcessInterval and
// HotFolderInterval 1. The peers: the statements of the second document of
// the run (hand-over included), replayed once per document against a copy
// of the seeded database taken before the run; and the fair replay on a
// second copy: the same statements and, per blob, the file calls the
// pipeline cannot do without as bare system calls on files made before any
// timing (pipeline_bench_file_calls.h). After three documents of warm-up
// the pipeline runs in slices of (N - 3) / 10 documents (at least one),
// as many as the documents fill (10 once N is 103 or more, at most 19
// below); after each slice it pauses while the replay and then the fair
// replay do as many documents, so the three rates of a round are taken
// within a fraction of a second of each other. Printed: the rates over the slices, p50 and p95
// of the documents' own times, statements per document (every connection
// of the process during the processing cycles, the audit log's included),
// and each ratio of the pipeline's rate to a replay's as the median of the
// slices' ratios with their range (goals: at least 60 % of the replay with
// 1 blob, 50 % with 10; at least 65 % of the fair replay with 1 and with
// 10). Rounds that cannot end before the figure's budget are left out.
//
// Further figures, no goal, the rest of the cap in equal shares, N/10
// documents each, at most 20 latency samples: IndexLog off; StackProcessing
// on (stacks of 10); MergeIdenticalDocuments and StackProcessing on; the
// latency of an upload and of a hot-folder file until the document is
// deleted; the primary alone against a primary in DistributorMode with two
// secondaries, the program as child processes (see pipeline_bench_cluster.h;
// half of the share for each of the two runs): documents per second from
// the seeded documents' commit until the queue is empty, the cycles of 1 s
// included. A figure not finished within its budget prints "not measured
// (time cap)". Where PostgreSQL is installed one more figure with three
// shares of its own: the 1-blob pipeline on a fresh database of the throwaway
// cluster, N/2 documents, in slices as above, beside its captured statements
// replayed through libpq against a copy of the seeded database (goal: at
// least 70 %). The cluster is the CTest fixture's when VX_PG_FIXTURE names
// one; run on its own, the program starts one with the fixture's script (scripts/pg-test-cluster.sh) once
// the main figures are done and stops it at the end (see
// pipeline_bench_postgres.h). Without PostgreSQL the line says why.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pipeline_bench_cluster.h"
#include "bench/pipeline_bench_file_calls.h"
#include "bench/pipeline_bench_install.h"
#include "bench/pipeline_bench_latency.h"
#include "bench/pipeline_bench_postgres.h"
#include "bench/pipeline_bench_replay.h"
#include "bench/pipeline_bench_replay_pg.h"
#include "bench/pipeline_bench_run.h"
#include "platform/process/heap_policy.h"
#include "runtime/doc_log_connection.h"

namespace {

using Clock = std::chrono::steady_clock;
using vx::bench::DaemonRunOptions;
using vx::bench::DaemonRunResult;
using vx::bench::PipelineInstall;
using vx::bench::PipelineSettings;
using vx::bench::SeededDocument;

constexpr int kMaxDocuments = 10000;
constexpr int kLatencySamples = 20;

Clock::time_point after(Clock::time_point start, double seconds) {
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The deadline of a daemon run that must be over by `end`: the stop (the
// document in hand, a hot-folder scan in hand, the threads' last pause)
// and the removal of the folders come after it.
Clock::time_point run_deadline(Clock::time_point start, Clock::time_point end) {
  return end - std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(std::min(1.5, 0.25 * seconds_between(start, end))));
}

std::string fixed(double value, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string latency_text(const std::vector<double>& msecs) {
  return "p50 " + fixed(vx::bench::percentile(msecs, 0.5), 0) + " ms, p95 " +
         fixed(vx::bench::percentile(msecs, 0.95), 0) + " ms";
}

// The pipeline's figures of one run, or why there are none.
std::string run_text(const DaemonRunResult& run) {
  if (!run.failure.empty()) return "failed: " + run.failure;
  if (run.done == 0 || run.seconds <= 0) return "not measured (time cap)";
  std::string text = fixed(run.done / run.seconds) + " docs/s (" + std::to_string(run.done) + " docs in " +
                     fixed(run.seconds, 2) + " s), " + latency_text(run.document_msecs) + ", " +
                     fixed(static_cast<double>(run.statements) / run.done) + " statements/doc";
  if (run.errors > 0) text += ", " + std::to_string(run.errors) + " errors (first: " + run.first_error + ")";
  return text;
}

// The median of `values` with their range.
struct Spread {
  double median = 0, least = 0, most = 0;
};

Spread spread_of(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.least = values.front();
  spread.most = values.back();
  return spread;
}

// A replay beside the pipeline, made once the capture is known (nullptr
// when it cannot be).
using ReplayMaker = std::function<std::unique_ptr<vx::bench::DocumentReplay>(
    const std::vector<vx::CapturedStatement>& capture, const SeededDocument& captured)>;

// The pipeline in slices, each replay after each slice of the pipeline
// replaying as many documents (the seeded documents in order, the same
// ones for every replay); so the rates of a round are taken close together
// and a ratio is the median of the rounds' ratios.
struct SlicedFigure {
  DaemonRunResult run;
  int slice = 0;  // documents per slice
  std::vector<std::unique_ptr<vx::bench::DocumentReplay>> replays;
  std::vector<std::vector<double>> replay_seconds;  // per replay, per slice
  std::string failure;                              // why the replays could not run

  // Slices that every side measured.
  size_t rounds() const {
    size_t n = run.slice_seconds.size();
    for (const std::vector<double>& seconds : replay_seconds) n = std::min(n, seconds.size());
    return replay_seconds.empty() ? 0 : n;
  }
  double pipeline_rate() const {
    double seconds = 0;
    for (size_t i = 0; i < rounds(); ++i) seconds += run.slice_seconds[i];
    return seconds > 0 ? static_cast<double>(rounds()) * slice / seconds : 0;
  }
  // The pipeline's rate against replay `index`'s, per round.
  Spread ratio(size_t index) const {
    std::vector<double> ratios;
    for (size_t i = 0; i < rounds(); ++i)
      if (run.slice_seconds[i] > 0) ratios.push_back(replay_seconds[index][i] / run.slice_seconds[i]);
    return spread_of(ratios);
  }
};

constexpr int kWarmUpDocuments = 3;
constexpr int kSlices = 10;

SlicedFigure run_sliced(const PipelineInstall& install, const std::vector<SeededDocument>& seeded,
                        const std::vector<ReplayMaker>& makers, Clock::time_point deadline) {
  SlicedFigure figure;
  figure.replay_seconds.resize(makers.size());
  const int seeded_count = static_cast<int>(seeded.size());
  // The last document of a slice must come: without one after the warm-up
  // there is no slice.
  if (seeded_count <= kWarmUpDocuments) {
    figure.failure = std::to_string(seeded_count) + " documents seeded, the warm-up takes " +
                     std::to_string(kWarmUpDocuments);
    return figure;
  }
  figure.slice = std::max(1, (seeded_count - kWarmUpDocuments) / kSlices);
  DaemonRunOptions options;
  options.capture_second_document = true;
  options.warm_up_documents = kWarmUpDocuments;
  options.slice_documents = figure.slice;
  options.expected =
      kWarmUpDocuments + std::max(0, (seeded_count - kWarmUpDocuments) / figure.slice) * figure.slice;
  options.deadline = deadline;
  size_t next = 0;  // the next seeded document the replays take
  Clock::duration round_time{};
  Clock::time_point round_start = Clock::now();
  options.between_slices = [&](const std::vector<vx::CapturedStatement>& capture, const std::string& captured_id,
                               int slices) {
    if (slices == 0) {
      SeededDocument captured;
      for (const SeededDocument& document : seeded)
        if (document.id == captured_id) captured = document;
      if (capture.empty() || captured.id.empty()) {
        figure.failure = "no second document was captured";
        return false;
      }
      for (const ReplayMaker& make : makers) {
        figure.replays.push_back(make(capture, captured));
        if (!figure.replays.back() || !figure.replays.back()->ready()) {
          figure.failure = figure.replays.back() ? figure.replays.back()->result().first_failure : "no replay";
          return false;
        }
      }
      round_start = Clock::now();
      return true;
    }
    if (next + static_cast<size_t>(figure.slice) > seeded.size()) return false;
    const std::vector<SeededDocument> documents(seeded.begin() + static_cast<ptrdiff_t>(next),
                                                seeded.begin() + static_cast<ptrdiff_t>(next) + figure.slice);
    next += static_cast<size_t>(figure.slice);
    for (size_t i = 0; i < figure.replays.size(); ++i)
      figure.replay_seconds[i].push_back(figure.replays[i]->run(documents));
    // One more round only where it can end before the deadline.
    const Clock::time_point now = Clock::now();
    round_time = std::max(round_time, now - round_start);
    round_start = now;
    return now + round_time < deadline;
  };
  figure.run = vx::bench::run_daemon(install, options);
  return figure;
}

// The pipeline's line over its slices.
std::string sliced_text(const SlicedFigure& figure) {
  const DaemonRunResult& run = figure.run;
  if (!run.failure.empty()) return "failed: " + run.failure;
  if (figure.rounds() == 0) return "not measured (" + (figure.failure.empty() ? "time cap" : figure.failure) + ")";
  const size_t documents = figure.rounds() * static_cast<size_t>(figure.slice);
  std::string text = fixed(figure.pipeline_rate()) + " docs/s (" + std::to_string(documents) + " docs in " +
                     std::to_string(figure.rounds()) + " slices of " + std::to_string(figure.slice) + ", " +
                     std::to_string(run.done) + " processed in all), " + latency_text(run.document_msecs) + ", " +
                     fixed(run.done > 0 ? static_cast<double>(run.statements) / run.done : 0) + " statements/doc";
  if (run.errors > 0) text += ", " + std::to_string(run.errors) + " errors (first: " + run.first_error + ")";
  return text;
}

std::string statements_detail(const vx::bench::ReplayResult& replay) {
  return std::to_string(replay.statements_per_document) + " statements/doc (" +
         std::to_string(replay.audit_statements_per_document) + " of them the audit log's)";
}

// The line of replay `index` and its ratio line `label`; `detail` says what
// it replays (default: its statements); true when measured.
bool print_replay(const SlicedFigure& figure, size_t index, const std::string& name, const std::string& label,
                  double goal, std::string detail = "") {
  if (figure.rounds() == 0) {
    std::printf("  %s not measured (%s)\n", name.c_str(),
                figure.failure.empty() ? "time cap" : figure.failure.c_str());
    return false;
  }
  const vx::bench::ReplayResult& replay = figure.replays[index]->result();
  if (detail.empty()) detail = statements_detail(replay);
  double seconds = 0;
  for (size_t i = 0; i < figure.rounds(); ++i) seconds += figure.replay_seconds[index][i];
  const size_t documents = figure.rounds() * static_cast<size_t>(figure.slice);
  std::printf("  %s %s docs/s (%zu docs in %s s), %s", name.c_str(), fixed(documents / seconds).c_str(), documents,
              fixed(seconds, 2).c_str(), detail.c_str());
  if (replay.failed_statements > 0)
    std::printf(", %d statements failed (first: %s)", replay.failed_statements, replay.first_failure.c_str());
  std::printf("\n");
  const Spread ratio = figure.ratio(index);
  std::printf("  %s: %s %% [%s-%s] (median of %zu slices; goal >= %s %%: %s)\n", label.c_str(),
              fixed(ratio.median * 100).c_str(), fixed(ratio.least * 100).c_str(), fixed(ratio.most * 100).c_str(),
              figure.rounds(), fixed(goal * 100, 0).c_str(), ratio.median >= goal ? "met" : "missed");
  return true;
}

// One main figure: seeding, then the pipeline in slices, each followed by
// the replay and the fair replay of as many documents; `goal`: the least
// ratio against the replay.
bool main_figure(int documents, int blobs, double goal, Clock::time_point start, Clock::time_point end) {
  const double budget = seconds_between(start, end);
  std::printf("SQLite, %d blob%s of 64 KiB per document, %d documents:\n", blobs, blobs == 1 ? "" : "s", documents);
  PipelineSettings settings;
  settings.queue_stack_size = std::max(documents, 10);

  PipelineInstall install("pipebench", settings);
  const std::vector<SeededDocument> seeded = install.seed(documents, blobs, 1000001, 1, after(start, budget * 0.3));
  const std::string copy = install.root() + "replay.db";
  install.copy_database(copy);
  const std::string fair_copy = install.root() + "fair-replay.db";
  install.copy_database(fair_copy);
  // The fair replay's files, made before any timing.
  const std::string folder = install.root() + "fair-replay/";
  std::filesystem::create_directories(folder);
  vx::bench::BareBlobFiles files(folder, static_cast<int>(seeded.size()), blobs);
  const std::vector<ReplayMaker> makers = {
      [&](const std::vector<vx::CapturedStatement>& capture, const SeededDocument& captured) {
        return std::make_unique<vx::bench::SqliteReplay>(copy, capture, captured);
      },
      // The same statements and, per blob, the file calls the pipeline
      // cannot do without (pipeline_bench_file_calls.h).
      [&](const std::vector<vx::CapturedStatement>& capture, const SeededDocument& captured) {
        return std::make_unique<vx::bench::SqliteReplay>(fair_copy, capture, captured,
                                                         [&files](int document, std::string& failure) {
                                                           if (files.run(document)) return true;
                                                           failure = files.failure();
                                                           return false;
                                                         });
      }};
  const SlicedFigure figure = run_sliced(install, seeded, makers, run_deadline(start, end));
  std::printf("  seeded:   %zu documents\n", seeded.size());
  std::printf("  pipeline: %s\n", sliced_text(figure).c_str());
  print_replay(figure, 0, "replay:  ", "pipeline/replay ratio", goal);
  print_replay(figure, 1, "fair replay:",
               "pipeline/fair replay ratio", 0.65,
               "the statements and " + std::to_string(vx::bench::BareBlobFiles::kCallsPerBlob) +
                   " bare file calls a blob");
  return figure.rounds() > 0;
}

// A further figure of the pipeline with other settings.
void settings_figure(const std::string& name, int documents, int stack_size, const PipelineSettings& settings,
                     Clock::time_point end) {
  const Clock::time_point start = Clock::now();
  std::printf("%s, %d documents: ", name.c_str(), documents);
  std::fflush(stdout);
  PipelineInstall install("pipebench-more", settings);
  const std::vector<SeededDocument> seeded =
      install.seed(documents, 1, 1000001, stack_size, after(start, 0.3 * seconds_between(start, end)));
  DaemonRunOptions options;
  options.expected = static_cast<int>(seeded.size());
  options.deadline = run_deadline(start, end);
  const DaemonRunResult run = vx::bench::run_daemon(install, options);
  // Only a run that processed every document is a figure of this setting.
  if (run.failure.empty() && (seeded.size() < static_cast<size_t>(documents) || run.done < options.expected))
    std::printf("not measured (time cap)\n");
  else
    std::printf("%s\n", run_text(run).c_str());
}

// A latency figure: samples taken while a primary runs.
void latency_figure(const std::string& name, const PipelineSettings& settings, Clock::time_point end,
                    const std::function<vx::bench::LatencySamples(uint16_t, const PipelineInstall&)>& sample) {
  const Clock::time_point start = Clock::now();
  std::printf("%s: ", name.c_str());
  std::fflush(stdout);
  PipelineInstall install("pipebench-latency", settings);
  vx::bench::LatencySamples samples;
  DaemonRunOptions options;
  options.deadline = run_deadline(start, end);
  options.while_running = [&](TDaemonContext&, uint16_t port) { samples = sample(port, install); };
  const DaemonRunResult run = vx::bench::run_daemon(install, options);
  if (!run.failure.empty())
    std::printf("failed: %s\n", run.failure.c_str());
  else if (!samples.failure.empty())
    std::printf("failed: %s\n", samples.failure.c_str());
  else if (samples.msecs.size() < static_cast<size_t>(kLatencySamples))
    std::printf("not measured (time cap)%s\n", samples.msecs.empty()
                                                   ? ""
                                                   : (" (" + std::to_string(samples.msecs.size()) +
                                                      " samples by then: " + latency_text(samples.msecs) + ")")
                                                         .c_str());
  else
    std::printf("%s (%zu samples)\n", latency_text(samples.msecs).c_str(), samples.msecs.size());
}

// The PostgreSQL figure: the 1-blob pipeline on a fresh database of the
// cluster in slices, each followed by its statements replayed through
// libpq on a copy of the seeded database.
void postgres_figure(const vx::test::PostgresCluster& cluster, int documents, PipelineSettings settings,
                     Clock::time_point end) {
  const Clock::time_point start = Clock::now();
  std::printf("PostgreSQL beside a replay through libpq, 1 blob of 64 KiB per document, %d documents:\n", documents);
  // One filling holds every document.
  settings.queue_stack_size = std::max(documents, 10);
  const vx::bench::BenchDatabase database(cluster);
  std::vector<SeededDocument> seeded;
  // The replay's connections go before the copy is dropped.
  std::unique_ptr<vx::bench::BenchDatabase> copy;
  SlicedFigure figure;
  {
    PipelineInstall install("pipebench-pg", settings, database.connection_string());
    // The database and its system tables are made; the seeding gets a
    // share of the rest.
    const Clock::time_point set_up = Clock::now();
    seeded = install.seed(documents, 1, 1000001, 1, after(set_up, 0.3 * seconds_between(set_up, end)));
    // The copy needs the seeded database without sessions: the seeding's
    // audit entries left this thread's audit connection open.
    vx::AuditConnection::close_kept();
    copy = std::make_unique<vx::bench::BenchDatabase>(cluster, database.name());
    const vx::ConnectionSettings copy_settings = copy->settings();
    const std::vector<ReplayMaker> makers = {
        [&](const std::vector<vx::CapturedStatement>& capture, const SeededDocument& captured) {
          return std::make_unique<vx::bench::PostgresReplay>(copy_settings, capture, captured);
        }};
    figure = run_sliced(install, seeded, makers, run_deadline(start, end));
  }
  std::printf("  seeded:   %zu documents\n", seeded.size());
  std::printf("  pipeline: %s\n", sliced_text(figure).c_str());
  print_replay(figure, 0, "replay:  ", "pipeline/replay ratio", 0.7);
}

// One part of the cluster figure: the rate of one run, or why there is none.
std::string cluster_text(const vx::bench::ClusterRunResult& run, int documents, bool distributor) {
  if (!run.failure.empty()) return "failed: " + run.failure;
  if (!run.emptied || run.seeded < documents || run.seconds <= 0) {
    std::string text = "not measured (time cap)";
    if (run.seeded == documents && run.gone > 0)
      text += " (" + std::to_string(run.gone) + " of " + std::to_string(documents) + " docs in " +
              fixed(run.seconds, 2) + " s)";
    return text;
  }
  std::string text = fixed(run.seeded / run.seconds) + " docs/s (" + std::to_string(run.seeded) + " docs in " +
                     fixed(run.seconds, 2) + " s";
  if (distributor)
    text += ", " + std::to_string(run.done_by_secondaries) + " by the secondaries, " +
            std::to_string(run.done_by_primary) + " by the primary";
  text += ")";
  if (run.errors > 0) text += ", " + std::to_string(run.errors) + " errors (first: " + run.first_error + ")";
  return text;
}

// The primary alone, then in DistributorMode beside two secondaries: the
// program as child processes, the same documents and settings.
void cluster_figure(int documents, const PipelineSettings& settings, Clock::time_point end) {
  const Clock::time_point start = Clock::now();
  std::printf("primary alone against DistributorMode with two secondaries, %d documents: ", documents);
  std::fflush(stdout);
  std::string alone;
  {
    PipelineInstall install("pipebench-alone", settings);
    alone = cluster_text(vx::bench::run_cluster(install, documents, 0, after(start, 0.5 * seconds_between(start, end))),
                         documents, false);
  }
  std::printf("alone %s, ", alone.c_str());
  std::fflush(stdout);
  PipelineInstall install("pipebench-distributor", settings);
  std::printf("DistributorMode %s\n",
              cluster_text(vx::bench::run_cluster(install, documents, 2, end), documents, true).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  const int documents = std::clamp(argc > 1 ? std::atoi(argv[1]) : 2000, 1, kMaxDocuments);
  const double cap = std::max(argc > 2 ? std::atof(argv[2]) : 120.0, 1.0);
  const Clock::time_point start = Clock::now();
  // What shutting down the last run and removing its folders may take.
  const double reserve = std::max(3.0, cap * 0.05);
  const double usable = cap - reserve;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("daemon pipeline: %d documents, time cap %s s\n", documents, fixed(cap, 0).c_str());
  // Before any installation: it notes the run's temp folder.
  vx::bench::BenchCluster postgres;
  int result = 0;
  try {
    // Half of the cap for the main figures, a quarter each.
    bool measured = true;
    for (int i = 0; i < 2; ++i)
      measured = main_figure(documents, i == 0 ? 1 : 10, i == 0 ? 0.6 : 0.5, after(start, usable * 0.25 * i),
                             after(start, usable * 0.25 * (i + 1))) &&
                 measured;
    if (!measured) result = 1;

    // The rest in equal shares, from the moment the cluster runs.
    const int few = std::max(1, documents / 10);
    // The PostgreSQL figure takes three shares (its set-up, seeding through
    // the queue manager, run and replay) only where there is a cluster.
    const vx::test::PostgresCluster cluster = postgres.start();
    const bool with_postgres = cluster.skip_reason.empty();
    const int shares = with_postgres ? 9 : 6;
    int share = 0;
    const Clock::time_point rest = Clock::now();
    const double rest_seconds = std::max(0.0, seconds_between(rest, after(start, usable)));
    const auto share_end = [&](int count = 1) { return after(rest, rest_seconds * (share += count) / shares); };
    PipelineSettings settings;
    settings.queue_stack_size = std::max(few, 10);
    {
      PipelineSettings off = settings;
      off.index_log = false;
      settings_figure("IndexLog off", few, 1, off, share_end());
    }
    {
      PipelineSettings stacks = settings;
      stacks.stack_processing = true;
      settings_figure("StackProcessing on (stacks of 10)", few, 10, stacks, share_end());
    }
    {
      PipelineSettings merge = settings;
      merge.stack_processing = true;
      merge.merge_identical = true;
      settings_figure("MergeIdenticalDocuments and StackProcessing on (stacks of 10)", few, 10, merge, share_end());
    }
    {
      PipelineSettings uploads = settings;
      uploads.upload_enabled = true;
      const Clock::time_point end = share_end();
      latency_figure("upload to deletion (PUT /VXDOCUPLOAD)", uploads, end,
                     [&](uint16_t port, const PipelineInstall& install) {
                       return vx::bench::sample_upload_latency(install.database_file(), port, kLatencySamples,
                                                               end - std::chrono::seconds(1));
                     });
    }
    {
      PipelineSettings hot = settings;
      hot.hot_folder = true;
      const Clock::time_point end = share_end();
      latency_figure("hot folder to deletion", hot, end, [&](uint16_t, const PipelineInstall& install) {
        return vx::bench::sample_hot_folder_latency(install.database_file(), install.hot_folder(), kLatencySamples,
                                                    end - std::chrono::seconds(1));
      });
    }
    cluster_figure(few, settings, share_end());
    if (!with_postgres)
      std::printf("PostgreSQL beside a replay through libpq: not measured (no PostgreSQL cluster: %s)\n",
                  cluster.skip_reason.c_str());
    else if (!cluster.failure.empty())
      std::printf("PostgreSQL beside a replay through libpq: failed: %s\n", cluster.failure.c_str());
    else
      postgres_figure(cluster, std::max(1, documents / 2), settings, share_end(3));
  } catch (const std::exception& error) {
    std::printf("failed: %s\n", error.what());
    result = 1;
  }
  curl_global_cleanup();
  std::printf("total %s s\n", fixed(seconds_between(start, Clock::now()), 1).c_str());
  return result;
}
