// A scheme run of the daemon (ExecuteScriptScheme: load the scheme under
// the scheme lock, a new runner and engine with the script libraries, the
// run context and "vxDocument" published, the cached compiled code loaded,
// the document handed over and back) for a one-step scheme whose script
// sets 20 fields, beside the same stored script run by one TvxScripter on
// one engine prepared once with the same publications. Both run 1,000
// times on a SQLite store in a temp folder; compiled code is cached
// (ScriptPreCompiling on). The making of a runner alone is measured too.
// The closing lines give the scheme runs per second as a share of the
// prepared engine's runs per second, and the runner's part of a run.
// The engine alone is measured too: made with the libraries a scheme run
// defines in it, an empty script run and the engine destroyed, beside a
// Lua 5.4 state made with its standard libraries, an empty chunk run and
// the state closed.
#include <benchmark/benchmark.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/engine_bench_setup.h"
#include "bench/peer_ratio.h"
#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/kesp_script_functions.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/script_scheme_runner.h"
#include "daemon/scripting_document_handler.h"
#include "daemon/tulm_stand_in.h"
#include "engines/vx_engine_manager.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "scripting/vx_script_engine_handler.h"
#include "scripting/vx_script_manager.h"
#include "scripting/vx_scripter.h"

namespace {

constexpr int kRuns = 1000;

std::u16string twenty_fields_script() {
  std::u16string text;
  for (int i = 1; i <= 20; ++i) {
    const std::u16string n = vx::utf8_to_utf16(std::to_string(i));
    text += u"vxDocument.SetFieldValue('F" + n + u"', " + n + u");\n";
  }
  return text;
}

// The installation with the script "SetFields" and the scheme "Bench" (one
// step running it), and a daemon context with what a run needs.
class SchemeBench {
 public:
  SchemeBench() {
    {
      TvxConfigManager store(false, u"", u"vx_configuration");
      store.SetConfigValue(u"/velmo/Scripts/SetFields", u"Script", Variant(twenty_fields_script()));
      store.SetConfigValue(u"/velmo/Schemes/Scripting/Bench", u"Steps", Variant(u"main"));
      store.SetConfigValue(u"/velmo/Schemes/Scripting/Bench/main", u"ScriptName", Variant(u"SetFields"));
    }
    context_.ConsoleTools = vx::test::make_memory_console_tools();
    context_.ConsoleTools->LogLevel = 1;  // errors only: the lines of 1,000 runs stay out of memory
    context_.ScriptManager = std::make_unique<TvxScriptManager>();
    context_.EngineManager = std::make_unique<TvxEngineManager>();
    context_.TULMManager = std::make_unique<TvxTULMManagerStandIn>();
    context_.TempPath = vx::utf8_to_utf16(install_.root() + "/temp/");
    std::filesystem::create_directories(install_.root() + "/temp");
    InitQueueRecord(record_);
  }

  // One run of the scheme on a copy of the document; false when it failed.
  bool scheme_run() {
    TDocumentQueueRecord record = record_;
    TvxDocumentFields fields;
    TvxDocumentBlobs blobs;
    bool allow = false, remove = false, retries = false, retry_date = false;
    std::u16string message;
    if (ExecuteScriptScheme(context_, u"Bench", "STACK", 1, 0, record, fields, blobs, allow, remove, retries,
                            retry_date, message, error_))
      return fields.size() == 20;
    return false;
  }

  TDaemonContext& context() { return context_; }
  const TDocumentQueueRecord& record() const { return record_; }
  const std::u16string& error() const { return error_; }

 private:
  EngineBenchInstall install_;
  TDaemonContext context_;
  TDocumentQueueRecord record_;
  std::u16string error_;
};

std::unique_ptr<SchemeBench> g_bench;

void BM_SchemeRun(benchmark::State& state) {
  for (auto _ : state)
    if (!g_bench->scheme_run()) {
      state.SkipWithError(("scheme run failed: " + vx::utf16_to_utf8(g_bench->error())).c_str());
      break;
    }
  state.SetItemsProcessed(state.iterations());
}

// The same script on one runner and engine, published once: the cost of
// the script itself.
void BM_PreparedEngine(benchmark::State& state) {
  TDaemonContext& context = g_bench->context();
  TvxScriptManager& manager = *context.ScriptManager;
  std::u16string name = u"SetFields";
  if (!manager.LoadScript(name, false, u"", 0)) {
    state.SkipWithError("script not loaded");
    return;
  }
  TvxScriptingDocumentHandler document;
  document.EngineManager = context.EngineManager.get();
  document.Document = g_bench->record();
  TvxScriptEngineHandler run_context;
  TvxScripter runner(false);
  runner.SetApplicationTag("KESP");
  runner.ScriptManager = &manager;
  runner.SetPreCompiling(true);
  vx::script::Engine& engine = *runner.Scripter();
  run_context.ConsoleTools = context.ConsoleTools.get();
  run_context.Scripter = &engine;
  run_context.Init();
  TvxKespScriptFunctions library(context);
  engine.AddLibrary(library);
  PublishScriptingDocument(engine, document);
  runner.SetScriptId(manager.GetScriptIntId(name));
  for (auto _ : state) {
    document.ProcIndexList.clear();
    runner.Execute();
    if (document.ProcIndexList.size() != 20) {
      state.SkipWithError("the script did not set 20 fields");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The part of a scheme run that makes its runner: a TvxScripter with the
// engine options from the registry, which registers the script libraries
// into its new engine.
void BM_NewRunner(benchmark::State& state) {
  for (auto _ : state) {
    TvxScripter runner(false);
    benchmark::DoNotOptimize(runner.Scripter());
  }
  state.SetItemsProcessed(state.iterations());
}

// The engine of a scheme run without the runner's registry reads: the
// script libraries of TvxScripter with the scheme run's classes, the run
// context, the daemon's functions, the document object and the e-invoice
// proxy; an empty script run; the engine destroyed.
void BM_EngineSetup(benchmark::State& state) {
  TDaemonContext& context = g_bench->context();
  for (auto _ : state) {
    TvxScriptingDocumentHandler document;
    TvxScriptEngineHandler run_context;
    TvxScripter runner(TvxScripterOptions(), &SchemeRunClasses);
    vx::script::Engine& engine = *runner.Scripter();
    run_context.ConsoleTools = context.ConsoleTools.get();
    run_context.Scripter = &engine;
    run_context.Init();
    TvxKespScriptFunctions library(context);
    engine.AddLibrary(library);
    PublishScriptingDocument(engine, document);
    engine.SetSourceCode(u"begin end.");
    benchmark::DoNotOptimize(engine.Execute());
  }
  state.SetItemsProcessed(state.iterations());
}

// Its peer: a Lua state with the standard libraries, an empty chunk run.
void BM_LuaStateSetup(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, "") != LUA_OK) {
      state.SkipWithError("the empty chunk failed");
      lua_close(L);
      break;
    }
    lua_close(L);
  }
  state.SetItemsProcessed(state.iterations());
}

// After the ratios: rates and shares from the medians.
void print_shares(const vx::bench::RatioReporter& reporter) {
  const double scheme = reporter.median_seconds("BM_SchemeRun/iterations:1000");
  const double prepared = reporter.median_seconds("BM_PreparedEngine/iterations:1000");
  const double runner = reporter.median_seconds("BM_NewRunner/iterations:1000");
  if (scheme > 0 && prepared > 0)
    std::printf("scheme runs %.0f/s, prepared engine %.0f/s: scheme runs at %.0f %% of the prepared engine\n",
                1 / scheme, 1 / prepared, 100 * prepared / scheme);
  if (scheme > 0 && runner > 0)
    std::printf("a scheme run takes %.0f us, of which %.0f us make its runner and engine\n", scheme * 1e6,
                runner * 1e6);
  const double engine = reporter.median_seconds("BM_EngineSetup/iterations:1000");
  const double lua = reporter.median_seconds("BM_LuaStateSetup/iterations:1000");
  if (engine > 0 && lua > 0)
    std::printf("an engine with the libraries made, run empty and destroyed: %.1f us, a Lua state: %.1f us (%.1fx)\n",
                engine * 1e6, lua * 1e6, engine / lua);
}

}  // namespace

BENCHMARK(BM_SchemeRun)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreparedEngine)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewRunner)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSetup)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaStateSetup)->Iterations(kRuns)->Unit(benchmark::kMicrosecond);

VX_BENCH_PEER(BM_SchemeRun, BM_PreparedEngine);
VX_BENCH_PEER(BM_EngineSetup, BM_LuaStateSetup);
VX_BENCH_NO_PEER(BM_NewRunner, "the part of a scheme run that makes its runner and engine");

int main(int argc, char** argv) {
  g_bench = std::make_unique<SchemeBench>();
  const int result = vx::bench::run_with_ratios(argc, argv, print_shares);
  g_bench.reset();
  return result;
}
