#include "platform/http/http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http/body_mapping.h"
#include "platform/http/loopback_test_util.h"
#include "platform/http/request_budget.h"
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
  size_t request_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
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

// While a handler runs, a stop closes at once what runs no handler: a
// kept-alive connection between requests and one whose body is still
// arriving (the terminate wait, far longer than the test, is left to the
// handler). The arriving request is never handed to the handler; the
// running one still answers.
TEST_F(HttpServerTest, StopClosesWhatRunsNoHandlerAtOnce) {
  std::atomic<bool> entered {false}, release {false};
  std::atomic<int> headers {0}, bodies {0};
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.terminate_wait_ms = 120000; }));
  server.set_header_handler([&](const HttpServerRequest&, HttpServerResponse&) {
    ++headers;
    return false;
  });
  server.set_handler([&](const HttpServerRequest& request, HttpServerResponse& response) {
    if (request.raw_path == "/body") ++bodies;
    if (request.raw_path != "/hold") return;
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    response.body = "late";
  });
  ASSERT_TRUE(server.start());
  RawConnection kept("127.0.0.1", server.bound_port());
  EXPECT_EQ(kept.exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n"), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  RawConnection arriving("127.0.0.1", server.bound_port());
  arriving.send("PUT /body HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'b'));
  RawConnection busy("127.0.0.1", server.bound_port());
  busy.send("GET /hold HTTP/1.1\r\nHost: h\r\n\r\n");
  while (!entered || headers < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread stopper([&] { server.stop(); });
  // Closed while the handler still runs, so before any terminate wait.
  const bool kept_closed = kept.closed_by_peer(30000);
  const bool arriving_closed = arriving.closed_by_peer(30000);
  // A stop that waits for them ends when their clients go.
  ::shutdown(kept.fd(), SHUT_RDWR);
  ::shutdown(arriving.fd(), SHUT_RDWR);
  release = true;
  stopper.join();
  EXPECT_TRUE(kept_closed);
  EXPECT_TRUE(arriving_closed);
  const std::string answer = busy.read_answer();
  EXPECT_EQ(answer.substr(answer.size() < 4 ? 0 : answer.size() - 4), "late") << answer;
  EXPECT_EQ(bodies.load(), 0);
}

// The server's own refusals: each is answered, closes its connection, and
// the server serves the next one; no handler sees the request.
TEST_F(HttpServerTest, RefusesWhatItCannotTakeWithAnAnswerAndServesOn) {
  start(on_loopback([](HttpServerSettings& s) { s.max_body_bytes = 1 << 20; }));
  const std::string long_text(65534, 'v');
  const std::string chunk(600 * 1024, 'c');
  std::string big_header = "GET / HTTP/1.1\r\nHost: h\r\n";
  for (int i = 0; i < 17; ++i) big_header += "X-H" + std::to_string(i) + ": " + std::string(65000, 'h') + "\r\n";
  // 40 trailer fields of 60 KB after a small chunked body: 2.4 MB of header.
  std::string big_trailer = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n";
  for (int i = 0; i < 40; ++i) big_trailer += "X-T" + std::to_string(i) + ": " + std::string(60000, 't') + "\r\n";
  big_trailer += "\r\n";
  const std::string coded = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ";
  const std::string coded_body = "\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::string status_line;
  };
  const Case cases[] = {
      {"announced length of about 1 TB", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999999\r\n\r\nabc",
       "HTTP/1.1 413 Payload Too Large"},
      {"announced length one over the limit", "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\nabc",
       "HTTP/1.1 413 Payload Too Large"},
      {"chunked body growing over the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n96000\r\n" + chunk + "\r\n96000\r\n" + chunk +
           "\r\n0\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"field value of 65534 bytes", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + long_text + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"field name of 65534 bytes", "GET / HTTP/1.1\r\nHost: x\r\n" + long_text + ": v\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"header over 1 MiB", big_header + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"trailer over 1 MiB", big_trailer, "HTTP/1.1 431 Request Header Fields Too Large"},
      // The length of a body whose codings do not end in "chunked" is
      // unknown: read as a body-less request, the rest would be the next.
      {"chunked, then gzip", coded + "chunked, gzip" + coded_body, "HTTP/1.1 400 Bad Request"},
      {"gzip alone", coded + "gzip" + coded_body, "HTTP/1.1 400 Bad Request"},
      {"chunked twice", coded + "chunked, chunked" + coded_body, "HTTP/1.1 400 Bad Request"},
      {"chunked, then gzip in two fields", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
       "Transfer-Encoding: gzip" + coded_body, "HTTP/1.1 400 Bad Request"},
      // Codings the server does not decode before the final "chunked": the
      // body would be stored still coded.
      {"gzip, then chunked", coded + "gzip, chunked" + coded_body, "HTTP/1.1 501 Not Implemented"},
      {"deflate and identity, then chunked", coded + "deflate, identity,chunked" + coded_body,
       "HTTP/1.1 501 Not Implemented"},
      {"gzip and chunked in two fields", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n"
       "Transfer-Encoding: chunked" + coded_body, "HTTP/1.1 501 Not Implemented"},
      {"chunk size that is no number",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunk longer than its size",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"no request line", "\x01\x02\x03 / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& c : cases) {
    RawConnection connection("127.0.0.1", server_->bound_port());
    const std::string answer = connection.exchange(c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size() + 2), c.status_line + "\r\n") << c.name;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(connection.closed_by_peer(3000)) << c.name;
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK") << c.name;
  }
  // Only the requests after each refusal reached the handler; a body of
  // exactly the limit is taken.
  EXPECT_EQ(request_count(), std::size(cases));
  const std::string limit_body(1 << 20, 'b');
  EXPECT_EQ(exchange("PUT / HTTP/1.1\r\nHost: h\r\nContent-Length: 1048576\r\n\r\n" + limit_body).substr(0, 15),
            "HTTP/1.1 200 OK");
  EXPECT_EQ(last_request().body.size(), limit_body.size());
  // "chunked" alone (empty list elements count for nothing), and a trailer
  // within the limit, are taken.
  EXPECT_EQ(exchange(coded + ", chunked ," + coded_body).substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(last_request().body, "hello");
  EXPECT_EQ(exchange(coded + "Chunked" + "\r\n\r\n5\r\nhello\r\n0\r\nX-T: " + std::string(60000, 't') + "\r\n\r\n")
                .substr(0, 15),
            "HTTP/1.1 200 OK");
}

// An exception inside a connection, in the handler or outside it, ends that
// connection only; it is reported, and every other connection goes on.
TEST_F(HttpServerTest, AnExceptionEndsOnlyItsConnectionAndIsReported) {
  std::mutex lock;
  std::vector<HttpServerNotice> notices;
  HttpServer server(on_loopback([](HttpServerSettings&) {}));
  server.set_notice_handler([&](const HttpServerNotice& notice) {
    std::lock_guard<std::mutex> guard(lock);
    notices.push_back(notice);
  });
  server.set_handler([](const HttpServerRequest& request, HttpServerResponse& response) {
    if (request.raw_path == "/oom") throw std::bad_alloc();
    // A header line too long for the answer's field container.
    if (request.raw_path == "/long") response.custom_headers = {"X-Long: " + std::string(70000, 'l')};
    response.body = "ok";
  });
  ASSERT_TRUE(server.start());
  const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  RawConnection other("127.0.0.1", server.bound_port());
  EXPECT_EQ(other.exchange(get).substr(0, 15), "HTTP/1.1 200 OK");

  RawConnection out_of_memory("127.0.0.1", server.bound_port());
  const std::string answer = out_of_memory.exchange("GET /oom HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 36), "HTTP/1.1 500 Internal Server Error\r\n") << answer;
  EXPECT_TRUE(out_of_memory.closed_by_peer(3000));
  RawConnection long_header("127.0.0.1", server.bound_port());
  long_header.send("GET /long HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(long_header.closed_by_peer(3000));

  EXPECT_EQ(other.exchange(get), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  server.stop();
  std::vector<std::string> reported;
  for (const HttpServerNotice& notice : notices) {
    EXPECT_EQ(notice.kind, HttpServerNotice::Kind::exception);
    reported.push_back(notice.class_name);
  }
  EXPECT_EQ(reported, (std::vector<std::string> {"bad_alloc", "length_error"}));
}

// The header handler refuses a request before its body is read: the
// answer comes at once (also to a client that waits for "100 Continue"),
// and a request with a body closes its connection.
TEST_F(HttpServerTest, AHeaderHandlerRefusesARequestBeforeItsBodyIsRead) {
  std::atomic<int> handled {0};
  HttpServer server(on_loopback([](HttpServerSettings&) {}));
  server.set_header_handler([](const HttpServerRequest& head, HttpServerResponse& response) {
    if (head.raw_path == "/closed") {
      response.code = 403;
      response.reason = "Forbidden";
      response.close_connection = true;
      return true;
    }
    if (head.raw_path != "/refused") return false;
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(head.query, "a=1");
    EXPECT_EQ(head.peer_ip, "127.0.0.1");
    EXPECT_EQ(head.host, "h");
    response.code = 401;
    response.reason = "Unauthorized";
    return true;
  });
  server.set_handler([&](const HttpServerRequest& request, HttpServerResponse& response) {
    ++handled;
    response.body = request.body;
  });
  ASSERT_TRUE(server.start());

  RawConnection upload("127.0.0.1", server.bound_port());
  upload.send("PUT /refused?a=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 536870912\r\nExpect: 100-continue\r\n\r\n" +
              std::string(4096, 'b'));
  const std::string answer = upload.read_answer();
  EXPECT_EQ(answer, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(upload.closed_by_peer(3000));

  // Without a body the connection stays; the next request is read whole.
  RawConnection kept("127.0.0.1", server.bound_port());
  EXPECT_EQ(kept.exchange("GET /refused?a=1 HTTP/1.1\r\nHost: h\r\n\r\n"),
            "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(kept.exchange("POST /taken HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"),
            "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(handled.load(), 1);

  // An answer that asks for it closes the connection, with or without a body.
  for (const std::string request : {"GET /closed HTTP/1.1\r\nHost: h\r\n\r\n",
                                    "PUT /closed HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"}) {
    RawConnection closed("127.0.0.1", server.bound_port());
    EXPECT_EQ(closed.exchange(request), "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        << request;
    EXPECT_TRUE(closed.closed_by_peer(3000)) << request;
  }
  EXPECT_EQ(handled.load(), 1);
}

// A read or a write ends on inactivity only: a body that arrives slowly
// over several idle periods is taken, a connection silent for one idle
// period within its request is closed, and so is one whose client takes
// nothing of its answer for that long.
TEST_F(HttpServerTest, OnlyInactivityEndsAReadOrAWrite) {
  // Pauses of 100-150 ms against an idle time-out of a second: a busy
  // machine may stretch a pause, not by that much. The header deadline is
  // not what this test is about.
  start(on_loopback([](HttpServerSettings& s) {
    s.idle_timeout_ms = 1000;
    s.header_timeout_ms = 30000;
  }));
  RawConnection slow("127.0.0.1", server_->bound_port());
  const std::string body = "abcdefghijkl";
  slow.send("PUT /slow HTTP/1.1\r\nHost: h\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  slow.send("Content-Length: 12\r\n\r\n");
  for (char ch : body) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(slow.send(std::string(1, ch)));
  }
  EXPECT_EQ(slow.read_answer().substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(last_request().body, body);

  RawConnection stalled("127.0.0.1", server_->bound_port());
  stalled.send("PUT /stalled HTTP/1.1\r\nHost: h\r\nContent-Length: 12\r\n\r\nabc");
  const auto start_time = std::chrono::steady_clock::now();
  EXPECT_TRUE(stalled.closed_by_peer(15000));
  EXPECT_LT(test::elapsed_ms(start_time), 10000);

  // 64 MiB: more than the socket buffers of both ends hold.
  answer_.body = std::string(64 << 20, 'x');
  RawConnection taker("127.0.0.1", server_->bound_port());
  taker.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  // Taken with a pause shorter than the idle time-out after every 4 MiB:
  // the whole answer takes several idle periods.
  size_t taken = 0;
  size_t next_pause = 4 << 20;
  for (std::string piece = taker.receive(1 << 20); !piece.empty(); piece = taker.receive(1 << 20)) {
    taken += piece.size();
    if (taken >= answer_.body.size()) break;
    if (taken < next_pause) continue;
    next_pause += 4 << 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(taken, answer_.body.size());
  RawConnection idle_reader("127.0.0.1", server_->bound_port());
  idle_reader.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  size_t got = 0;
  for (std::string piece = idle_reader.receive(1 << 20, 1000); !piece.empty();
       piece = idle_reader.receive(1 << 20, 1000))
    got += piece.size();
  EXPECT_LT(got, answer_.body.size());
}

// Without a setting at most 256 connections are open at once (from four
// addresses: one address has a quarter of them); reaching the limit is
// reported once, and a connection that ends makes room again.
TEST_F(HttpServerTest, HoldsAtMost256ConnectionsByDefaultAndReportsTheLimitOnce) {
  std::mutex lock;
  std::vector<HttpServerNotice> notices;
  HttpServer server(on_loopback([](HttpServerSettings&) {}));
  server.set_notice_handler([&](const HttpServerNotice& notice) {
    std::lock_guard<std::mutex> guard(lock);
    notices.push_back(notice);
  });
  ASSERT_TRUE(server.start());
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 256; ++i) {
    const std::string source = "127.0.0." + std::to_string(1 + i / 64);
    open.push_back(std::make_unique<RawConnection>("127.0.0.1", server.bound_port(), source));
  }
  const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  // Generous bounds: a sanitizer build starts 256 threads slowly.
  open.back()->send(get);
  EXPECT_EQ(open.back()->read_answer(30000).substr(0, 15), "HTTP/1.1 200 OK");
  for (int i = 0; i < 2; ++i) {
    RawConnection refused("127.0.0.1", server.bound_port(), "127.0.0.5");
    EXPECT_TRUE(refused.closed_by_peer(30000)) << i;
  }
  open.pop_back();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    RawConnection again("127.0.0.1", server.bound_port(), "127.0.0.5");
    served = again.exchange(get).substr(0, 15) == "HTTP/1.1 200 OK";
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
  server.stop();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, HttpServerNotice::Kind::connection_limit);
  EXPECT_EQ(notices[0].message,
            "connection limit reached (256 connections) - further connections are closed at once until one ends");
}

// The probe of a slow-header flood: one address opens every connection the
// server takes and sends its header a byte now and then. It holds only its
// share of the connections, and only until the header deadline, however
// it keeps the connection moving; another client is served meanwhile.
TEST_F(HttpServerTest, ASlowHeaderFloodHoldsOnlyItsShareAndEndsAtTheHeaderDeadline) {
  std::mutex lock;
  std::vector<HttpServerNotice> notices;
  // The idle time-out far beyond the test's bounds: only the header
  // deadline can close the flood within them.
  HttpServer server(on_loopback([](HttpServerSettings& s) {
    s.header_timeout_ms = 2000;
    s.idle_timeout_ms = 600000;
  }));
  server.set_notice_handler([&](const HttpServerNotice& notice) {
    std::lock_guard<std::mutex> guard(lock);
    notices.push_back(notice);
  });
  ASSERT_TRUE(server.start());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 256; ++i) {
    flood.push_back(std::make_unique<RawConnection>("127.0.0.1", server.bound_port(), "127.0.0.2"));
    ASSERT_TRUE(flood.back()->connected()) << i;
    flood.back()->send("GET / HTTP/1.1\r\n");
  }
  RawConnection trickle("127.0.0.1", server.bound_port(), "127.0.0.3");
  trickle.send("GET / HTTP/1.1\r\nX-Slow: ");

  RawConnection trusted("127.0.0.1", server.bound_port());
  const auto asked = std::chrono::steady_clock::now();
  trusted.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  const std::string answer = trusted.read_answer(30000);
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
  EXPECT_LT(test::elapsed_ms(asked), 30000);

  // The trickle keeps moving, far within the idle time-out (60 s), and is
  // closed at the deadline all the same.
  bool trickle_closed = false;
  while (!trickle_closed && test::elapsed_ms(start) < 120000) {
    trickle.send("x");
    trickle_closed = trickle.closed_by_peer(200);
  }
  EXPECT_TRUE(trickle_closed);
  size_t closed = 0;
  for (auto& connection : flood)
    closed += connection->closed_by_peer(static_cast<int>(std::max<long long>(1, 120000 - test::elapsed_ms(start))));
  EXPECT_EQ(closed, flood.size());
  EXPECT_LT(test::elapsed_ms(start), 120000);
  server.stop();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, HttpServerNotice::Kind::connection_limit);
  EXPECT_EQ(notices[0].message,
            "connection limit of one address reached (64 connections from 127.0.0.2) - its further connections are "
            "closed at once until one ends");
}

// The bodies in memory stay within the budget: a body that would go beyond
// it is answered 503 before any of it is read (a client waiting for "100
// Continue" never gets it), a chunked one once it would grow past it. A
// body of announced length is taken in one reservation and handed over
// whole; the budget comes back once the handler is done.
TEST_F(HttpServerTest, BodiesBeyondTheMemoryBudgetAreRefusedBeforeTheyAreRead) {
  constexpr size_t kBody = 6 << 20;
  std::atomic<size_t> capacity {0}, size {0};
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.max_body_memory_bytes = 8 << 20; }));
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse& response) {
    const std::string body = std::move(request.body);
    capacity = body.capacity();
    size = body.size();
    response.body = "taken";
  });
  ASSERT_TRUE(server.start());
  const std::string put = "PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: " +
                          std::to_string(kBody) + "\r\n\r\n";
  const std::string body(kBody, 'b');

  RawConnection first("127.0.0.1", server.bound_port());
  first.send(put);
  EXPECT_EQ(first.read_answer(), "HTTP/1.1 100 Continue\r\n\r\n");
  first.send(std::string_view(body).substr(0, 1000));

  RawConnection second("127.0.0.1", server.bound_port());
  second.send(put);
  const std::string refused = second.read_answer();
  EXPECT_EQ(refused.substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n") << refused;
  EXPECT_TRUE(second.closed_by_peer(5000));

  RawConnection chunked("127.0.0.1", server.bound_port());
  chunked.send("PUT /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n400000\r\n");
  EXPECT_EQ(chunked.read_answer().substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n");

  first.send(std::string_view(body).substr(1000));
  EXPECT_EQ(first.read_answer(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\ntaken");
  EXPECT_EQ(size.load(), kBody);
  EXPECT_EQ(capacity.load(), kBody);

  // The first body's share came back: the same upload is taken again.
  RawConnection again("127.0.0.1", server.bound_port());
  again.send(put);
  EXPECT_EQ(again.read_answer(), "HTTP/1.1 100 Continue\r\n\r\n");
  again.send(body);
  EXPECT_EQ(again.read_answer(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\ntaken");
}

// A form body is held twice, as the body and as the query it is copied
// into: both count against the body budget. What a handler holds beyond the
// body it takes from the same budget through the request's RequestBudget,
// which also tells the cap on parameters; the request line's parameters are
// the tail of the query.
TEST_F(HttpServerTest, FormParametersAndWhatHandlersHoldCountAgainstTheBodyBudget) {
  constexpr size_t kLarge = 600 << 10;
  HttpServer server(on_loopback([](HttpServerSettings& s) {
    s.max_body_memory_bytes = 1 << 20;
    s.max_parameters = 7;
  }));
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse& response) {
    RequestBudget::Hold hold;
    const bool first = request.budget->take(kLarge, hold);
    const bool second = request.budget->take(kLarge, hold);
    response.body = request.query.substr(0, 16) + " " + std::to_string(request.line_query_bytes) + " " +
                    std::to_string(request.budget->max_parameters()) + " " + (first ? "1" : "0") +
                    (second ? "1" : "0");
  });
  ASSERT_TRUE(server.start());
  const auto post = [](const std::string& type, const std::string& body) {
    return "POST /cmd?q=1 HTTP/1.1\r\nHost: h\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string form = "application/x-www-form-urlencoded";
  struct Case {
    const char* what;
    std::string request;
    std::string status_line, body;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"a small form", post(form, "a=1&b=2"), ok, "a=1&b=2&q=1 3 7 10"},
      {"a form whose copy does not fit", post(form, std::string(kLarge, 'a')),
       "HTTP/1.1 503 Service Unavailable\r\n", ""},
      {"the same body as text", post("text/plain", std::string(kLarge, 'a')), ok, "q=1 3 7 00"},
      // Every share of the requests before came back.
      {"a small form again", post(form, "a=1&b=2"), ok, "a=1&b=2&q=1 3 7 10"},
  };
  for (const Case& c : cases) {
    RawConnection connection("127.0.0.1", server.bound_port());
    const std::string answer = connection.exchange(c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.what << ": " << answer;
    const size_t end = answer.find("\r\n\r\n");
    EXPECT_EQ(end == std::string::npos ? answer : answer.substr(end + 4), c.body) << c.what;
  }
}

// Addresses that flood the server cannot take the last connections from a
// trusted peer: the reserve stays for those that pass the trusted test,
// however many other addresses (IPv4 or IPv6) fill the rest.
TEST_F(HttpServerTest, OtherAddressesLeaveTheReserveToTrustedPeers) {
  std::mutex lock;
  std::vector<HttpServerNotice> notices;
  HttpServer server(on_loopback([](HttpServerSettings& s) {
    s.bindings.push_back({"::1", Id_IPv6});
    s.max_connections = 16;
    s.max_connections_per_peer = 4;
    s.idle_timeout_ms = 600000;
  }));
  server.set_trusted_peer_test([](const std::string& address) { return address == "127.0.0.1"; });
  server.set_notice_handler([&](const HttpServerNotice& notice) {
    std::lock_guard<std::mutex> guard(lock);
    notices.push_back(notice);
  });
  ASSERT_TRUE(server.start());
  // Eight addresses, ::1 among them, each opening its share and more: a
  // header that never ends on every connection.
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int peer = 0; peer < 8; ++peer) {
    for (int i = 0; i < 5; ++i) {
      flood.push_back(peer == 0 ? std::make_unique<RawConnection>("::1", server.bound_port())
                                : std::make_unique<RawConnection>("127.0.0.1", server.bound_port(),
                                                                  "127.0.0." + std::to_string(1 + peer)));
      flood.back()->send("GET / HTTP/1.1\r\n");
    }
  }
  // Each GET of the trusted peer is served, its connections kept open,
  // up to its share.
  std::vector<std::unique_ptr<RawConnection>> trusted;
  for (int i = 0; i < 4; ++i) {
    trusted.push_back(std::make_unique<RawConnection>("127.0.0.1", server.bound_port()));
    const std::string answer = trusted.back()->exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << i << " " << answer;
  }
  // Of the other addresses only twelve connections were taken.
  size_t open = 0;
  for (auto& connection : flood) open += connection->closed_by_peer(200) ? 0 : 1;
  EXPECT_EQ(open, 12u);
  server.stop();
  std::vector<std::string> messages;
  for (const HttpServerNotice& notice : notices) messages.push_back(notice.message);
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "connection limit of untrusted addresses reached (12 connections, 4 more kept for trusted "
                      "addresses) - their further connections are closed at once until one ends"),
            messages.end())
      << testing::PrintToString(messages);
}

// Chunked uploads sent side by side, a chunk of 64 KiB to each in turn.
// With `refusal_expected` the last chunks ("0") are held back until one
// upload has its answer (at most 30 s) and a little more; answers that
// came by then came while no body was complete. Returns the answer of each.
struct ChunkedRace {
  std::vector<std::string> answers;
  std::vector<bool> answered_early;  // before any body was complete
};
ChunkedRace race_chunked_uploads(uint16_t port, size_t uploads, size_t body_bytes, bool refusal_expected) {
  constexpr size_t kChunk = 64 * 1024;
  std::vector<std::unique_ptr<RawConnection>> connections;
  ChunkedRace race;
  race.answers.resize(uploads);
  for (size_t i = 0; i < uploads; ++i) {
    connections.push_back(std::make_unique<RawConnection>("127.0.0.1", port));
    connections.back()->send("PUT /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n");
  }
  const std::string chunk = "10000\r\n" + std::string(kChunk, 'c') + "\r\n";
  const auto collect = [&](size_t i, int timeout_ms) {
    for (std::string piece = connections[i]->receive(1 << 16, timeout_ms); !piece.empty();
         piece = connections[i]->receive(1 << 16, 0))
      race.answers[i] += piece;
  };
  const auto answered = [&] {
    return std::count_if(race.answers.begin(), race.answers.end(), [](const std::string& a) { return !a.empty(); });
  };
  for (size_t sent = 0; sent < body_bytes; sent += kChunk) {
    for (size_t i = 0; i < uploads; ++i) {
      collect(i, 0);
      if (race.answers[i].empty() && !connections[i]->send(chunk)) race.answers[i] = "(closed)";
    }
  }
  const auto start = std::chrono::steady_clock::now();
  while (refusal_expected && answered() == 0 && test::elapsed_ms(start) < 30000)
    for (size_t i = 0; i < uploads; ++i) collect(i, 10);
  if (refusal_expected) {
    for (size_t i = 0; i < uploads; ++i) collect(i, 500);
  }
  for (const std::string& answer : race.answers) race.answered_early.push_back(!answer.empty());
  for (size_t i = 0; i < uploads; ++i) {
    if (race.answers[i].empty()) connections[i]->send("0\r\n\r\n");
  }
  for (size_t i = 0; i < uploads; ++i) {
    if (race.answers[i].empty()) race.answers[i] = connections[i]->read_answer(30000);
  }
  return race;
}

// A chunked body counts what it holds (its capacity) against the budget,
// not the chunks that came: bodies that fit together are taken whole, and
// their capacity stays within the budget. One that no longer fits is
// answered 503 at once and gives its memory back before the answer, so
// the others go on.
TEST_F(HttpServerTest, ChunkedBodiesCountWhatTheyHoldAndARefusedOneGivesItBack) {
  constexpr size_t kBudget = 10 << 20;
  constexpr size_t kBody = 4608 << 10;  // 4.5 MiB
  std::mutex lock;
  std::vector<std::pair<size_t, size_t>> taken;  // size and capacity of each body
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.max_body_memory_bytes = kBudget; }));
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse& response) {
    const std::string body = std::move(request.body);
    const bool whole = body.size() == kBody && body.find_first_not_of('c') == std::string::npos;
    std::lock_guard<std::mutex> guard(lock);
    taken.emplace_back(body.size(), body.capacity());
    response.body = whole ? "whole" : "damaged";
  });
  ASSERT_TRUE(server.start());

  // Two of 4.5 MiB in a budget of 10 MiB.
  ChunkedRace two = race_chunked_uploads(server.bound_port(), 2, kBody, false);
  for (const std::string& answer : two.answers)
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nwhole") << answer.substr(0, 40);
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_LE(taken[0].second + taken[1].second, kBudget) << taken[0].second << " + " << taken[1].second;
    taken.clear();
  }

  // Three do not fit: one (or two) are refused while the others go on, and
  // the others are taken whole.
  ChunkedRace three = race_chunked_uploads(server.bound_port(), 3, kBody, true);
  size_t whole = 0;
  for (size_t i = 0; i < three.answers.size(); ++i) {
    const std::string& answer = three.answers[i];
    if (answer == "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nwhole") {
      ++whole;
      continue;
    }
    EXPECT_EQ(answer.substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n") << i << " " << answer.substr(0, 40);
    EXPECT_TRUE(three.answered_early[i]) << i;
  }
  EXPECT_GE(whole, 1u);
  EXPECT_LT(whole, 3u);
}

// The bodies of untrusted peers together take at most their share of the
// budget, the share they have of the connections (three quarters by
// default): two of them from two addresses cannot hold what a trusted
// upload beside them needs. A body of theirs within the share is taken
// whole; one beyond it, announced or chunked, is answered 503.
TEST_F(HttpServerTest, UntrustedBodiesTogetherStayWithinTheirShareOfTheBudget) {
  constexpr size_t kBudget = 8 << 20;    // the untrusted peers' share: 6 MiB
  constexpr size_t kUntrusted = 7 << 19;  // 3.5 MiB
  constexpr size_t kTrusted = 4 << 20;
  std::mutex lock;
  std::vector<std::string> bodies;  // peer and size of each body taken
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.max_body_memory_bytes = kBudget; }));
  server.set_trusted_peer_test([](const std::string& address) { return address == "127.0.0.1"; });
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse&) {
    std::lock_guard<std::mutex> guard(lock);
    bodies.push_back(request.peer_ip + " " + std::to_string(request.body.size()));
  });
  ASSERT_TRUE(server.start());
  const auto put = [](size_t length) {
    return "PUT /up HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  const std::string continue_line = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string refused = "HTTP/1.1 503 Service Unavailable\r\n";

  // The first untrusted body is taken and trickles in.
  RawConnection first("127.0.0.1", server.bound_port(), "127.0.0.2");
  first.send(put(kUntrusted));
  ASSERT_EQ(first.read_answer(), continue_line);
  first.send(std::string(1000, 'u'));
  // A second one, of another address, would pass the share: refused, and
  // so is a chunked one that would grow past it.
  RawConnection second("127.0.0.1", server.bound_port(), "127.0.0.3");
  second.send(put(kUntrusted));
  EXPECT_EQ(second.read_answer().substr(0, refused.size()), refused);
  RawConnection chunked("127.0.0.1", server.bound_port(), "127.0.0.3");
  chunked.send("PUT /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n300000\r\n");
  EXPECT_EQ(chunked.read_answer().substr(0, refused.size()), refused);
  // The trusted upload beside the first finds its room.
  RawConnection trusted("127.0.0.1", server.bound_port());
  trusted.send(put(kTrusted));
  ASSERT_EQ(trusted.read_answer(), continue_line);
  trusted.send(std::string(kTrusted, 't'));
  EXPECT_EQ(trusted.read_answer(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  // The untrusted one ends as any other.
  first.send(std::string(kUntrusted - 1000, 'u'));
  EXPECT_EQ(first.read_answer(), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(bodies, (std::vector<std::string> {"127.0.0.1 " + std::to_string(kTrusted),
                                               "127.0.0.2 " + std::to_string(kUntrusted)}));
}

// A body the keep-body test says no handler reads is read to its end and
// dropped: it passes a budget it would not fit in, announced or chunked,
// the handler sees it empty, and the connection goes on with the next
// request. A body kept is held (and refused beyond the budget) as before.
TEST_F(HttpServerTest, ABodyNoHandlerReadsIsDroppedAsItArrives) {
  std::mutex lock;
  std::vector<std::string> seen;  // path and body size of each request
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.max_body_memory_bytes = 1 << 20; }));
  server.set_keep_body_test([](const HttpServerRequest& head) { return head.raw_path != "/drop"; });
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse&) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(request.raw_path + " " + std::to_string(request.body.size()));
  });
  ASSERT_TRUE(server.start());
  constexpr size_t kBody = 4 << 20;
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  std::string chunked_body;
  for (size_t sent = 0; sent < kBody; sent += 0x10000) chunked_body += "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  chunked_body += "0\r\n\r\n";

  RawConnection connection("127.0.0.1", server.bound_port());
  EXPECT_EQ(connection.exchange("POST /drop HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(kBody) +
                                "\r\n\r\n" + std::string(kBody, 'b')),
            ok);
  EXPECT_EQ(connection.exchange("POST /drop HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                chunked_body),
            ok);
  EXPECT_EQ(connection.exchange("POST /kept HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"), ok);
  RawConnection kept("127.0.0.1", server.bound_port());
  const std::string refused = kept.exchange("POST /kept HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                            std::to_string(kBody) + "\r\n\r\n");
  EXPECT_EQ(refused.substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n") << refused;
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(seen, (std::vector<std::string> {"/drop 0", "/drop 0", "/kept 3"}));
}

// A chunked body whose mapping cannot be had or grown (an address-space
// limit) is answered 503, as one beyond the budget: not an exception in
// the parser that ends the connection without an answer. What it took of
// the budget goes back: a body of nearly the whole budget is taken after.
TEST_F(HttpServerTest, AChunkedBodyWithoutAddressSpaceIsAnswered503) {
  constexpr size_t kBudget = 1 << 20;
  std::atomic<size_t> taken {0};
  HttpServer server(on_loopback([](HttpServerSettings& s) { s.max_body_memory_bytes = kBudget; }));
  server.set_handler([&](HttpServerRequest& request, HttpServerResponse&) { taken = request.body.size(); });
  ASSERT_TRUE(server.start());
  const std::string head = "PUT /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string large_chunk = "40000\r\n" + std::string(0x40000, 'c') + "\r\n";  // 256 KiB

  struct Case {
    const char* name;
    bool map_fails;
    std::string body;  // sent after the header
  };
  const Case cases[] = {
      {"the first chunk cannot be mapped", true, "1\r\nx\r\n"},
      {"a later chunk cannot grow the mapping", false, "1\r\nx\r\n" + large_chunk},
  };
  for (const Case& c : cases) {
    http_server_internal::BodyMapping refusing = http_server_internal::system_body_mapping();
    refusing.remap = [](void*, size_t, size_t) -> void* { return nullptr; };
    if (c.map_fails) refusing.map = [](size_t) -> void* { return nullptr; };
    ProcessSetting<http_server_internal::BodyMapping>::Scoped no_address_space(
        http_server_internal::body_mapping_setting(), refusing);
    for (int i = 0; i < 4; ++i) {
      RawConnection connection("127.0.0.1", server.bound_port());
      connection.send(head + c.body);
      const std::string answer = connection.read_answer();
      EXPECT_EQ(answer.substr(0, 34), "HTTP/1.1 503 Service Unavailable\r\n") << c.name << ": " << answer;
      EXPECT_TRUE(connection.closed_by_peer(5000)) << c.name;
    }
  }
  const size_t body = kBudget - 0x10000;
  std::string chunks;
  for (size_t sent = 0; sent < body; sent += 0x10000) chunks += "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  RawConnection connection("127.0.0.1", server.bound_port());
  EXPECT_EQ(connection.exchange(head + chunks + "0\r\n\r\n"), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(taken.load(), body);
}

}  // namespace
}  // namespace vx
