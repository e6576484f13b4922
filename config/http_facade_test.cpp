/*
 * Drives TvxHTTP through its three engines against loopback servers and compares what each call
 * returns, raises and leaves in the response. Fixed answers come from a server started for each
 * facade test, which also records the requests so that the sent header lines can be checked. Caps,
 * time-outs and trusted roots come from scoped process settings and host lists from registry
 * values, so both must be in place before the call they affect. The last tests use TLS servers
 * with generated certificates.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "config/class_factory_environment_test_util.h"
#include "config/http_answers_test_util.h"
#include "config/http_platform_settings.h"
#include "config/process_class_factory.h"
#include "config/vx_http.h"
#include "foundation/registry_test_util.h"
#include "foundation/vx_registry.h"
#include "platform/http/loopback_test_util.h"
#include "platform/http/test_certificates_test_util.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::AnswerServer;
using vx::test::message_of;

// Uses the enum value as the index into its name table, so it suits enums numbered from 0 without
// gaps.
std::string name_of(auto member) { return std::string(enum_member_names(member)[static_cast<size_t>(member)]); }

// Writes a text value of HKLM "SOFTWARE\velmo\System\HTTP\".
void set_http_value(const std::u16string& name, const std::u16string& text) {
  Variant value(text);
  // A failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
  ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\HTTP\\", name, value, true));
}

// Compares whole lines, so the name's case, the space after the colon and the value must all match
// exactly.
bool sent_header(const vx::HttpServerRequest& request, const std::string& line) {
  return std::find(request.raw_headers.begin(), request.raw_headers.end(), line) != request.raw_headers.end();
}

// Gives each test a fresh AnswerServer, so last() and requests() never show another test's
// traffic.
class HttpFacadeTest : public RegistryFolderTest {
 protected:
  void SetUp() override {
    RegistryFolderTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test calls a server that did
    // not start.
    ASSERT_TRUE(server_.started());
  }
  AnswerServer server_;
};

TEST_F(HttpFacadeTest, EnginesInflateGzipAndKeepOtherEncodings) {
  for (TvxHTTPEngine engine : {vxHTTPEngine_Indy, vxHTTPEngine_WinInet, vxHTTPEngine_System}) {
    const std::string name = name_of(engine);
    TvxHTTP http;
    http.SetEngine(engine);
    // The upper-case encoding name checks that Inflate ignores case, while ContentEncoding must
    // still return it as the server wrote it.
    EXPECT_TRUE(http.Get(server_.url("/gzip-upper"))) << name;
    EXPECT_EQ(http.Response().ContentText(), "hello gzip") << name;
    EXPECT_EQ(http.Response().ContentEncoding(), u"GZIP") << name;
    EXPECT_EQ(http.Response().ContentType(), u"text/plain") << name;
    EXPECT_EQ(http.Response().Code(), 200) << name;
    EXPECT_TRUE(http.Get(server_.url("/deflate"))) << name;
    // Packing the same text again gives the same bytes, so equality shows that the deflate body
    // came through still compressed.
    EXPECT_EQ(http.Response().ContentText(), vx::test::raw_deflate("hello deflate")) << name;
    EXPECT_EQ(http.Response().ContentEncoding(), u"deflate") << name;
    // "/deflate" sends no X-Answer, and an absent header reads as empty text. The lookup after the
    // next call uses lower case to show that names match in any case.
    EXPECT_EQ(http.Response().Header(u"X-Answer"), "") << name;
    EXPECT_TRUE(http.Get(server_.url("/status/200"))) << name;
    EXPECT_EQ(http.Response().Header(u"x-answer"), "200") << name;
  }
}

// A small answer that inflates beyond the process's cap fails the call with
// the cap's message, whatever the engine.
TEST_F(HttpFacadeTest, GzipAnswerBeyondTheCapFailsTheCall) {
  // 1 << 20 is 1048576, the number expected in the message; the bomb holds four times that.
  vx::ProcessSetting<vx::GzipLimits>::Scoped cap(vx::gzip_limits_setting(), vx::GzipLimits{1 << 20});
  for (TvxHTTPEngine engine : {vxHTTPEngine_Indy, vxHTTPEngine_WinInet, vxHTTPEngine_System}) {
    TvxHTTP http;
    http.SetEngine(engine);
    EXPECT_EQ(message_of([&] { http.Get(server_.url("/gzip-bomb")); }),
              "gzip content inflates to more than 1048576 bytes")
        << name_of(engine);
    // Inflation raises before its result is stored, so the response still holds the packed body of
    // about 4 KB.
    EXPECT_LT(http.Response().ContentText().size(), 8192u) << name_of(engine);
  }
}

// The inflation stops at "MaxAnswerSize" where that is below the gzip cap:
// the answer of 4 KB that inflates to 4 MiB fails against 1 MiB on every
// engine; "MaxAnswerSize" 0 leaves the gzip cap alone.
TEST_F(HttpFacadeTest, GzipAnswerStopsAtMaxAnswerSize) {
  // The setting shares this object, so changing MaxAnswerSize through factory in the loop takes
  // effect on the next call without setting it again.
  auto factory = std::make_shared<TvxClassFactory>();
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                            factory);
  // The smaller nonzero limit wins and appears in the message: 8 MiB against a gzip cap of 2 MiB
  // gives 2097152, and 0 against 3 MiB gives 3145728. In the last case the cap equals the 4 MiB of
  // content, which must still pass.
  struct Case {
    int32_t max_answer_size;
    uint64_t gzip_cap;
    std::string message;  // "(nothing raised)": the 4 MiB come back
  } cases[] = {
      {1 << 20, uint64_t {1} << 30, "gzip content inflates to more than 1048576 bytes"},
      {8 << 20, 2 << 20, "gzip content inflates to more than 2097152 bytes"},
      {0, 3 << 20, "gzip content inflates to more than 3145728 bytes"},
      {0, uint64_t {1} << 30, "(nothing raised)"},
      {4 << 20, uint64_t {1} << 30, "(nothing raised)"},
  };
  for (const Case& c : cases) {
    factory->HttpClientOptions.MaxAnswerSize = c.max_answer_size;
    vx::ProcessSetting<vx::GzipLimits>::Scoped cap(vx::gzip_limits_setting(), vx::GzipLimits {c.gzip_cap});
    for (TvxHTTPEngine engine : {vxHTTPEngine_Indy, vxHTTPEngine_WinInet, vxHTTPEngine_System}) {
      TvxHTTP http;
      http.SetEngine(engine);
      const std::string message = message_of([&] { http.Get(server_.url("/gzip-bomb")); });
      EXPECT_EQ(message, c.message) << name_of(engine) << " " << c.max_answer_size;
      // Without an exception the whole content must be there: 4 << 20 is 4194304 bytes.
      if (c.message == "(nothing raised)") {
        EXPECT_EQ(http.Response().ContentText().size(), size_t {4} << 20) << name_of(engine);
      } else {
        EXPECT_LT(http.Response().ContentText().size(), 8192u) << name_of(engine);
      }
    }
  }
}

// Every engine holds its answers in memory: an answer beyond the factory's
// "MaxAnswerSize" fails the call, announced or not. The platform engine's
// call time-out is "CallTimeout", never shorter than its 300 s read
// time-out (a service may take that long before its first byte).
TEST_F(HttpFacadeTest, EveryEngineEndsAnAnswerBeyondTheCap) {
  auto factory = std::make_shared<TvxClassFactory>();
  // Each flood offers 64 MiB against this cap of 1 MiB, so the limit is reached long before the
  // answer ends.
  factory->HttpClientOptions.MaxAnswerSize = 1 << 20;
  factory->HttpClientOptions.CallTimeout = 1500;
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                            factory);
  const vx::test::ScriptedServer::Answer floods[] = {
      [](int fd) { vx::test::flood_answer(fd, size_t {64} << 20); },
      [](int fd) { vx::test::chunked_flood_answer(fd, size_t {64} << 20); },
  };
  for (const auto& flood : floods) {
    for (TvxHTTPEngine engine : {vxHTTPEngine_Indy, vxHTTPEngine_WinInet, vxHTTPEngine_System}) {
      vx::test::ScriptedServer service(flood);
      TvxHTTP http;
      http.SetEngine(engine);
      const std::string message = message_of([&] { http.Get(vx::utf8_to_utf16(service.url())); });
      // Searched for rather than compared, so an engine may put its own words around the text.
      EXPECT_NE(message.find("answer larger than 1048576 bytes"), std::string::npos) << name_of(engine) << message;
      // Data received before the failure may be kept, but never more than the cap itself.
      EXPECT_LE(http.Response().ContentText().size(), size_t {1} << 20) << name_of(engine);
    }
  }

  // With a read time-out of 300000 ms, 1500 is raised to 300000 and 900000 is already longer and
  // stays. A 0 stays 0, which means no call time-out.
  struct Case {
    int32_t call_timeout;
    uint32_t engine_call_timeout;
  } cases[] = {{1500, 300000}, {900000, 900000}, {0, 0}};
  for (const Case& c : cases) {
    factory->HttpClientOptions.CallTimeout = c.call_timeout;
    // Looks at the settings themselves, so the test does not have to wait for any of these
    // time-outs.
    const vx::HttpClientSettings settings = vx::platform_client_settings(u"http://127.0.0.1:1/");
    EXPECT_EQ(settings.call_timeout_ms, c.engine_call_timeout) << c.call_timeout;
    EXPECT_EQ(settings.max_answer_bytes, uint64_t {1} << 20);
  }
}

// The same 404 has three outcomes: WinInet returns true, the platform engine returns false and
// Indy raises. One TvxHTTP object serves them all, so each call must also replace the code of the
// one before.
TEST_F(HttpFacadeTest, EnginesHaveTheirOwnStatusContracts) {
  TvxHTTP http;
  http.SetEngine(vxHTTPEngine_WinInet);
  EXPECT_TRUE(http.Get(server_.url("/status/404")));
  EXPECT_EQ(http.Response().Code(), 404);
  EXPECT_EQ(http.Response().ContentText(), "page 404");
  // The raw lines start with the status line: stored under the empty name.
  EXPECT_EQ(http.Response().Header(u""), "HTTP/1.1 404 Not Found");

  http.SetEngine(vxHTTPEngine_System);
  EXPECT_FALSE(http.Get(server_.url("/status/404")));
  EXPECT_EQ(http.Response().Code(), 404);
  EXPECT_FALSE(http.Get(server_.url("/redirect")));
  // The code stays 302 instead of the 200 of "/status/200", which shows that the redirect is not
  // followed.
  EXPECT_EQ(http.Response().Code(), 302);

  http.SetEngine(vxHTTPEngine_Indy);
  EXPECT_EQ(message_of([&] { http.Get(server_.url("/status/404")); }), "HTTP response code 404 - Not Found");
  // Code and header lines are there despite the exception because RunEngine stores them before
  // passing it on.
  EXPECT_EQ(http.Response().Code(), 404);
  EXPECT_NE(http.Response().RawHeader().find("X-Answer: 404"), std::string::npos);
}

TEST_F(HttpFacadeTest, PutFollowsTheRequestCommandPerEngine) {
  TvxHTTP http;
  http.Request().SetContentText("data");
  // DELETE tells the engines apart: Indy refuses it, while WinInet sends it as the verb.
  http.Request().SetCommand(vxHC_Delete);
  http.SetEngine(vxHTTPEngine_Indy);
  EXPECT_EQ(message_of([&] { http.Put(server_.url("/echo")); }), "unsupported http command");
  http.SetEngine(vxHTTPEngine_WinInet);
  EXPECT_TRUE(http.Put(server_.url("/echo")));
  // "/echo" answers with method and body joined by a colon, so one comparison checks both as the
  // server received them.
  EXPECT_EQ(http.Response().ContentText(), "DELETE:data");
  const vx::HttpServerRequest sent = server_.last();
  EXPECT_TRUE(sent_header(sent, "User-Agent: VELMO 5.2"));
  EXPECT_TRUE(sent_header(sent, "Content-Length: 4"));
  http.Request().SetCommand(vxHC_Post);
  http.SetEngine(vxHTTPEngine_Indy);
  EXPECT_TRUE(http.Put(server_.url("/echo")));
  EXPECT_EQ(http.Response().ContentText(), "POST:data");
  // The request's command is still POST here, yet Put on the platform engine must send PUT.
  http.SetEngine(vxHTTPEngine_System);
  EXPECT_TRUE(http.Put(server_.url("/echo")));
  EXPECT_EQ(http.Response().ContentText(), "PUT:data");
}

TEST_F(HttpFacadeTest, ExecuteSendsThePlatformHeadersAndKnownCommandsOnly) {
  TvxHTTP http;
  http.Request().SetContentText("abc");
  http.Request().SetContentType(u"text/x-mine");
  http.Request().Authentication().AuthType = vxHAT_Bearer;
  http.Request().Authentication().Token = u"tok";
  // Post goes straight to Execute without the engine switch of Get and Put, so no engine is set
  // here.
  EXPECT_TRUE(http.Post(server_.url("/echo")));
  EXPECT_EQ(http.Response().ContentText(), "POST:abc");
  // The server's content type is plain "text/plain" without a charset, so CharSet is empty.
  EXPECT_EQ(http.Response().CharSet(), "");
  const vx::HttpServerRequest sent = server_.last();
  for (const char* line : {"User-Agent: VELMO MOSREL", "Accept-Encoding: gzip", "Authorization: Bearer tok",
                           "Content-Type: text/x-mine", "Content-Length: 3"})
    EXPECT_TRUE(sent_header(sent, line)) << line;
  // The Date header is read from the request object after the call, so Execute must have stored it
  // there.
  EXPECT_NE(http.Request().Header(u"Date").find(" GMT"), std::string::npos);

  // Without a body for DELETE, TRACE and OPTIONS.
  for (TvxHTTPCommands command : {vxHC_Delete, vxHC_Options}) {
    // The request still holds "abc" from above, so an empty body and no "Content-Length: 3" show
    // that the content was held back for these commands.
    EXPECT_TRUE(http.Execute(server_.url("/echo"), command)) << name_of(command);
    EXPECT_EQ(server_.last().body, "") << name_of(command);
    EXPECT_FALSE(sent_header(server_.last(), "Content-Length: 3")) << name_of(command);
  }
  EXPECT_TRUE(http.Head(server_.url("/status/200")));
  // The handler sets "page 200" for this path, but an answer to HEAD carries no body.
  EXPECT_EQ(http.Response().ContentText(), "");
  EXPECT_TRUE(http.Patch(server_.url("/echo")));
  EXPECT_EQ(http.Response().ContentText(), "PATCH:abc");

  // vxHC_Option is a different member from vxHC_Options, which is sent above; it is refused like
  // the other three.
  for (TvxHTTPCommands command : {vxHC_Option, vxHC_Unknown, vxHC_None, vxHC_Copy})
    EXPECT_EQ(message_of([&] { http.Execute(server_.url("/echo"), command); }), "unknown http command");
}

TEST_F(HttpFacadeTest, PerformUsesTheIndyEngine) {
  // The line without a colon becomes the value of the empty name and must not make the call fail.
  EXPECT_EQ(TvxHTTP::Perform(server_.url("/echo"), {"X-A: 1", "no colon"}, vxHC_Post, "body", "text/plain"),
            "POST:body");
  EXPECT_EQ(server_.last().content_type, "text/plain");
  EXPECT_EQ(TvxHTTP::Perform(server_.url("/status/200"), {}, vxHC_Get, "", ""), "page 200");
  // The message is Indy's own, so the exception comes from the engine before Perform checks the
  // code itself.
  EXPECT_EQ(message_of([&] { TvxHTTP::Perform(server_.url("/status/404"), {}, vxHC_Get, "", ""); }),
            "HTTP response code 404 - Not Found");
}

TEST_F(HttpFacadeTest, PlatformSettingsListHostsFromTheRegistry) {
  // Taken before any registry value is written, so these are the defaults for a host on no list.
  vx::HttpClientSettings plain = vx::platform_client_settings(u"https://127.0.0.1:1/");
  EXPECT_TRUE(plain.verify_server);
  EXPECT_FALSE(plain.negotiate_auth);
  EXPECT_FALSE(plain.follow_redirects);
  EXPECT_FALSE(plain.cookies);
  EXPECT_EQ(plain.connect_timeout_ms, 5000u);
  EXPECT_EQ(plain.read_timeout_ms, 300000u);
  // The blank after the semicolon and the capital S check that entries are trimmed and matched in
  // any case, as SERVER2 does below.
  set_http_value(u"PlatformNegotiateHosts", u"intranet.example; Server2");
  set_http_value(u"PlatformTrustedHosts", u"legacy");
  EXPECT_TRUE(vx::platform_client_settings(u"http://SERVER2/x").negotiate_auth);
  // "server" is only the start of the entry "Server2"; a host must match a whole entry.
  EXPECT_FALSE(vx::platform_client_settings(u"http://server/x").negotiate_auth);
  // The port plays no part in the match. In the next line "legacy.example" is not covered by the
  // entry "legacy".
  EXPECT_FALSE(vx::platform_client_settings(u"https://legacy:8443/").verify_server);
  EXPECT_TRUE(vx::platform_client_settings(u"https://legacy.example/").verify_server);
}

// --- TLS of the platform engine ---

class PlatformTlsTest : public RegistryFolderTest {
 protected:
  // Must stay declared before certs_: members are built in that order, and the certificates are
  // written into this folder.
  vx::test::TempDir folder_ {"vx-facade-tls-"};
  vx::test::TestCertificates certs_ = vx::test::make_test_certificates(folder_.folder());
};

TEST_F(PlatformTlsTest, UntrustedCertificatesFailUnlessTheHostIsListed) {
  vx::HttpServerSettings settings;
  settings.bindings.push_back({"127.0.0.1", Id_IPv4});
  settings.tls = vx::TlsSettings();
  settings.tls->cert_file = certs_.server_cert;
  settings.tls->key_file = certs_.server_key;
  vx::HttpServer server(settings);
  server.set_handler([](const vx::HttpServerRequest&, vx::HttpServerResponse& response) { response.body = "tls"; });
  ASSERT_TRUE(server.start());
  const std::string url = "https://127.0.0.1:" + std::to_string(server.bound_port()) + "/";
  const std::u16string wide = vx::utf8_to_utf16(url);

  TvxHTTP http;
  http.SetEngine(vxHTTPEngine_System);
  // The test certificate's issuer is neither a known root nor is the host listed yet, so the call
  // must raise.
  EXPECT_NE(message_of([&] { http.Get(wide); }), "(nothing raised)");

  // The factory's client root certificate file is trusted.
  auto factory = std::make_shared<TvxClassFactory>();
  factory->HttpClientOptions.SSL.RootCertFile = vx::utf8_to_utf16(certs_.ca_cert);
  {
    // The block limits the factory to this call. After it the root file no longer applies, so the
    // later success rests on the host list alone.
    vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                              factory);
    EXPECT_TRUE(http.Get(wide));
    EXPECT_EQ(http.Response().ContentText(), "tls");
  }
  set_http_value(u"PlatformTrustedHosts", u"127.0.0.1");
  EXPECT_TRUE(http.Get(wide));
  EXPECT_EQ(http.Response().ContentText(), "tls");
}

TEST_F(PlatformTlsTest, AServerOfferingTls11OnlyFails) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // OpenSSL refuses TLS 1.0 and 1.1 at higher security levels. Level 0, here and in the cipher
  // list, makes the server really able to offer them, so that the refusal comes from the client.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
  SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
  ASSERT_EQ(SSL_CTX_use_certificate_chain_file(context, certs_.server_cert.c_str()), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(context, certs_.server_key.c_str(), SSL_FILETYPE_PEM), 1);
  // Trusted, so only the protocol version can fail the call.
  set_http_value(u"PlatformTrustedHosts", u"127.0.0.1");
  // Written on the server's thread and read only after the block below, where the destructor of
  // OneConnectionServer has joined that thread.
  int handshake = 0;
  {
    vx::test::OneConnectionServer server([&](int fd) {
      SSL* ssl = SSL_new(context);
      SSL_set_fd(ssl, fd);
      // SSL_accept returns 1 only for a completed handshake, so any other value means that no TLS
      // session was set up.
      handshake = SSL_accept(ssl);
      SSL_free(ssl);
    });
    TvxHTTP http;
    EXPECT_NE(message_of([&] { http.Execute(server.url("https"), vxHC_Get); }), "(nothing raised)");
  }
  // The server thread uses the context, so it may be freed only after the block has ended and the
  // thread is joined.
  SSL_CTX_free(context);
  EXPECT_NE(handshake, 1);
}

}  // namespace
