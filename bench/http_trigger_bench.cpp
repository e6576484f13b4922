// GET /VXTRIGGER over one keep-alive libcurl connection to the daemon's
// HTTP interface (TClientManager on the class factory's server: request
// counter, the request's debug line with its parameters masked, browser
// and source tests, parameter parsing, the trigger's debug line and flags,
// the answer through TvxIndy) beside the same server with a handler that
// only answers 200, in one run. Both listen on 127.0.0.1; the log level is
// the default 4, so both debug lines go to the log file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/vx_class_factory.h"
#include "daemon/client_manager.h"
#include "daemon/daemon_context.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

std::string bench_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-triggerbench-XXXXXX").string();
    std::string made = mkdtemp(pattern.data());
    setenv("VX_REGISTRY_DIR", (made + "/registry").c_str(), 1);
    return made + "/";
  }();
  return folder;
}

// One easy handle for every request: libcurl keeps the connection open.
class KeepAliveClient {
 public:
  explicit KeepAliveClient(const std::string& url) : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        curl_, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  }
  ~KeepAliveClient() { curl_easy_cleanup(curl_); }
  // The status of one GET; 0 when it failed.
  long get() {
    long code = 0;
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

 private:
  CURL* curl_;
};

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

void BM_DaemonTrigger(benchmark::State& state) {
  const std::string folder = bench_folder();
  TDaemonContext context;
  context.ClassFactory = std::make_unique<TvxClassFactory>();
  context.ClassFactory->HttpServerOptions.Bindings = {{"127.0.0.1", Id_IPv4}};
  context.ConsoleTools = std::make_unique<TvxConsoleTools>(false);
  context.ConsoleTools->AsService = true;
  context.ConsoleTools->LogFile = vx::utf8_to_utf16(folder + "vxkespsrv-0");
  context.ConsoleTools->LogLevel = 4;
  context.ConsoleTools->InstanceToken = "0123456789ABCDEF0123456789ABCDEF";
  auto settings = std::make_shared<TDaemonSettings>();
  settings->TrustedAddresses = {u"127.0.0.1"};
  context.Settings.Publish(settings);
  context.ClientManager = std::make_unique<TClientManager>(context, 0);
  if (!context.ClientManager->HttpServer || !context.ClientManager->HttpServer->active()) {
    state.SkipWithError("daemon server not started");
    return;
  }
  const uint16_t port = context.ClientManager->HttpServer->bound_port();
  run_requests(state, "http://127.0.0.1:" + std::to_string(port) + "/VXTRIGGER?application=bench");
  context.ClientManager.reset();
}

BENCHMARK(BM_PlainServer200)->UseRealTime();
BENCHMARK(BM_DaemonTrigger)->UseRealTime();

}  // namespace
