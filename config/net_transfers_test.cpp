#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "config/class_factory_environment_test_util.h"
#include "config/http_answers_test_util.h"
#include "config/process_class_factory.h"
#include "config/vx_net.h"
#include "platform/http/loopback_test_util.h"
#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::AnswerServer;
using vx::test::message_of;

std::u16string ascii_u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A port nothing listens on: bound, then closed.
std::u16string closed_url() {
  vx::test::ScriptedServer probe([](int) {});
  return ascii_u16("http://127.0.0.1:" + std::to_string(probe.port()) + "/");
}

class NetTransfersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.started()); }
  AnswerServer server_;
  vx::test::TempDir dir_;
};

TEST_F(NetTransfersTest, GetHandsBackEveryStatusWithBodyAndRawHeaders) {
  int32_t code = -1;
  std::string header = "old";
  const std::string body = TvxNet::HTTPGet(server_.url("/status/404"), code, "X-Mine: 1\r\n", header);
  EXPECT_EQ(body, "page 404");
  EXPECT_EQ(code, 404);
  EXPECT_EQ(header.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << header;
  EXPECT_NE(header.find("X-Answer: 404\r\n"), std::string::npos) << header;
  const vx::HttpServerRequest sent = server_.last();
  auto has = [&sent](const std::string& line) {
    return std::find(sent.raw_headers.begin(), sent.raw_headers.end(), line) != sent.raw_headers.end();
  };
  EXPECT_TRUE(has("X-Mine: 1"));
  EXPECT_TRUE(has("User-Agent: VELMO 5.2"));
  EXPECT_TRUE(has("Cache-Control: no-cache"));
  EXPECT_TRUE(has("Pragma: no-cache"));

  // Redirects are followed.
  EXPECT_EQ(TvxNet::HTTPGet(server_.url("/redirect"), code), "page 200");
  EXPECT_EQ(code, 200);
}

TEST_F(NetTransfersTest, TransportFailuresRaiseWithTheErrorNumber) {
  const std::u16string url = closed_url();
  int32_t code = -1;
  EXPECT_EQ(message_of([&] { TvxNet::HTTPGet(url, code); }), "internet open url exception code 7");
  EXPECT_EQ(code, 0);
  std::string buffer = "x";
  EXPECT_EQ(message_of([&] { TvxNet::HTTPPutBuffer(url, buffer, code); }), "http send request exception code 7");
  const std::string file = dir_ / "f.bin";
  vx::test::write_file(file, "abc");
  const std::string put = message_of([&] { TvxNet::HTTPPutFile(url, ascii_u16(file), code, nullptr, false); });
  EXPECT_EQ(put.rfind("http response code 7 (", 0), 0u) << put;
  EXPECT_EQ(put.back(), ')');
  EXPECT_EQ(
      message_of([&] { TvxNet::HTTPPutFile(server_.url("/echo"), ascii_u16(dir_ / "missing"), code, nullptr, false); }),
      "file handle exception code 2");
}

TEST_F(NetTransfersTest, PutBufferSendsTheVerbAndTheBufferAsIs) {
  struct Case {
    std::string verb, body;
  } cases[] = {{"PUT", ""}, {"DELETE", ""}, {"POST", std::string("a\0b", 3)}, {"PROPFIND", "<x/>"}};
  for (Case& c : cases) {
    int32_t code = 0;
    std::string header;
    const std::string body = TvxNet::HTTPPutBuffer(server_.url("/echo"), c.body, code, "", header, c.verb);
    EXPECT_EQ(code, 201) << c.verb;
    EXPECT_EQ(body, c.verb + ":" + c.body);
    const vx::HttpServerRequest sent = server_.last();
    EXPECT_EQ(sent.method, c.verb);
    if (c.body.empty() && c.verb == "PUT") {
      EXPECT_NE(std::find(sent.raw_headers.begin(), sent.raw_headers.end(), "Content-Length: 0"),
                sent.raw_headers.end());
    }
  }
}

TEST_F(NetTransfersTest, TimeOutsComeFromTheProcessWideFactory) {
  auto factory = std::make_shared<TvxClassFactory>();
  factory->HttpClientOptions.ReadTimeout = 300;
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                            factory);
  // Reads the request and then says nothing until the client gives up.
  vx::test::OneConnectionServer silent([](int fd) {
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
  });
  const auto start = std::chrono::steady_clock::now();
  int32_t code = -1;
  EXPECT_EQ(message_of([&] { TvxNet::HTTPGet(silent.url("http"), code); }), "internet open url exception code 28");
  EXPECT_LT(vx::test::elapsed_ms(start), 3000);
}

// An answer opens with its whole header block: one whose header never ends
// (endless lines, one endless line, a close within it) raises as a call
// without an answer does, with the transport's error number; a body cut
// after a complete header is what came of it, with the status.
TEST_F(NetTransfersTest, AnAnswerWhoseHeaderNeverEndsRaisesAndACutBodyComesBack) {
  const std::string file = dir_ / "put.txt";
  vx::test::write_file(file, "file body");
  struct Call {
    const char* name;
    std::string prefix;  // of the message
    std::function<std::string(const std::u16string& url, int32_t& code)> run;
  };
  const Call calls[] = {
      {"HTTPGet", "internet open url exception code ",
       [](const std::u16string& url, int32_t& code) { return TvxNet::HTTPGet(url, code); }},
      {"HTTPPutBuffer", "http send request exception code ",
       [](const std::u16string& url, int32_t& code) {
         std::string buffer = "buffer body";
         return TvxNet::HTTPPutBuffer(url, buffer, code);
       }},
      {"HTTPPutFile", "http response code ",
       [&file](const std::u16string& url, int32_t& code) {
         return std::string(TvxNet::HTTPPutFile(url, ascii_u16(file), code, nullptr, false) ? "complete" : "cut");
       }},
  };
  struct Header {
    const char* name;
    vx::test::ScriptedServer::Answer answer;
  };
  const Header unfinished[] = {
      {"endless header lines",
       [](int fd) {
         const std::string line = "X-Pad: " + std::string(1000, 'a') + "\r\n";
         if (!vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\n")) return;
         for (int i = 0; i < 100000 && vx::test::write_fully(fd, line); ++i) {
         }
       }},
      {"one endless header line",
       [](int fd) {
         const std::string block(64 * 1024, 'a');
         if (!vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\nX-Pad: ")) return;
         for (int i = 0; i < 1600 && vx::test::write_fully(fd, block); ++i) {
         }
       }},
      {"a close within the header",
       [](int fd) { vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"); }},
  };
  for (const Header& header : unfinished) {
    vx::test::ScriptedServer service(header.answer);
    for (const Call& call : calls) {
      int32_t code = -1;
      const std::string message = message_of([&] { call.run(ascii_u16(service.url()), code); });
      EXPECT_EQ(message.rfind(call.prefix, 0), 0u) << header.name << ", " << call.name << ": " << message;
      EXPECT_GT(message.size(), call.prefix.size()) << header.name << ", " << call.name;  // the error number
    }
  }

  vx::test::ScriptedServer cut([](int fd) {
    vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(31, 'b'));
  });
  const std::string results[] = {std::string(31, 'b'), std::string(31, 'b'), "complete"};
  for (size_t i = 0; i < std::size(calls); ++i) {
    int32_t code = -1;
    std::string result;
    EXPECT_EQ(message_of([&] { result = calls[i].run(ascii_u16(cut.url()), code); }), "(nothing raised)")
        << calls[i].name;
    EXPECT_EQ(result, results[i]) << calls[i].name;
    EXPECT_EQ(code, 200) << calls[i].name;
  }
}

// The progress procedure's record and its abort choice.
struct ProgressLog {
  static inline std::vector<uint32_t> sent;
  static inline uint32_t total = 0;
  static inline size_t abort_after = 0;  // 0: never
  static void record(const std::u16string&, uint32_t AmtSent, uint32_t TotalAmt, bool& Abort) {
    sent.push_back(AmtSent);
    total = TotalAmt;
    if (abort_after != 0 && sent.size() >= abort_after) Abort = true;
  }
  static void reset(size_t abort) {
    sent.clear();
    total = 0;
    abort_after = abort;
  }
};

TEST_F(NetTransfersTest, PutFileSendsBlocksAndReportsProgress) {
  struct Case {
    size_t size;
    size_t abort_after;
    bool complete;
    std::vector<uint32_t> progress;
  } cases[] = {
      {4096, 0, true, {4096}},
      {10000, 0, true, {4096, 8192, 10000}},
      {10000, 1, false, {4096}},
      {0, 0, true, {}},
  };
  for (const Case& c : cases) {
    const std::string file = dir_ / ("f" + std::to_string(c.size));
    std::string content(c.size, 'x');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    vx::test::write_file(file, content);
    ProgressLog::reset(c.abort_after);
    int32_t code = -1;
    std::string header;
    const size_t before = server_.requests().size();
    const bool complete =
        TvxNet::HTTPPutFile(server_.url("/echo"), ascii_u16(file), code, header, ProgressLog::record, false);
    EXPECT_EQ(complete, c.complete) << c.size;
    EXPECT_EQ(ProgressLog::sent, c.progress) << c.size;
    if (c.complete) {
      EXPECT_EQ(code, 201);
      EXPECT_EQ(ProgressLog::total, c.progress.empty() ? 0u : c.size);
      EXPECT_EQ(server_.last().body, content);
      EXPECT_EQ(server_.last().method, "PUT");
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(server_.requests().size(), before) << "an aborted upload reached the handler";
    }
  }
}

TEST_F(NetTransfersTest, PutFileDeletesOnlyAfterASuccessfulAnswer) {
  const std::string file = dir_ / "upload.txt";
  int32_t code = 0;
  vx::test::write_file(file, "content");
  EXPECT_TRUE(TvxNet::HTTPPutFile(server_.url("/status/500"), ascii_u16(file), code, nullptr, true));
  EXPECT_EQ(code, 500);
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(TvxNet::HTTPPutFile(server_.url("/status/200"), ascii_u16(file), code, nullptr, false));
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(TvxNet::HTTPPutFile(server_.url("/echo"), ascii_u16(file), code, nullptr, true));
  EXPECT_EQ(code, 201);
  EXPECT_FALSE(exists(file));
}

// An answer that comes before the whole file went (a 201 right after the
// request head, then the connection closes) must not delete the file.
TEST_F(NetTransfersTest, PutFileKeepsAFileThatDidNotGoWhole) {
  const std::string file = dir_ / "big.bin";
  vx::test::write_file(file, std::string(8 << 20, 'b'));
  int32_t code = 0;
  bool complete = true;
  {
    vx::test::OneConnectionServer early([](int fd) {
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1) head += byte;
      vx::test::write_fully(fd, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    try {
      complete = TvxNet::HTTPPutFile(early.url("http"), ascii_u16(file), code, nullptr, true);
    } catch (const Exception&) {
      complete = false;  // the close came before the answer was read
    }
  }
  EXPECT_FALSE(complete);
  EXPECT_TRUE(exists(file));
}

}  // namespace
