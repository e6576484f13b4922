#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/http_server.h"
#include "platform/http/loopback_test_util.h"

namespace vx {
namespace {

using test::ScriptedServer;

bool has_line(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.size() >= prefix.size() && strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0;
  });
}

// Our server on 127.0.0.1, recording requests; the handler of the test answers.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(settings);
    server_->set_handler([this](HttpServerRequest& request, HttpServerResponse& response) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
      }
      if (answer_) answer_(request, response);
    });
    ASSERT_TRUE(server_->start());
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->bound_port()) + path;
  }
  std::vector<HttpServerRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

  HttpServer::Handler answer_;
  std::mutex lock_;
  std::vector<HttpServerRequest> requests_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpClientTest, SendsOnlyWhatTheCallerAsksAndDecodesNothing) {
  answer_ = [](const HttpServerRequest&, HttpServerResponse& response) {
    response.content_encoding = "gzip";
    response.body = "not really gzip";
  };
  HttpClient client({});
  HttpClientRequest put;
  put.method = "PUT";
  put.url = url("/upload");
  put.body = std::string(2 * 1024 * 1024, 'x');
  HttpClientResult result = client.perform(put);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status_code, 200);
  EXPECT_EQ(result.body, "not really gzip");
  EXPECT_TRUE(has_line(result.raw_headers, "Content-Encoding: gzip"));
  HttpServerRequest seen = requests().back();
  EXPECT_EQ(seen.method, "PUT");
  EXPECT_EQ(seen.body.size(), put.body.size());
  EXPECT_FALSE(has_line(seen.raw_headers, "Expect:"));  // so no wait for a "100 Continue"
  EXPECT_FALSE(has_line(seen.raw_headers, "Accept-Encoding:"));
  EXPECT_FALSE(has_line(seen.raw_headers, "Content-Type:"));

  HttpClientRequest get;
  get.url = url("/x");
  get.headers = {"Accept-Encoding: gzip", "X-Mine: 1"};
  result = client.perform(get);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.body, "not really gzip");
  seen = requests().back();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_TRUE(has_line(seen.raw_headers, "Accept-Encoding: gzip"));
  EXPECT_TRUE(has_line(seen.raw_headers, "X-Mine: 1"));
}

TEST_F(HttpClientTest, RedirectsComeBackUnfollowedUnlessAskedAndCookiesLiveForOneCall) {
  answer_ = [](const HttpServerRequest& request, HttpServerResponse& response) {
    if (request.raw_path == "/moved") {
      response.code = 302;
      response.reason = "Moved Temporarily";
      response.custom_headers = {"Location: /target", "Set-Cookie: session=abc; Path=/"};
      response.body = "see /target";
    } else {
      response.body = "target";
    }
  };
  HttpClientRequest request;
  request.url = url("/moved");

  HttpClient plain({});
  HttpClientResult result = plain.perform(request);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status_code, 302);
  EXPECT_EQ(result.status_text, "Moved Temporarily");
  EXPECT_EQ(result.status_line, "HTTP/1.1 302 Moved Temporarily");
  EXPECT_EQ(result.body, "see /target");
  EXPECT_TRUE(has_line(result.raw_headers, "Location: /target"));
  EXPECT_EQ(requests().size(), 1u);

  struct Case {
    bool cookies;
    bool cookie_sent;
  };
  for (const Case c : {Case {false, false}, Case {true, true}}) {
    HttpClientSettings settings;
    settings.follow_redirects = true;
    settings.cookies = c.cookies;
    result = HttpClient(settings).perform(request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status_code, 200);
    EXPECT_EQ(result.body, "target");
    EXPECT_FALSE(has_line(result.raw_headers, "Location:"));  // the last block only
    EXPECT_EQ(result.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(has_line(requests().back().raw_headers, "Cookie: session=abc"), c.cookie_sent);
  }
  // A redirect loop stops at the maximum.
  answer_ = [](const HttpServerRequest&, HttpServerResponse& response) {
    response.code = 302;
    response.custom_headers = {"Location: /again"};
  };
  HttpClientSettings settings;
  settings.follow_redirects = true;
  settings.max_redirects = 2;
  const size_t before = requests().size();
  result = HttpClient(settings).perform(request);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status_code, 302);
  EXPECT_EQ(requests().size() - before, 3u);
}

TEST_F(HttpClientTest, BindsTheLocalPortRange) {
  HttpClientSettings settings;
  settings.bound_ip = "127.0.0.1";
  settings.bound_port_min = 21000;
  settings.bound_port_max = 21099;
  HttpClientRequest request;
  request.url = url("/");
  const HttpClientResult result = HttpClient(settings).perform(request);
  ASSERT_TRUE(result.ok) << result.error;
  const uint16_t port = requests().back().peer_port;
  EXPECT_GE(port, 21000);
  EXPECT_LE(port, 21099);
}

// The limits of a service call: an answer longer than the cap fails the
// call as it arrives (announced or not), and so does one that takes longer
// than the call's time limit however it keeps moving. Sending the request
// body does not count: a slow upload is cut by inactivity only.
TEST_F(HttpClientTest, AnAnswerCapAndACallTimeLimitEndAServiceCall) {
  constexpr size_t kCap = 1 << 20;
  const std::string unannounced_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* name;
    ScriptedServer::Answer answer;
    std::string error;
  };
  const Case cases[] = {
      {"300 MB announced", [](int fd) { test::flood_answer(fd, size_t {300} << 20); },
       "answer larger than 1048576 bytes"},
      {"300 MB unannounced",
       [&](int fd) {
         test::write_fully(fd, unannounced_head);
         const std::string block(64 * 1024, 'x');
         for (int i = 0; i < 4800 && test::write_fully(fd, block); ++i) {
         }
       },
       "answer larger than 1048576 bytes"},
      {"a byte every 200 ms", [](int fd) { test::trickle_answer(fd, 100, std::chrono::milliseconds(200)); },
       "no complete answer within 1500 ms"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.answer);
    HttpClientSettings settings;
    settings.read_timeout_ms = 60000;
    settings.call_timeout_ms = 1500;
    settings.max_answer_bytes = kCap;
    HttpClientRequest request;
    request.url = server.url();
    const auto start = std::chrono::steady_clock::now();
    const HttpClientResult result = HttpClient(settings).perform(request);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_TRUE(result.over_limit) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.status_code, 200) << c.name;
    EXPECT_LE(result.body.size(), kCap) << c.name;
    EXPECT_LT(test::elapsed_ms(start), 12000) << c.name;
  }

  // An upload that takes longer than the time limit goes whole; the answer
  // within the cap comes back.
  answer_ = [](const HttpServerRequest& request, HttpServerResponse& response) {
    response.body = std::to_string(request.body.size());
  };
  HttpClientSettings settings;
  settings.call_timeout_ms = 1000;
  settings.max_answer_bytes = kCap;
  HttpClientRequest upload;
  upload.method = "PUT";
  upload.url = url("/slow");
  upload.body_size = 10 * 1000;
  int blocks = 0;
  upload.body_source = [&blocks](char* buffer, size_t size) -> int64_t {
    if (blocks == 10) return 0;
    ++blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const size_t count = std::min<size_t>(size, 1000);
    std::fill_n(buffer, count, 'u');
    return static_cast<int64_t>(count);
  };
  const HttpClientResult result = HttpClient(settings).perform(upload);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_FALSE(result.over_limit);
  EXPECT_EQ(result.body, "10000");
}

TEST(HttpClientTimeoutTest, ReadTimeOutEndsAStalledTransferButNotASlowOne) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nX-Seen: yes\r\n\r\n";
  struct Case {
    const char* name;
    ScriptedServer::Answer answer;
    bool ok;
    int32_t status;
    std::string body;
  };
  const Case cases[] = {
      {"silent", [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(3000)); }, false, 0, ""},
      {"stalls after the head",
       [&](int fd) {
         test::write_fully(fd, head + "hello");
         std::this_thread::sleep_for(std::chrono::milliseconds(3000));
       },
       false, 200, "hello"},
      {"trickles for 3 s",
       [&](int fd) {
         test::write_fully(fd, head);
         for (char c : std::string("hello world!")) {
           std::this_thread::sleep_for(std::chrono::milliseconds(250));
           test::write_fully(fd, std::string(1, c));
         }
       },
       true, 200, "hello world!"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.answer);
    HttpClientSettings settings;
    settings.read_timeout_ms = 1000;
    HttpClientRequest request;
    request.url = server.url();
    const auto start = std::chrono::steady_clock::now();
    const HttpClientResult result = HttpClient(settings).perform(request);
    EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error;
    EXPECT_LT(test::elapsed_ms(start), 3600) << c.name;
    EXPECT_EQ(result.status_code, c.status) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
    if (c.status != 0) {
      EXPECT_TRUE(has_line(result.raw_headers, "X-Seen: yes")) << c.name;
      EXPECT_EQ(result.status_line, "HTTP/1.1 200 OK") << c.name;
    } else {
      EXPECT_EQ(result.status_line, "") << c.name;
    }
    if (!c.ok) {
      EXPECT_EQ(result.error, "read timed out") << c.name;
    }
  }
}

}  // namespace
}  // namespace vx
