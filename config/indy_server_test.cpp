/*
 * Checks the server half of TvxIndy end to end: a real HTTP server calls the test's handler, the
 * handler fills the response through TvxIndy, and the test reads the raw bytes from a socket.
 * Every exchange starts its own server, so nothing carries over between exchanges except what a
 * handler stores in captured variables. Answers are examined as text, status line first, then
 * single header lines, then the body after the empty line. The file tests also lay out a folder
 * tree, and the last test looks at the request object instead of the answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "config/gzip_stream.h"
#include "config/http_request.h"
#include "config/http_response.h"
#include "config/vx_indy.h"
#include "platform/http/http_server.h"
#include "platform/http/loopback_test_util.h"
#include "runtime/installed_layout_test_util.h"

namespace {

using Handler = std::function<void(const vx::HttpServerRequest&, vx::HttpServerResponse&)>;

// A server on 127.0.0.1 whose answers the test's handler makes; the
// answers are read on a raw socket.
class IndyServerTest : public InstalledLayoutTest {
 protected:
  // Handlers may capture the test's locals by reference, because the server is a local here and
  // ends with the call. The connection is declared after it and so closes first.
  std::string exchange(Handler handler, const std::string& request) {
    vx::HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    vx::HttpServer server(settings);
    server.set_handler(std::move(handler));
    // EXPECT and not ASSERT, since gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(server.start());
    // The settings name an address and no port, so the port is known only after start() and has to
    // be asked for.
    vx::test::RawConnection connection("127.0.0.1", server.bound_port());
    return connection.exchange(request);
  }
  // Needs an answer that contains the empty line; the 4 skips its two CR LF pairs.
  static std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }
  std::string get(Handler handler, const std::string& path = "/") {
    return exchange(std::move(handler), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
  }
};

// Covers the phrases that differ from the usual ones, the two that end in a blank, and 418, which
// has no case and falls to "Unknown".
TEST_F(IndyServerTest, StatusLinesCarryTheSystemsTexts) {
  struct Case {
    int32_t code;
    std::string line;
  } cases[] = {{200, "HTTP/1.1 200 OK\r\n"},
               {203, "HTTP/1.1 203 Non-authoritative Information \r\n"},
               {205, "HTTP/1.1 205 Reset Content \r\n"},
               {414, "HTTP/1.1 414 Request-URI Too Long. 256 Chars max\r\n"},
               {418, "HTTP/1.1 418 Unknown\r\n"},
               {504, "HTTP/1.1 504 Gateway timeout\r\n"}};
  for (const Case& c : cases) {
    const std::string answer = get([&c](const vx::HttpServerRequest&, vx::HttpServerResponse& response) {
      TvxIndy::SetHTTPResponse(response, c.code, "body", u"text/plain", u"utf-8", false, 0);
    });
    // rfind with position 0 looks at the very start, so the result 0 means that the answer begins
    // with this line.
    EXPECT_EQ(answer.rfind(c.line, 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << answer;
  }
}

TEST_F(IndyServerTest, CompressedAnswersAreGzipStreams) {
  const std::string text(5000, 'a');
  // The level reaches zlib_level unchanged, which lets the checks below compare levels by their
  // output bytes.
  auto compressed = [&](const std::string& content, int32_t level) {
    return get([&](const vx::HttpServerRequest&, vx::HttpServerResponse& response) {
      TvxIndy::SetHTTPResponse(response, 200, content, u"text/plain", u"", true, level);
    });
  };
  // Even empty content is sent as a complete gzip stream, so Content-Length must be that of the
  // stream and not 0.
  const std::string empty = compressed("", 3);
  EXPECT_NE(empty.find("Content-Encoding: gzip\r\n"), std::string::npos) << empty;
  const std::string empty_body = body_of(empty);
  EXPECT_NE(empty.find("Content-Length: " + std::to_string(empty_body.size()) + "\r\n"), std::string::npos);
  EXPECT_GT(empty_body.size(), 0u);
  EXPECT_EQ(vx::gzip_inflate(empty_body), "");
  // 0x1f is the first of gzip's two magic bytes.
  EXPECT_EQ(static_cast<unsigned char>(empty_body[0]), 0x1f);

  const std::string best = body_of(compressed(text, 3));
  EXPECT_EQ(vx::gzip_inflate(best), text);
  // 7 is treated like 3, and equal bytes prove it; this relies on gzip_compress giving the same
  // output for the same input.
  EXPECT_EQ(body_of(compressed(text, 7)), best);
  // Level 0 stores without compressing: other bytes than the best level, yet the same text after
  // inflating.
  EXPECT_NE(body_of(compressed(text, 0)), best);
  EXPECT_EQ(vx::gzip_inflate(body_of(compressed(text, 0))), text);
}

TEST_F(IndyServerTest, ExtraHeaderLinesAndResponseObjects) {
  const std::string extra = get([](const vx::HttpServerRequest&, vx::HttpServerResponse& response) {
    TvxIndy::SetHTTPResponse(response, 201, "up", {"X-One: 1", "X-Two: 2"}, u"text/plain", u"");
  });
  EXPECT_EQ(extra.rfind("HTTP/1.1 201 Created\r\n", 0), 0u);
  // Comparing the positions shows that the lines go out in the order of the vector.
  EXPECT_LT(extra.find("X-One: 1\r\n"), extra.find("X-Two: 2\r\n"));
  const std::string object = get([](const vx::HttpServerRequest&, vx::HttpServerResponse& response) {
    // The answer object lives only inside the handler, so SetHTTPResponse has to take over
    // everything it needs before it returns.
    TvxHTTPResponse answer;
    answer.SetCode(404);
    answer.SetHeader(u"X-Kind", "object");
    answer.SetContentText("<p/>");
    answer.SetContentType(u"text/html");
    answer.SetCharSet("utf-8");
    TvxIndy::SetHTTPResponse(response, answer);
  });
  EXPECT_EQ(object.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << object;
  EXPECT_NE(object.find("X-Kind: object\r\n"), std::string::npos);
  EXPECT_NE(object.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(body_of(object), "<p/>");
}

TEST_F(IndyServerTest, FileAnswersServeThePublicFolderOnly) {
  install(u"Provider=SQLite;Data Source=data/system.db", false);
  const std::string pub = root_ + "sys/pub/";
  std::filesystem::create_directories(pub + "css");
  std::ofstream(pub + "css/site.css") << "body{}";
  // The files outside sys/pub have telltale contents, so the loop at the end can search refused
  // answers for them. link.txt lies inside the public folder but points to secret.txt outside it.
  std::ofstream(root_ + "secret.txt") << "secret";
  std::ofstream(base_ + "/x") << "outside";
  std::filesystem::create_symlink(root_ + "secret.txt", pub + "link.txt");
  const std::string other = base_ + "/other.js";
  std::ofstream(other) << "var a;";

  // An empty file_name lets the request path choose the file; a non-empty one overrides the path.
  auto serve = [&](const std::string& path, const std::u16string& file_name) {
    return get(
        [&](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
          TvxIndy::SetHTTPResponse(request, response, file_name, 1);
        },
        path);
  };
  const std::string css = serve("/pub/css/site.css", u"");
  EXPECT_EQ(css.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << css;
  EXPECT_NE(css.find("Content-Type: text/css\r\n"), std::string::npos) << css;
  EXPECT_NE(css.find("Expires: "), std::string::npos) << css;
  EXPECT_EQ(body_of(css), "body{}");
  EXPECT_EQ(body_of(serve("/pub/css/site.css?", u"")), "body{}");

  // other.js lies outside the public folder and is still served, because the handler named it. The
  // request path, which names the style sheet, plays no part.
  const std::string named = serve("/pub/css/site.css", vx::utf8_to_utf16(other));
  EXPECT_EQ(body_of(named), "var a;");
  EXPECT_NE(named.find("javascript"), std::string::npos) << named;

  // The paths with ".." drop below depth 0, the link fails the comparison of resolved paths, and
  // "%5c" and "%00" encode the backslash and the NUL that are refused before the file system is
  // asked.
  for (const std::string path : {"/pub/../x", "/pub/%2e%2e/x", "/pub/css/../../../x", "/pub/link.txt",
                                 "/pub/css%5csite.css", "/pub/%00x"}) {
    const std::string answer = serve(path, u"");
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << path << "\n" << answer;
    EXPECT_EQ(answer.find("secret"), std::string::npos);
    EXPECT_EQ(answer.find("outside"), std::string::npos);
  }
}

TEST_F(IndyServerTest, ReceivedRequestsBecomeRequestObjects) {
  // The handler runs while the test's thread waits on the socket, hence on another thread; the
  // lock guards what it stores.
  std::mutex lock;
  std::unique_ptr<TvxHTTPRequest> seen;
  std::string uri, post;
  auto keep = [&](const vx::HttpServerRequest& request, vx::HttpServerResponse&) {
    std::lock_guard<std::mutex> guard(lock);
    seen = TvxIndy::GetHTTPRequestObject(request);
    uri = TvxIndy::GetRequestURI(request);
    post = TvxIndy::GetPostStreamString(request);
  };
  // One request with several traps: a lower-case method, an encoded blank in path and query, a "/"
  // at the end, and a header value with blanks around and inside it. Content-Length 4 matches
  // "body".
  const std::string answer = exchange(keep,
           "post /a/b%20c/?name=x%20y HTTP/1.1\r\nHost: h1\r\nX-Pad:  v 1 \r\nContent-Type: text/plain\r\n"
           "Content-Length: 4\r\n\r\nbody");
  // Fatal, because the checks below dereference seen.
  ASSERT_TRUE(seen) << answer;
  EXPECT_EQ(seen->CommandStr(), "POST");
  EXPECT_EQ(seen->Command(), vxHC_Post);
  // The path keeps its encoding while the segments below are decoded.
  EXPECT_EQ(seen->URIPath(), "/a/b%20c/");
  EXPECT_EQ(seen->URI(), "/a/b%20c/?name=x%20y");
  EXPECT_EQ(uri, "/a/b%20c/?name=x%20y");
  ASSERT_EQ(seen->URIPathSegments().Count(), 2);
  EXPECT_EQ(seen->URIPathSegments()[0], u"a");
  EXPECT_EQ(seen->URIPathSegments()[1], u"b c");
  EXPECT_EQ(seen->ContentText(), "body");
  EXPECT_EQ(post, "body");
  // Only the outer blanks are trimmed, and the name is found regardless of case.
  EXPECT_EQ(seen->Header(u"x-pad"), "v 1");
  EXPECT_EQ(seen->Host(), u"h1");
  EXPECT_EQ(seen->IP(), u"127.0.0.1");
  EXPECT_EQ(seen->Query(u"NAME"), u"x y");

  // The same variables are filled again, so the empty post shows that no body is left over from
  // the first request.
  exchange(keep, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(seen->URIPathSegments().Count(), 0);
  EXPECT_EQ(seen->URI(), "/");
  EXPECT_EQ(post, "");
  EXPECT_TRUE(TvxIndy::ReInitializeSSL());
}

}  // namespace
