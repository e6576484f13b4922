// GET /VXTRIGGER over one keep-alive libcurl connection to the daemon's
// HTTP interface (TClientManager on the class factory's server: request
// counter, the request's debug line with its parameters masked, browser
// and source tests, parameter parsing, the trigger's debug line and flags,
// the answer through TvxIndy) beside the same server with a handler that
// only answers 200, in one run. Both listen on 127.0.0.1; the log level is
// the default 4, so both debug lines go to the log file. A server outside
// the project is the peer too: a minimal Boost.Beast server answering 200
// on the same loopback connection, so the figures say what our bare server
// and the daemon cost against a plain one.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/beast_peer_server.h"
#include "bench/daemon_http_bench_setup.h"
#include "bench/peer_ratio.h"
#include "platform/http/http_server.h"

namespace {

using vx::bench::KeepAliveClient;

void run_requests(benchmark::State& state, const std::string& url) {
  KeepAliveClient client(url);
  for (auto _ : state) {
    if (client.get() != 200) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainServer200(benchmark::State& state) {
  vx::HttpServerSettings settings;
  settings.bindings = {{"127.0.0.1", Id_IPv4}};
  vx::HttpServer server(settings);
  server.set_handler([](const vx::HttpServerRequest&, vx::HttpServerResponse& response) { response.code = 200; });
  if (!server.start()) {
    state.SkipWithError("server not started");
    return;
  }
  run_requests(state, "http://127.0.0.1:" + std::to_string(server.bound_port()) + "/VXTRIGGER");
  server.stop();
}

void BM_BeastServer200(benchmark::State& state) {
  vx::bench::BeastPeerServer server([](const auto&, auto&) {});
  run_requests(state, "http://127.0.0.1:" + std::to_string(server.port()) + "/VXTRIGGER");
}

void BM_DaemonTrigger(benchmark::State& state) {
  vx::bench::BenchDaemon daemon(vx::bench::bench_folder("triggerbench"));
  if (!daemon.started()) {
    state.SkipWithError("daemon server not started");
    return;
  }
  run_requests(state, daemon.base_url() + "/VXTRIGGER?application=bench");
}

BENCHMARK(BM_BeastServer200)->UseRealTime();
BENCHMARK(BM_PlainServer200)->UseRealTime();
BENCHMARK(BM_DaemonTrigger)->UseRealTime();
VX_BENCH_PEER(BM_DaemonTrigger, BM_BeastServer200);
VX_BENCH_PEER(BM_PlainServer200, BM_BeastServer200);
VX_BENCH_PEER(BM_DaemonTrigger, BM_PlainServer200);

}  // namespace

VX_BENCH_MAIN_WITH_RATIOS()
