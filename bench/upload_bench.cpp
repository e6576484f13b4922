// PUT /VXBLOBUPLOAD of 4 KiB and 1 MiB bodies over one keep-alive libcurl
// connection to the daemon's HTTP interface (request counter, the debug
// line of the request with its parameters masked, the browser, source and
// upload tests, parameter parsing, the extension rule, the exclusive create
// of the blob file, its MD5 digest read back from the file, the answer with
// "BlobId" and "BlobHash") beside the same server of platform/http with a
// handler that writes the body to a new file and computes its MD5 with
// OpenSSL, in one run. Both listen on 127.0.0.1; the daemon logs at the
// default level 4, so its debug lines go to the log file. The files are
// removed every 64 uploads with the clock stopped. A server outside the
// project does the same as the peer too: a minimal Boost.Beast server
// whose handler writes the body to a new file and computes its MD5.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/beast_peer_server.h"
#include "bench/daemon_http_bench_setup.h"
#include "bench/peer_ratio.h"
#include "platform/files/file_io.h"
#include "platform/http/http_server.h"

namespace {

using vx::bench::KeepAliveClient;

constexpr int kCleanEvery = 64;

std::string md5_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

void empty_folder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
}

void run_uploads(benchmark::State& state, const std::string& url, const std::string& folder) {
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  KeepAliveClient client(url);
  int count = 0;
  for (auto _ : state) {
    if (client.put(body, "application/pdf") != 201) {
      state.SkipWithError("upload failed");
      break;
    }
    if (++count % kCleanEvery == 0) {
      state.PauseTiming();
      empty_folder(folder);
      state.ResumeTiming();
    }
  }
  empty_folder(folder);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainServerUpload(benchmark::State& state) {
  const std::string folder = vx::bench::bench_folder("uploadbench") + "plain/";
  std::filesystem::create_directories(folder);
  vx::HttpServerSettings settings;
  settings.bindings = {{"127.0.0.1", Id_IPv4}};
  vx::HttpServer server(settings);
  std::atomic<uint64_t> number{0};
  server.set_handler([&](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
    const std::string file = folder + std::to_string(number.fetch_add(1)) + ".pdf";
    if (!vx::write_exclusive_file(file, request.body, 0600)) {
      response.code = 500;
      return;
    }
    response.code = 201;
    response.content_type = "text/plain";
    response.custom_headers = {"BlobHash:" + md5_hex(request.body)};
    response.body = "done";
  });
  if (!server.start()) {
    state.SkipWithError("server not started");
    return;
  }
  run_uploads(state, "http://127.0.0.1:" + std::to_string(server.bound_port()) + "/VXBLOBUPLOAD", folder);
  server.stop();
}

void BM_BeastServerUpload(benchmark::State& state) {
  const std::string folder = vx::bench::bench_folder("uploadbench") + "beast/";
  std::filesystem::create_directories(folder);
  uint64_t number = 0;
  vx::bench::BeastPeerServer server([&](const auto& request, auto& response) {
    const std::string file = folder + std::to_string(number++) + ".pdf";
    if (!vx::write_exclusive_file(file, request.body(), 0600)) {
      response.result(500);
      return;
    }
    response.result(201);
    response.set("Content-Type", "text/plain");
    response.set("BlobHash", md5_hex(request.body()));
    response.body() = "done";
  });
  run_uploads(state, "http://127.0.0.1:" + std::to_string(server.port()) + "/VXBLOBUPLOAD", folder);
}

void BM_DaemonBlobUpload(benchmark::State& state) {
  const std::string folder = vx::bench::bench_folder("uploadbench");
  vx::bench::BenchDaemon daemon(folder);
  if (!daemon.started()) {
    state.SkipWithError("daemon server not started");
    return;
  }
  run_uploads(state, daemon.base_url() + "/VXBLOBUPLOAD?Extension=.pdf", folder + "temp/");
}

BENCHMARK(BM_BeastServerUpload)->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_PlainServerUpload)->Arg(4096)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_DaemonBlobUpload)->Arg(4096)->Arg(1 << 20)->UseRealTime();
VX_BENCH_PEER(BM_DaemonBlobUpload, BM_BeastServerUpload);
VX_BENCH_PEER(BM_PlainServerUpload, BM_BeastServerUpload);
VX_BENCH_PEER(BM_DaemonBlobUpload, BM_PlainServerUpload);

}  // namespace

VX_BENCH_MAIN_WITH_RATIOS()
