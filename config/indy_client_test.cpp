/*
 * Drives the HTTP client calls of TvxIndy against small servers on the loopback interface. The
 * fixture tests use an answer server that replies by path and keeps the requests it received; the
 * later tests script a server of their own or swap the process-wide class factory. A swap lasts as
 * long as its scoped object, so that object has to outlive the calls that depend on it. Failures
 * are compared as exception texts, which message_of takes from the callable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "config/http_answers_test_util.h"
#include "config/process_class_factory.h"
#include "config/vx_indy.h"
#include "platform/classes/stream.h"
#include "platform/http/loopback_test_util.h"
#include "platform/rtl/exception.h"

namespace {

using vx::test::AnswerServer;
using vx::test::message_of;

class IndyClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server_.started()); }
  AnswerServer server_;
};

TEST_F(IndyClientTest, GetGivesBodyStatusAndTheSelectedHeaderList) {
  int32_t code = 0;
  std::string raw, custom;
  // 204 has no body, so an empty result here is a success and not an error.
  EXPECT_EQ(TvxIndy::HTTPGet(server_.url("/status/204"), code, raw, vxHHT_Raw), "");
  EXPECT_EQ(code, 204);
  EXPECT_EQ(TvxIndy::HTTPGet(server_.url("/status/200"), code, raw, vxHHT_Raw), "page 200");
  EXPECT_NE(raw.find("Content-Type: text/plain\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("X-Answer: 200\r\n"), std::string::npos) << raw;
  TvxIndy::HTTPGet(server_.url("/status/200"), code, custom, vxHHT_Custom);
  // Exact equality shows that the custom list leaves out standard lines such as Content-Type,
  // which the raw list above contains.
  EXPECT_EQ(custom, "X-Answer: 200\r\n");

  TMemoryStream stream;
  // The byte written beforehand shows that the body is appended: ">" and "page 201" give ">page
  // 201", while a rewind or a clear would lose the ">".
  stream.WriteBuffer(">", 1);
  EXPECT_TRUE(TvxIndy::HTTPGet(server_.url("/status/201"), stream, code, raw, vxHHT_Raw));
  EXPECT_EQ(std::string(stream.Memory().begin(), stream.Memory().end()), ">page 201");
  EXPECT_EQ(TvxIndy::HTTPGet(server_.url("/status/202")), "page 202");
}

// Callers can still read the status and headers after catching the exception, because both out
// parameters are filled before the raise.
TEST_F(IndyClientTest, AStatusOutside2xxRaisesAfterHandingBackCodeAndHeaders) {
  struct Case {
    std::string path;
    int32_t code;
    std::string message;
  } cases[] = {
      {"/status/302", 302, "HTTP response code 302 - Found"},
      {"/status/404", 404, "HTTP response code 404 - Not Found"},
      {"/status/500", 500, "HTTP response code 500 - Status"},
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    std::string raw;
    EXPECT_EQ(message_of([&] { TvxIndy::HTTPGet(server_.url(c.path), code, raw, vxHHT_Raw); }), c.message);
    EXPECT_EQ(code, c.code);
    EXPECT_NE(raw.find("X-Answer: " + std::to_string(c.code) + "\r\n"), std::string::npos) << raw;
  }
  // The redirect was not followed.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(IndyClientTest, PutAndPostSendTheWholeContentWithItsType) {
  int32_t code = 0;
  // The explicit length 3 keeps the NUL byte; built from the literal alone, the string would end
  // after "a".
  std::string content = std::string("a\0b", 3);
  EXPECT_EQ(TvxIndy::HTTPPut(server_.url("/echo"), content, u"text/x-test", code), "PUT:" + content);
  EXPECT_EQ(code, 201);
  EXPECT_EQ(server_.last().content_type, "text/x-test");
  TMemoryStream stream;
  stream.WriteBuffer("stream body", 11);  // position at the end: the whole stream is sent
  EXPECT_EQ(TvxIndy::HTTPPost(server_.url("/echo"), stream, u"application/json", code), "POST:stream body");
  EXPECT_EQ(server_.last().content_type, "application/json");
  std::string empty;
  std::string raw;
  EXPECT_EQ(TvxIndy::HTTPPost(server_.url("/echo"), empty, u"text/plain", code, raw, vxHHT_Raw), "POST:");
}

TEST_F(IndyClientTest, TransportFailuresRaiseTheTransportsMessage) {
  uint16_t port = 0;
  {
    // The probe lives just for this block: it obtains a port, and once it is destroyed nothing of
    // this test listens there.
    vx::test::ScriptedServer probe([](int) {});
    port = probe.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  // The start values -1 and "old" make it visible that a call without an answer resets both out
  // parameters.
  int32_t code = -1;
  std::string raw = "old";
  const std::string message =
      message_of([&] { TvxIndy::HTTPGet(std::u16string(url.begin(), url.end()), code, raw, vxHHT_Raw); });
  // Leaving off the first letter accepts both "Connect" and "connect".
  EXPECT_NE(message.find("onnect"), std::string::npos) << message;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(raw, "");
}

// The calls of the services (Dreva, the remote query, the cluster, the
// document upload) hold their answers in memory: one beyond the factory's
// answer size or its call time-out fails the call with that limit's text.
TEST(IndyClientLimits, AnOversizedOrTricklingAnswerFailsTheCall) {
  auto factory = std::make_shared<TvxClassFactory>();
  // 1 << 20 is 1048576, the number the first expected message names.
  factory->HttpClientOptions.MaxAnswerSize = 1 << 20;
  factory->HttpClientOptions.CallTimeout = 1500;
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                            factory);
  // Paired by index with misbehaving_services(), so the order and the number of entries have to
  // match that list.
  const std::string messages[] = {"answer larger than 1048576 bytes", "no complete answer within 1500 ms"};
  const std::vector<vx::test::MisbehavingService> services = vx::test::misbehaving_services();
  for (size_t i = 0; i < services.size(); ++i) {
    const vx::test::MisbehavingService& c = services[i];
    vx::test::ScriptedServer service(c.answer);
    const std::string url = service.url("/");
    int32_t code = -1;
    std::string body = "<query/>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(message_of([&] { TvxIndy::HTTPPut(std::u16string(url.begin(), url.end()), body, u"text/xml", code); }),
              messages[i])
        << c.name;
    // Far above the 1500 ms limit, to leave room for a slow machine while still catching a call
    // that hangs.
    EXPECT_LT(vx::test::elapsed_ms(start), 12000) << c.name;
  }
}

TEST(IndyClientFactory, CallsNeedTheProcessWideFactory) {
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped none(vx::process_class_factory_setting(),
                                                                          nullptr);
  EXPECT_EQ(message_of([] { TvxIndy::HTTPGet(u"http://127.0.0.1:1/"); }), "class factory not created");
}

}  // namespace
