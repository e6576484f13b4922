#include "platform/http/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/loopback_test_util.h"
#include "testing/basic_test_util.h"

namespace vx {
namespace {

using test::RawConnection;

// Settings on 127.0.0.1 with an ephemeral port, changed by `change`.
template <class Change>
HttpServerSettings on_loopback(Change change) {
  HttpServerSettings settings;
  settings.bindings.push_back({"127.0.0.1", Id_IPv4});
  change(settings);
  return settings;
}

// A server on 127.0.0.1 whose handler records each request and answers with
// the response the test prepared.
class HttpServerTest : public ::testing::Test {
 protected:
  void start(HttpServerSettings settings = {}) {
    if (settings.bindings.empty()) settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(std::move(settings));
    server_->set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
      response = answer_;
    });
    ASSERT_TRUE(server_->start()) << "bind";
  }
  std::string exchange(const std::string& request) {
    RawConnection connection("127.0.0.1", server_->bound_port());
    return connection.exchange(request);
  }
  HttpServerRequest last_request() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.empty() ? HttpServerRequest() : requests_.back();
  }

  std::mutex lock_;
  HttpServerResponse answer_;
  std::vector<HttpServerRequest> requests_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpServerTest, SendsStatusLineHeadersAndBodyExactlyAsSet) {
  start(on_loopback([](HttpServerSettings& s) { s.server_name = "VELMO KESP DAEMON"; }));
  struct Case {
    int32_t code;
    std::string reason;
    std::string expected_status_line;
  };
  const Case cases[] = {
      {205, "Reset Content ", "HTTP/1.1 205 Reset Content \r\n"},
      {203, "Non-authoritative Information ", "HTTP/1.1 203 Non-authoritative Information \r\n"},
      {799, "Unknown", "HTTP/1.1 799 Unknown\r\n"},
      {418, "Teapot here", "HTTP/1.1 418 Teapot here\r\n"},
  };
  for (const Case& c : cases) {
    answer_ = {};
    answer_.code = c.code;
    answer_.reason = c.reason;
    const std::string answer = exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.substr(0, c.expected_status_line.size()), c.expected_status_line) << answer;
  }

  // The body goes out as set although the client asks for compression; the
  // headers are those set, in order, and nothing else but the framing.
  answer_ = {};
  answer_.content_type = "text/xml";
  answer_.charset = "utf-8";
  answer_.body = "<a>plain body</a>";
  answer_.custom_headers = {"X-Second: 2", "X-First:1", "Set-Cookie: a=b"};
  answer_.expires = "Thu, 01 Dec 1994 16:00:00 GMT";
  const std::string answer = exchange("GET / HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip, br\r\n\r\n");
  EXPECT_EQ(answer,
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: 17\r\n"
            "Expires: Thu, 01 Dec 1994 16:00:00 GMT\r\n"
            "Server: VELMO KESP DAEMON\r\n"
            "X-Second: 2\r\n"
            "X-First: 1\r\n"
            "Set-Cookie: a=b\r\n"
            "\r\n"
            "<a>plain body</a>");
}

TEST_F(HttpServerTest, HandsTheRequestOverAsReceived) {
  start();
  struct Case {
    std::string request;
    std::string method, raw_path, document, query, body;
  };
  const Case cases[] = {
      {"FOO /x HTTP/1.1\r\nHost: h\r\n\r\n", "FOO", "/x", "/x", "", ""},
      {"PROPFIND /dav/ HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", "PROPFIND", "/dav/", "/dav/", "", ""},
      {"GET /a%2Fb/c%20d+e?x=%41&y=2 HTTP/1.1\r\nHost: h\r\n\r\n", "GET", "/a%2Fb/c%20d+e", "/a/b/c d+e",
       "x=%41&y=2", ""},
      // Parameters of a form body come before those of the request line.
      {"POST /cmd?q=1 HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 7\r\n\r\na=1&b=2",
       "POST", "/cmd", "/cmd", "a=1&b=2&q=1", "a=1&b=2"},
      {"PUT /up HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=1", "PUT", "/up", "/up",
       "", "a=1"},
  };
  for (const Case& c : cases) {
    const std::string answer = exchange(c.request);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << c.request;
    const HttpServerRequest request = last_request();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.raw_path, c.raw_path);
    EXPECT_EQ(request.document, c.document);
    EXPECT_EQ(request.query, c.query);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.peer_ip, "127.0.0.1");
    EXPECT_EQ(request.host, "h");
  }
  exchange("GET / HTTP/1.1\r\nHost: h\r\nX-One:  1\r\nx-two: b c\r\nContent-Encoding: gzip\r\n\r\n");
  const HttpServerRequest request = last_request();
  EXPECT_EQ(request.raw_headers, (std::vector<std::string> {"Host: h", "X-One: 1", "x-two: b c", "Content-Encoding: gzip"}));
  EXPECT_EQ(request.content_encoding, "gzip");
}

TEST_F(HttpServerTest, RefusesMoreHeaderLinesThanAllowed) {
  start(on_loopback([](HttpServerSettings& s) { s.max_header_lines = 1024; }));
  auto request_with = [](int lines) {
    std::string request = "GET / HTTP/1.1\r\n";
    request += "Host: h\r\n";
    for (int i = 1; i < lines; ++i) request += "X-H" + std::to_string(i) + ": v\r\n";
    return request + "\r\n";
  };
  EXPECT_EQ(exchange(request_with(1024)).substr(0, 15), "HTTP/1.1 200 OK");
  RawConnection connection("127.0.0.1", server_->bound_port());
  const std::string answer = connection.exchange(request_with(1025));
  EXPECT_EQ(answer.substr(0, 24), "HTTP/1.1 400 Bad Request") << answer;
  EXPECT_TRUE(connection.closed_by_peer(2000));
}

TEST_F(HttpServerTest, KeepsConnectionsAliveAndCapsTheirNumber) {
  start(on_loopback([](HttpServerSettings& s) { s.max_connections = 1; }));
  RawConnection first("127.0.0.1", server_->bound_port());
  const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  EXPECT_EQ(first.exchange(get).substr(0, 15), "HTTP/1.1 200 OK");
  RawConnection second("127.0.0.1", server_->bound_port());
  EXPECT_TRUE(second.closed_by_peer(2000));
  // The first connection is still served, several times.
  EXPECT_EQ(first.exchange(get).substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(first.exchange(get).substr(0, 15), "HTTP/1.1 200 OK");
  // A request that asks to close is answered and closed.
  const std::string answer = first.exchange("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(first.closed_by_peer(2000));
}

TEST_F(HttpServerTest, ClosesAnIdleConnectionAfterItsTimeOut) {
  start(on_loopback([](HttpServerSettings& s) { s.idle_timeout_ms = 200; }));
  RawConnection connection("127.0.0.1", server_->bound_port());
  EXPECT_EQ(connection.exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(connection.closed_by_peer(3000));
}

TEST_F(HttpServerTest, ServesEveryBindingOnOnePort) {
  HttpServerSettings settings;
  settings.bindings = {{"127.0.0.1", Id_IPv4}, {"::1", Id_IPv6}};
  start(settings);
  for (const char* ip : {"127.0.0.1", "::1"}) {
    RawConnection connection(ip, server_->bound_port());
    ASSERT_TRUE(connection.connected()) << ip;
    EXPECT_EQ(connection.exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK") << ip;
    EXPECT_EQ(last_request().peer_ip, ip);
  }
  // A second server cannot take the port.
  HttpServer other(on_loopback([&](HttpServerSettings& s) { s.port = server_->bound_port(); }));
  EXPECT_FALSE(other.start());
}

TEST_F(HttpServerTest, AnswersFilesHeadWithoutBodyAndAFailingHandlerWith500) {
  test::TempDir folder {"vx-http-"};
  test::write_file(folder / "site.css", "body {}");
  HttpServer server(on_loopback([](HttpServerSettings&) {}));
  server.set_handler([&](const HttpServerRequest& request, HttpServerResponse& response) {
    if (request.raw_path == "/throw") throw std::runtime_error("boom");
    if (request.raw_path.rfind("/pub/", 0) == 0) {
      response.content_type = "text/css";
      response.file_path = folder / request.document.substr(5);
      return;
    }
    response.body = "12345";
  });
  ASSERT_TRUE(server.start());
  RawConnection connection("127.0.0.1", server.bound_port());
  EXPECT_EQ(connection.exchange("GET /pub/site.css HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 7\r\n\r\nbody {}");
  EXPECT_EQ(connection.exchange("GET /pub/missing.css HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(connection.exchange("GET /throw HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  // The head alone: the 5 bytes of the length never come.
  connection.send("HEAD / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(connection.read_answer(300), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
}

TEST_F(HttpServerTest, StopLetsRunningHandlersAnswerAndClosesIdleConnections) {
  std::atomic<bool> entered {false};
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.terminate_wait_ms = 5000; }));
  server.set_handler([&](const HttpServerRequest&, HttpServerResponse& response) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    response.body = "late";
  });
  ASSERT_TRUE(server.start());
  RawConnection idle("127.0.0.1", server.bound_port());
  RawConnection busy("127.0.0.1", server.bound_port());
  busy.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(test::elapsed_ms(start), 3000);
  EXPECT_FALSE(server.active());
  const std::string answer = busy.read_answer();
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - 4), "late");
  EXPECT_TRUE(idle.closed_by_peer(1000));
  RawConnection refused("127.0.0.1", server.bound_port());
  EXPECT_FALSE(refused.connected());
}

TEST_F(HttpServerTest, StopClosesAHandlerSocketAfterTheTerminateWait) {
  std::atomic<bool> entered {false}, release {false};
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.terminate_wait_ms = 100; }));
  server.set_handler([&](const HttpServerRequest&, HttpServerResponse&) {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(server.start());
  RawConnection busy("127.0.0.1", server.bound_port());
  busy.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread stopper([&] { server.stop(); });
  // The client sees its connection closed without an answer while the
  // handler still runs; stop returns once the handler does.
  EXPECT_TRUE(busy.closed_by_peer(3000));
  release = true;
  stopper.join();
  EXPECT_FALSE(server.active());
}

}  // namespace
}  // namespace vx
