// What the benchmarks of the daemon's HTTP interface share (benchmarks
// only): a temp folder made once per program (the registry below it), a
// libcurl client that keeps one connection open for all its requests, and
// a daemon context whose TClientManager serves on an ephemeral port of
// 127.0.0.1: console tools writing their log file at the default level 4
// (so the debug lines are written), 127.0.0.1 trusted, the temp folder of
// the instance below the bench folder. One thread per object.
#pragma once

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

namespace vx::bench {

// A folder of its own for this program ("vx-<name>-XXXXXX" in the temp
// folder, made on the first call) with the registry folder set below it;
// ends with "/".
inline std::string bench_folder(const std::string& name) {
  static const std::string folder = [&] {
    std::string pattern = (std::filesystem::temp_directory_path() / ("vx-" + name + "-XXXXXX")).string();
    std::string made = mkdtemp(pattern.data());
    setenv("VX_REGISTRY_DIR", (made + "/registry").c_str(), 1);
    return made + "/";
  }();
  return folder;
}

// One easy handle for every request: libcurl keeps the connection open.
// GET by default; put() sends a body with PUT.
class KeepAliveClient {
 public:
  explicit KeepAliveClient(const std::string& url) : curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        curl_, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  }
  ~KeepAliveClient() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
  }
  KeepAliveClient(const KeepAliveClient&) = delete;
  KeepAliveClient& operator=(const KeepAliveClient&) = delete;

  // The status of one GET; 0 when it failed.
  long get() { return perform(); }
  // The status of one PUT of body (kept by the caller until the call
  // returns) with this content type; 0 when it failed.
  long put(const std::string& body, const std::string& content_type) {
    if (!headers_) {
      headers_ = curl_slist_append(headers_, ("Content-Type: " + content_type).c_str());
      headers_ = curl_slist_append(headers_, "Expect:");
      curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "PUT");
    }
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return perform();
  }

 private:
  long perform() {
    long code = 0;
    if (curl_easy_perform(curl_) != CURLE_OK) return 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  CURL* curl_;
  curl_slist* headers_ = nullptr;
};

// A daemon context with only what its HTTP interface needs.
class BenchDaemon {
 public:
  explicit BenchDaemon(const std::string& folder) {
    context_.ClassFactory = std::make_unique<TvxClassFactory>();
    context_.ClassFactory->HttpServerOptions.Bindings = {{"127.0.0.1", Id_IPv4}};
    context_.ConsoleTools = std::make_unique<TvxConsoleTools>(false);
    context_.ConsoleTools->AsService = true;
    context_.ConsoleTools->LogFile = vx::utf8_to_utf16(folder + "vxkespsrv-0");
    context_.ConsoleTools->LogLevel = 4;
    context_.ConsoleTools->InstanceToken = "0123456789ABCDEF0123456789ABCDEF";
    std::filesystem::create_directories(folder + "temp");
    context_.TempPath = vx::utf8_to_utf16(folder + "temp/");
    auto settings = std::make_shared<TDaemonSettings>();
    settings->TrustedAddresses = {u"127.0.0.1"};
    context_.Settings.Publish(settings);
    context_.ClientManager = std::make_unique<TClientManager>(context_, 0);
  }
  ~BenchDaemon() { context_.ClientManager.reset(); }
  BenchDaemon(const BenchDaemon&) = delete;
  BenchDaemon& operator=(const BenchDaemon&) = delete;

  bool started() const {
    return context_.ClientManager && context_.ClientManager->HttpServer && context_.ClientManager->HttpServer->active();
  }
  // "http://127.0.0.1:<port>" (no trailing "/").
  std::string base_url() const {
    return "http://127.0.0.1:" + std::to_string(context_.ClientManager->HttpServer->bound_port());
  }
  TDaemonContext& context() { return context_; }

 private:
  TDaemonContext context_;
};

}  // namespace vx::bench
