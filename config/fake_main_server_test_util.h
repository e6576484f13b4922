// A fake of the family's main server on 127.0.0.1 for the tests (tests
// only), on the system's HTTP server: it answers the XML mail PUT with 201
// (or the status it is told), the change-event registration
// "vxRegisterToChangeEvent" with 200 (or the status it is told), and records
// every request so tests can check methods, paths, queries and bodies.
// Records are read behind a mutex; the server runs its handler on its own
// connection threads.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/http/http_server.h"

namespace vx::test {

class FakeMainServer {
 public:
  FakeMainServer() : server_(HttpServerSettings{}) {
    server_.settings().bindings = {HttpBinding{"127.0.0.1", Id_IPv4}};
    server_.set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
      if (request.method == "PUT" && request.document == "/mail") {
        set_status(response, mail_status_);
      } else if (request.document == "/vxRegisterToChangeEvent") {
        set_status(response, register_status_);
      } else {
        set_status(response, 404);
      }
    });
    const Status started = server_.start();
    EXPECT_TRUE(started.ok()) << started.ToString();
  }

  std::u16string root_url() const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.bound_port());
    return std::u16string(url.begin(), url.end());
  }
  std::u16string mail_url() const { return root_url() + u"/mail"; }

  void set_mail_status(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    mail_status_ = code;
  }
  void set_register_status(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    register_status_ = code;
  }
  std::vector<HttpServerRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  static void set_status(HttpServerResponse& response, int code) {
    response.code = code;
    response.reason = code == 200 ? "OK" : code == 201 ? "Created" : code == 404 ? "Not Found" : "Failed";
  }

  HttpServer server_;
  std::mutex lock_;
  int mail_status_ = 201;
  int register_status_ = 200;
  std::vector<HttpServerRequest> requests_;
};

}  // namespace vx::test
