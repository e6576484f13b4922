// A loopback server with fixed answers for the tests of the three client
// engines (tests only): "/status/<code>" answers that code with the body
// "page <code>", "/redirect" 302 to "/status/200", "/gzip" and "/deflate"
// a compressed "hello gzip" / "hello deflate" with their Content-Encoding
// ("/gzip-upper" says "GZIP"), "/gzip-bomb" 4 KB of gzip that inflate to
// 4 MiB of zeros, "/echo" the request's method and body.
// Every request is recorded. The handler runs on connection threads; the
// records are behind a mutex. Also a listener that gives its first
// connection to the test's function untouched (early answers, other TLS
// versions), and the message of an Exception a call raises.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "config/gzip_stream.h"
#include "platform/http/http_server.h"
#include "platform/rtl/exception.h"

namespace vx::test {

inline std::string raw_deflate(const std::string& data) {
  z_stream z {};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The message of the Exception that call raises; "(nothing raised)" else.
inline std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Listens on 127.0.0.1 and runs `serve` on the first connection in a thread
// of its own; the destructor waits for it and closes the connection.
class OneConnectionServer {
 public:
  explicit OneConnectionServer(std::function<void(int fd)> serve) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      serve(fd);
      ::close(fd);
    });
  }
  ~OneConnectionServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends a wait for a connection that never came
    thread_.join();
    ::close(listener_);
  }
  OneConnectionServer(const OneConnectionServer&) = delete;
  OneConnectionServer& operator=(const OneConnectionServer&) = delete;

  std::u16string url(const std::string& scheme) const {
    const std::string text = scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
    return std::u16string(text.begin(), text.end());
  }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

class AnswerServer {
 public:
  AnswerServer() {
    HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(std::move(settings));
    server_->set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
      }
      answer(request, response);
    });
    started_ = static_cast<bool>(server_->start());
  }

  bool started() const { return started_; }
  std::u16string url(const std::string& path) const {
    const std::string text = "http://127.0.0.1:" + std::to_string(server_->bound_port()) + path;
    return std::u16string(text.begin(), text.end());
  }
  std::vector<HttpServerRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }
  HttpServerRequest last() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.empty() ? HttpServerRequest() : requests_.back();
  }

 private:
  static void answer(const HttpServerRequest& request, HttpServerResponse& response) {
    const std::string& path = request.raw_path;
    response.content_type = "text/plain";
    if (path.rfind("/status/", 0) == 0) {
      response.code = std::stoi(path.substr(8));
      response.reason = response.code == 404 ? "Not Found" : response.code == 302 ? "Found" : "Status";
      if (response.code == 302) response.custom_headers.push_back("Location: /status/200");
      response.custom_headers.push_back("X-Answer: " + path.substr(8));
      if (response.code != 204) response.body = "page " + path.substr(8);
    } else if (path == "/redirect") {
      response.code = 302;
      response.reason = "Found";
      response.custom_headers.push_back("Location: /status/200");
    } else if (path == "/gzip" || path == "/gzip-upper") {
      response.content_encoding = path == "/gzip" ? "gzip" : "GZIP";
      response.body = gzip_compress("hello gzip", 6);
    } else if (path == "/gzip-bomb") {
      response.content_encoding = "gzip";
      response.body = gzip_compress(std::string(4 << 20, '\0'), 9);
    } else if (path == "/deflate") {
      response.content_encoding = "deflate";
      response.body = raw_deflate("hello deflate");
    } else if (path == "/echo") {
      response.code = 201;
      response.reason = "Created";
      response.body = request.method + ":" + request.body;
    } else {
      response.code = 404;
      response.reason = "Not Found";
    }
  }

  std::unique_ptr<HttpServer> server_;
  bool started_ = false;
  std::mutex lock_;
  std::vector<HttpServerRequest> requests_;
};

}  // namespace vx::test
