// A fake daemon instance for the cluster tests (tests only): the HTTP
// server of platform/http on 127.0.0.1 with an ephemeral port that records
// every request (document, query, the parameters decoded as a daemon
// decodes them, the peer) and answers with the status and body the test
// sets. stop() takes it down (connections are refused), start() brings it
// up again on the same port. The records are behind a mutex: read them from
// the test thread while the server runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/vx_net.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"

namespace vx::test {

struct FakeInstanceRequest {
  std::string document;
  std::string query;
  TvxUrlParams params;
  TvxEncoding encoding = vxENC_None;
  std::string peer_ip;

  // The decoded value of the first parameter of that name (any case); "-"
  // when there is none.
  std::string param(const char16_t* name) const {
    if (!TvxNet::UrlParamExists(name, params)) return "-";
    return utf16_to_utf8(TvxNet::GetUrlParamValue(name, params, u"", false));
  }
};

class FakeInstance {
 public:
  FakeInstance() { start(); }
  ~FakeInstance() { stop(); }
  FakeInstance(const FakeInstance&) = delete;
  FakeInstance& operator=(const FakeInstance&) = delete;

  void start() {
    HttpServerSettings settings;
    settings.port = port_;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(std::move(settings));
    server_->set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      FakeInstanceRequest received;
      received.document = request.document;
      received.query = request.query;
      received.peer_ip = request.peer_ip;
      try {
        received.params = TvxNet::ParseUrlParams(request.query, received.encoding);
      } catch (const std::exception&) {
        received.encoding = vxENC_None;  // kept undecoded; the test sees no parameters
      }
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(std::move(received));
      response.code = code_;
      response.reason = code_ == 200 ? "OK" : "Failed";
      response.content_type = "text/xml";
      response.body = body_;
    });
    ASSERT_TRUE(server_->start()) << "fake instance: bind";
    port_ = server_->bound_port();
  }
  // Connections are refused until start().
  void stop() {
    if (server_) server_->stop();
    server_.reset();
  }

  uint16_t port() const { return port_; }
  std::u16string url() const { return utf8_to_utf16("http://127.0.0.1:" + std::to_string(port_) + "/"); }

  // The answer of the following requests.
  void answer(int32_t code, std::string body = {}) {
    std::lock_guard<std::mutex> guard(lock_);
    code_ = code;
    body_ = std::move(body);
  }
  std::vector<FakeInstanceRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }
  void clear_requests() {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
  }

 private:
  std::mutex lock_;
  int32_t code_ = 200;
  std::string body_;
  std::vector<FakeInstanceRequest> requests_;
  uint16_t port_ = 0;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace vx::test
