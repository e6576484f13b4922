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
// HotFolderInterval 1. Printed: documents per second, p50 and p95 of the
// documents' own times, statements per document (every connection of the
// process during the processing cycles, the audit log's included). The
// peer: the statements of the second document of the run (hand-over
// included), replayed once per document the pipeline processed against a
// copy of the seeded database taken before the run; the ratio of the two
// rates (goal: at least 60 % with 1 blob, 50 % with 10). Beside it the fair
// replay, in the same run on a second copy: the same statements and, per
// blob, the file calls the pipeline cannot do without as bare system calls
// on files made before its timing (pipeline_bench_file_calls.h); the ratio
// of the pipeline's rate to it (goal: at least 65 % with 1 and with 10
// blobs). The two replays share the rest of the figure's budget. A figure
// whose budget ends first is computed over the documents done by then, its
// replays over as many (at least one).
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
// (time cap)". Where PostgreSQL is installed one more figure with two
// shares of its own: the 1-blob pipeline on a fresh database of the throwaway
// cluster beside its captured statements replayed through libpq against a
// copy of the seeded database (goal: at least 70 %). The cluster is the
// CTest fixture's when VX_PG_FIXTURE names one; run on its own, the program
// starts one with the fixture's script (scripts/pg-test-cluster.sh) once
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

// The replay's line; true (and the ratio of the two rates) when it has one.
bool print_replay(const DaemonRunResult& run, const vx::bench::ReplayResult& replay, double* ratio) {
  if (replay.documents == 0 || replay.seconds <= 0) {
    std::printf("  replay:   not measured (time cap) %s\n", replay.first_failure.c_str());
    return false;
  }
  const double pipeline_rate = run.done / run.seconds;
  const double replay_rate = replay.documents / replay.seconds;
  std::printf("  replay:   %s docs/s (%d docs in %s s), %zu statements/doc (%zu of them the audit log's)",
              fixed(replay_rate).c_str(), replay.documents, fixed(replay.seconds, 2).c_str(),
              replay.statements_per_document, replay.audit_statements_per_document);
  if (replay.failed_statements > 0)
    std::printf(", %d statements failed (first: %s)", replay.failed_statements, replay.first_failure.c_str());
  std::printf("\n");
  *ratio = pipeline_rate / replay_rate;
  return true;
}

struct MainFigure {
  bool measured = false;
  double ratio = 0;
  double fair_ratio = 0;
};

// One main figure: capture, seeding, the pipeline, the replay; `goal`: the
// least ratio.
MainFigure main_figure(int documents, int blobs, double goal, Clock::time_point start, Clock::time_point end) {
  MainFigure figure;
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
  DaemonRunOptions options;
  options.expected = static_cast<int>(seeded.size());
  options.capture_second_document = true;
  // The replay of as many documents gets the rest of the budget.
  const Clock::time_point seeded_at = Clock::now();
  options.deadline = after(seeded_at, 0.65 * seconds_between(seeded_at, end));
  const DaemonRunResult run = vx::bench::run_daemon(install, options);
  std::printf("  seeded:   %zu documents\n", seeded.size());
  std::printf("  pipeline: %s\n", run_text(run).c_str());
  if (run.done == 0 || run.seconds <= 0) {
    std::printf("  replay:   not measured (time cap)\n");
    return figure;
  }
  SeededDocument captured;
  for (const SeededDocument& document : seeded)
    if (document.id == run.captured_id) captured = document;
  if (run.capture.empty() || captured.id.empty()) {
    std::printf("  replay:   not measured (time cap: no second document was processed)\n");
    return figure;
  }

  const std::vector<SeededDocument> replayed(seeded.begin(),
                                             seeded.begin() + std::min<size_t>(run.done, seeded.size()));
  // The two replays share the rest of the budget.
  const Clock::time_point replays_end = run_deadline(start, end);
  const Clock::time_point replayed_at = Clock::now();
  const vx::bench::ReplayResult replay = vx::bench::replay_sqlite(
      copy, run.capture, captured, replayed, replayed_at + (replays_end - replayed_at) / 2);
  figure.measured = print_replay(run, replay, &figure.ratio);
  if (figure.measured)
    std::printf("  pipeline/replay ratio: %s %% (goal >= %s %%: %s)\n", fixed(figure.ratio * 100).c_str(),
                fixed(goal * 100, 0).c_str(), figure.ratio >= goal ? "met" : "missed");

  // The fair replay: the same statements and, per blob, the file calls the
  // pipeline cannot do without (pipeline_bench_file_calls.h).
  const std::string folder = install.root() + "fair-replay/";
  std::filesystem::create_directories(folder);
  vx::bench::ReplayResult fair;
  {
    vx::bench::BareBlobFiles files(folder, static_cast<int>(replayed.size()), blobs);
    fair = vx::bench::replay_sqlite(fair_copy, run.capture, captured, replayed, replays_end,
                                    [&](int document, std::string& failure) {
                                      if (files.run(document)) return true;
                                      failure = files.failure();
                                      return false;
                                    });
  }
  std::filesystem::remove_all(folder);
  if (fair.documents == 0 || fair.seconds <= 0) {
    std::printf("  fair replay: not measured (time cap) %s\n", fair.first_failure.c_str());
    figure.measured = false;
    return figure;
  }
  const double fair_rate = fair.documents / fair.seconds;
  std::printf("  fair replay: %s docs/s (%d docs in %s s), the statements and %d bare file calls a blob",
              fixed(fair_rate).c_str(), fair.documents, fixed(fair.seconds, 2).c_str(),
              vx::bench::BareBlobFiles::kCallsPerBlob);
  if (fair.failed_statements > 0)
    std::printf(", %d statements failed (first: %s)", fair.failed_statements, fair.first_failure.c_str());
  std::printf("\n");
  figure.fair_ratio = (run.done / run.seconds) / fair_rate;
  std::printf("  pipeline/fair replay ratio: %s %% (goal >= 65 %%: %s)\n", fixed(figure.fair_ratio * 100).c_str(),
              figure.fair_ratio >= 0.65 ? "met" : "missed");
  return figure;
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
// cluster beside its statements replayed through libpq on a copy of the
// seeded database.
void postgres_figure(const vx::test::PostgresCluster& cluster, int documents, const PipelineSettings& settings,
                     Clock::time_point end) {
  const Clock::time_point start = Clock::now();
  std::printf("PostgreSQL beside a replay through libpq, 1 blob of 64 KiB per document, %d documents:\n", documents);
  const vx::bench::BenchDatabase database(cluster);
  std::vector<SeededDocument> seeded;
  DaemonRunResult run;
  std::unique_ptr<vx::bench::BenchDatabase> copy;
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
    DaemonRunOptions options;
    options.expected = static_cast<int>(seeded.size());
    options.capture_second_document = true;
    const Clock::time_point seeded_at = Clock::now();
    options.deadline = after(seeded_at, 0.65 * seconds_between(seeded_at, end));
    run = vx::bench::run_daemon(install, options);
  }
  std::printf("  seeded:   %zu documents\n", seeded.size());
  std::printf("  pipeline: %s\n", run_text(run).c_str());
  if (run.done == 0 || run.seconds <= 0) {
    std::printf("  replay:   not measured (time cap)\n");
    return;
  }
  SeededDocument captured;
  for (const SeededDocument& document : seeded)
    if (document.id == run.captured_id) captured = document;
  if (run.capture.empty() || captured.id.empty()) {
    std::printf("  replay:   not measured (time cap: no second document was processed)\n");
    return;
  }
  const std::vector<SeededDocument> replayed(seeded.begin(),
                                             seeded.begin() + std::min<size_t>(run.done, seeded.size()));
  const vx::bench::ReplayResult replay =
      vx::bench::replay_postgres(copy->settings(), run.capture, captured, replayed, run_deadline(start, end));
  double ratio = 0;
  if (print_replay(run, replay, &ratio))
    std::printf("  pipeline/replay ratio: %s %% (goal >= 70 %%: %s)\n", fixed(ratio * 100).c_str(),
                ratio >= 0.7 ? "met" : "missed");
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
    for (int i = 0; i < 2; ++i) {
      const MainFigure figure = main_figure(documents, i == 0 ? 1 : 10, i == 0 ? 0.6 : 0.5,
                                            after(start, usable * 0.25 * i), after(start, usable * 0.25 * (i + 1)));
      measured = measured && figure.measured;
    }
    if (!measured) result = 1;

    // The rest in equal shares, from the moment the cluster runs.
    const int few = std::max(1, documents / 10);
    // The PostgreSQL figure takes two shares (its set-up, seeding through
    // the queue manager, run and replay) only where there is a cluster.
    const vx::test::PostgresCluster cluster = postgres.start();
    const bool with_postgres = cluster.skip_reason.empty();
    const int shares = with_postgres ? 8 : 6;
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
      postgres_figure(cluster, few, settings, share_end(2));
  } catch (const std::exception& error) {
    std::printf("failed: %s\n", error.what());
    result = 1;
  }
  curl_global_cleanup();
  std::printf("total %s s\n", fixed(seconds_between(start, Clock::now()), 1).c_str());
  return result;
}
