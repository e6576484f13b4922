// The document audit log: TvxConsoleTools::DocLog of one modify event with
// two metadata fields (the vx_log row with a META_ column), as the pipeline
// writes 20 and more per document, on one SQLite file in WAL mode and, with
// a PostgreSQL test cluster (VX_PG_FIXTURE, a state file of
// scripts/pg-test-cluster.sh), on a new database there. The settings come
// from a fake reader; the "Meta" cases switch DocMetaCreate on (without the
// store's reading of the settings, which is then made at every call). The
// counter "statements" is the number of statements per call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "bench/bench_installation.h"
#include "bench/peer_ratio.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/statement_counter.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/doc_log_settings.h"
#include "runtime/vx_console_tools.h"

namespace {

TvxMetaData bench_metadata() {
  TvxMetaData meta(2);
  meta[0].IntField = u"INVNO";
  meta[0].ExtField = u"InvoiceNo";
  meta[0].Value = u"R-17";
  meta[0].VarValue = Variant(std::u16string(u"R-17"));
  meta[1].IntField = u"CUSTOMER";
  meta[1].ExtField = u"Customer";
  meta[1].Value = u"ACME";
  meta[1].VarValue = Variant(std::u16string(u"ACME"));
  return meta;
}

void run_doc_log(benchmark::State& state, const std::u16string& connection_string, bool meta_rows) {
  vx::bench::BenchInstallation installation("doclogbench", connection_string);
  try {
    vx::Connection connection;
    installation.open(connection);
    connection.run_script("ALTER TABLE vx_log ADD COLUMN META_INVOICENO VARCHAR(64)");
  } catch (const vx::EDatabaseError&) {
    // The PostgreSQL database of an earlier run has the column already.
  }
  vx::DocLogSettings settings;
  settings.doc_meta_create = meta_rows;
  vx::doc_log_settings_reader_setting().set(
      [settings](const std::u16string&) { return std::optional<vx::DocLogSettings>(settings); });
  TvxConsoleTools tools(false);
  tools.LogToFile = false;
  tools.AsService = true;
  tools.ServerTechName = u"VxKespSrv";
  const TvxMetaData meta = bench_metadata();
  const TIdType doc_id("4F2A9C0D1E7B44A18C3D5E6F70812345");
  const uint64_t statements = vx::StatementCounter::count();
  for (auto _ : state) {
    if (!tools.DocLog(vxLog_Modify, u"document exported", doc_id, TIdType(""), u"127.0.0.1", u"", u"vxkesp", meta))
      state.SkipWithError("DocLog failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["statements"] =
      double(vx::StatementCounter::count() - statements) / double(state.iterations() ? state.iterations() : 1);
}

void BM_DocLog_SQLite(benchmark::State& state) { run_doc_log(state, u"", false); }
void BM_DocLog_SQLite_Meta(benchmark::State& state) { run_doc_log(state, u"", true); }

void run_postgres(benchmark::State& state, bool meta_rows) {
  static const std::u16string connection_string = vx::bench::postgres_bench_database("vxdoclogbench_");
  if (connection_string.empty()) {
    state.SkipWithError("no PostgreSQL test cluster (VX_PG_FIXTURE)");
    return;
  }
  run_doc_log(state, connection_string, meta_rows);
}

void BM_DocLog_PostgreSQL(benchmark::State& state) { run_postgres(state, false); }
void BM_DocLog_PostgreSQL_Meta(benchmark::State& state) { run_postgres(state, true); }

}  // namespace

BENCHMARK(BM_DocLog_SQLite);
BENCHMARK(BM_DocLog_SQLite_Meta);
BENCHMARK(BM_DocLog_PostgreSQL);
BENCHMARK(BM_DocLog_PostgreSQL_Meta);

VX_BENCH_NO_PEER(BM_DocLog_SQLite, "no peer: rows per second and statements per call");
VX_BENCH_NO_PEER(BM_DocLog_SQLite_Meta, "no peer: rows per second and statements per call");
VX_BENCH_NO_PEER(BM_DocLog_PostgreSQL, "no peer: rows per second and statements per call");
VX_BENCH_NO_PEER(BM_DocLog_PostgreSQL_Meta, "no peer: rows per second and statements per call");
VX_BENCH_MAIN_WITH_RATIOS()
