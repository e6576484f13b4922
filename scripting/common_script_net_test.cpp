// The HTTP, mail and URL routines of the common script library, called from
// scripts against loopback HTTP and SMTP servers of the test.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/mail_headers.h"
#include "config/vx_net.h"
#include "foundation/vx_registry.h"
#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/loopback_test_util.h"
#include "platform/mail/fake_smtp_server_test_util.h"
#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"
#include "scripting/vx_common_script_functions.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"

namespace {

using vx::script::Engine;
using vx::script::testing::u;
using vx::test::FakeSmtpServer;
using vx::test::ScriptedServer;

using vx::test::u8;

// An answer with that status line, header lines and body (Content-Length added).
ScriptedServer::Answer answer(const std::string& status, const std::string& headers, const std::string& body) {
  return [=](int fd) {
    vx::test::write_fully(
        fd, status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
}

// Whether the raw request holds that header line (the name as sent).
bool has_header(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

bool has_header_named(const std::string& request, const std::string& name) {
  std::string lower = request;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("\r\n" + name + ":") != std::string::npos;
}

// The unfolded value of the first header of that name ("FROM:"), "-" when none.
std::string mail_header(const std::string& data, const std::string& name) {
  for (const std::string& line : vx::split_stored_message(data).header_lines)
    if (vx::header_name(line) == name) return vx::header_value(line);
  return "-";
}

class ScriptNetTest : public ::testing::Test {
 protected:
  // Runs source on an engine of the library (or the engine manager's
  // variant) that knows the constants U (a URL) and H (the SMTP server) and
  // the host variable Out.
  Variant run(const std::u16string& source, bool reduced = false) {
    Engine engine;
    if (reduced) {
      vx::engine_manager::TvxCommonScriptFunctions library;
      engine.AddLibrary(library);
    } else {
      TvxCommonScriptFunctions library;
      engine.AddLibrary(library);
    }
    engine.DefineClass().AddConstant(u"U", Variant(url_));
    engine.DefineClass().AddConstant(u"H", Variant(u"127.0.0.1"));
    engine.DefineClass().AddVariable(u"Out", vx::script::VariableBinding(out_));
    engine.SetSourceCode(source);
    return engine.Execute();
  }
  std::u16string failure(const std::u16string& source) {
    try {
      run(source);
    } catch (const vx::script::ScriptError& e) {
      return e.ErrorMessage;
    }
    return u"(no error)";
  }

  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir temp_{"vx-script-net-"};
  vx::test::ScopedRegistryFolder registry_{temp_ / "registry"};
  std::string url_;
  Variant out_;
};

TEST_F(ScriptNetTest, HttpGetSendsCredentialsOnlyWithAllArgumentsAndHandsBackTheRawAnswer) {
  ScriptedServer server(
      answer("HTTP/1.1 200 OK", "Content-Type: text/plain; charset=utf-8\r\nX-Extra:  a b\r\n", "\xC3\xA4"));
  url_ = server.url("/get");
  struct Case {
    const char* call;
    const char* authorization;  // the header line, or nothing
  };
  const Case cases[] = {
      {"HttpGet(U, R, 'u', 'p')", "Authorization: Basic dTpw"},
      {"HttpGet(U, R, '', '')", "Authorization: Basic Og=="},
      {"HttpGet(U, R, 'u')", nullptr},
      {"HttpGet(U, R)", nullptr},
  };
  for (const Case& c : cases) {
    const size_t before = server.requests().size();
    const Variant body = run(u"Result := " + u(c.call) + u"; Out := R;");
    EXPECT_EQ(body.VarType(), 256) << c.call;
    EXPECT_EQ(*body.ansi_text(), "\xC3\xA4") << c.call;  // the bytes, not decoded
    EXPECT_EQ(u8(out_.to_string()),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nX-Extra:  a b\r\nContent-Length: 2\r\n")
        << c.call;
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.call;
    EXPECT_EQ(requests.back().rfind("GET /get HTTP/1.1\r\n", 0), 0u) << requests.back();
    if (c.authorization != nullptr) {
      EXPECT_TRUE(has_header(requests.back(), c.authorization)) << c.call << "\n" << requests.back();
    } else {
      EXPECT_FALSE(has_header_named(requests.back(), "authorization")) << c.call << "\n" << requests.back();
    }
  }
}

TEST_F(ScriptNetTest, PostAndPutSendEightBitDataWithTheirContentTypeOnlyAndDecodeTheAnswer) {
  ScriptedServer server(answer("HTTP/1.1 201 Created", "Content-Type: text/plain; charset=utf-8\r\n", "\xC3\xA4"));
  url_ = server.url("/data");
  struct Case {
    const char* call;
    const char* request_line;
    const char* content_type;  // the header line, or nothing
    bool authorization;
  };
  const Case cases[] = {
      {"HttpPost(U, 'd\u00e4')", "POST /data HTTP/1.1", nullptr, false},
      {"HttpPost(U, 'd\u00e4', R, 'u', 'p')", "POST /data HTTP/1.1", nullptr, true},
      {"HttpPut(U, 'd\u00e4')", "PUT /data HTTP/1.1", nullptr, false},
      {"HttpPut(U, 'd\u00e4', 'text/xml')", "PUT /data HTTP/1.1", "Content-Type: text/xml", false},
      {"HttpPut(U, 'd\u00e4', '', R, 'u', 'p')", "PUT /data HTTP/1.1", nullptr, true},
  };
  for (const Case& c : cases) {
    const Variant text = run(u"Result := " + u(c.call) + u";");
    EXPECT_EQ(text.VarType(), 258) << c.call;
    EXPECT_EQ(text.to_string(), u"\u00e4") << c.call;
    const std::string request = server.requests().back();
    EXPECT_EQ(request.rfind(std::string(c.request_line) + "\r\n", 0), 0u) << request;
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "d\xE4") << c.call;  // the data in the ANSI code page
    if (c.content_type != nullptr) {
      EXPECT_TRUE(has_header(request, c.content_type)) << c.call << "\n" << request;
    } else {
      EXPECT_FALSE(has_header_named(request, "content-type")) << c.call << "\n" << request;
    }
    EXPECT_EQ(has_header(request, "Authorization: Basic dTpw"), c.authorization) << c.call;
  }
}

// The body as text: by the answer's charset, else UTF-8 when valid, else ANSI.
TEST_F(ScriptNetTest, PostDecodesByTheCharsetOfTheAnswer) {
  struct Case {
    const char* content_type;
    std::string body;
    std::u16string text;
  };
  const Case cases[] = {
      {"text/plain; charset=iso-8859-1", "\xE4", u"\u00e4"},
      {"text/plain; charset=\"UTF-16LE\"", std::string("\xE4\x00", 2), u"\u00e4"},
      {"text/plain", "\xC3\xA4\xE2\x82\xAC", u"\u00e4\u20ac"},
      {"text/plain", "\xE4\x80", u"\u00e4\u20ac"},
  };
  for (const Case& c : cases) {
    ScriptedServer server(answer("HTTP/1.1 200 OK", std::string("Content-Type: ") + c.content_type + "\r\n", c.body));
    url_ = server.url();
    EXPECT_EQ(run(u"Result := HttpPost(U, 'x');").to_string(), c.text) << c.content_type;
  }
}

TEST_F(ScriptNetTest, FailuresGiveTheEmptyResultAndStillTheResponseText) {
  {
    ScriptedServer server(answer("HTTP/1.1 404 Not Found", "X-Why: gone\r\n", "not here"));
    url_ = server.url();
    for (const char* call : {"HttpGet(U, R)", "HttpPost(U, 'd', R)", "HttpPut(U, 'd', 'text/plain', R)"}) {
      const Variant result = run(u"Result := " + u(call) + u"; Out := R;");
      EXPECT_EQ(result.to_string(), u"") << call;
      EXPECT_EQ(u8(out_.to_string()), "HTTP/1.1 404 Not Found\r\nX-Why: gone\r\nContent-Length: 8\r\n") << call;
    }
  }
  {
    // The connection closes without an answer.
    ScriptedServer server([](int) {});
    url_ = server.url();
    EXPECT_EQ(run(u"Result := HttpGet(U, R); Out := R;").to_string(), u"");
    EXPECT_EQ(out_.to_string(), u"\r\n");
  }
}

// HTTPTIMEOUT limits the wait for data, read from the library the engine
// carries: the recognition scripts have their own.
TEST_F(ScriptNetTest, HttpTimeoutEndsARequestThatReceivesNothing) {
  ScriptedServer server([](int fd) { vx::test::closed_by_peer(fd, 10000); });
  url_ = server.url();
  for (bool reduced : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    const Variant result = run(u"HTTPTIMEOUT := 1000; Result := HttpGet(U, R); Out := R;", reduced);
    EXPECT_LT(vx::test::elapsed_ms(start), 3000) << reduced;
    EXPECT_EQ(result.to_string(), u"") << reduced;
    EXPECT_EQ(out_.to_string(), u"\r\n") << reduced;
    EXPECT_EQ(script_http_timeout_setting().get(), reduced ? 1800000 : 1000);
  }
}

// Services that keep a call going: a chunked answer of 64 MiB sent as fast
// as the client takes it, one byte a second of an announced 30, and an
// answer after two silent seconds. Each stops once the client has gone.
void chunked_flood(int fd) { vx::test::chunked_flood_answer(fd, size_t {64} << 20); }
void byte_a_second(int fd) {
  if (!vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n")) return;
  for (int i = 0; i < 30; ++i)
    if (vx::test::closed_by_peer(fd, 1000) || !vx::test::write_fully(fd, "x")) return;
}
void silent_two_seconds(int fd) {
  if (!vx::test::closed_by_peer(fd, 2000)) vx::test::write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
}

// Writes an integer of the HTTP client options (HKLM "SOFTWARE\velmo\System\HTTP\").
void set_client_option(const std::u16string& name, int32_t value) {
  Variant v(value);
  ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\HTTP\\", name, v, true));
}

// The answers are held in memory: one beyond "MaxAnswerSize" and a call
// beyond "CallTimeout" fail with the empty result and still the response
// text. HTTPTIMEOUT is the time a call waits for data: a call time-out
// shorter than it gives way, so a service silent for longer than the call
// time-out but less than HTTPTIMEOUT is still waited for.
TEST_F(ScriptNetTest, AnswersEndAtTheAnswerCapAndTheCallTimeOutButNotBeforeHttpTimeout) {
  set_client_option(u"MaxAnswerSize", 1 << 20);
  const char* calls[] = {"HttpGet(U, R)", "HttpPost(U, 'd', R)", "HttpPut(U, 'd', 'text/plain', R)"};
  struct Case {
    const char* service;
    void (*answer)(int fd);
    int32_t call_timeout;
    const char* http_timeout;
    const char* result;
    const char* response;
  };
  const Case cases[] = {
      {"64 MiB chunked", chunked_flood, 2000, "1500", "", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"},
      {"a byte a second", byte_a_second, 2000, "1500", "", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n"},
      {"silent for 2 s", silent_two_seconds, 1000, "5000", "ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"},
  };
  for (const Case& c : cases) {
    set_client_option(u"CallTimeout", c.call_timeout);
    for (const char* call : calls) {
      ScriptedServer server(c.answer);
      url_ = server.url();
      const auto start = std::chrono::steady_clock::now();
      const Variant result = run(u"HTTPTIMEOUT := " + u(c.http_timeout) + u"; Result := " + u(call) + u"; Out := R;");
      const long long ms = vx::test::elapsed_ms(start);
      EXPECT_EQ(u8(result.to_string()), c.result) << c.service << ", " << call;
      EXPECT_EQ(u8(out_.to_string()), c.response) << c.service << ", " << call;
      EXPECT_LT(ms, 12000) << c.service << ", " << call;
    }
  }
}

TEST_F(ScriptNetTest, EncodeUrlAndBuildUrl) {
  vx::test::ScopedTestKeyRing ring;
  struct Case {
    const char* call;
    const char* url;
  };
  const Case cases[] = {
      {"EncodeUrl('a b/\u00e4')", "a%20b/%C3%A4"},
      {"EncodeUrl('\u0141~')", "L~"},  // through the ANSI code page
      {"BuildUrl('http://h', 'cmd', ['a=1'], 0)", "http://h/cmd?a=1"},
      {"BuildUrl('http://h/', 'cmd', ['a=1', 'b=x y'], vxENC_None)", "http://h/cmd?a=1&b=x%20y"},
      {"BuildUrl('http://h', 'cmd', ['a=1'], 1)", "http://h/cmd?encoding=base64&a=MQ%3D%3D"},
      {"BuildUrl('http://h', 'cmd', [], 4)", "http://h/cmd?encoding=dcw"},  // no parameter to refuse
  };
  for (const Case& c : cases) {
    const Variant url = run(u"Result := " + u(c.call) + u";");
    EXPECT_EQ(url.VarType(), 256) << c.call;
    EXPECT_EQ(u8(url.to_string()), c.url) << c.call;
  }

  // Three arguments: the mega encoding.
  const std::string mega = *run(u"Result := BuildUrl('http://h', 'cmd', ['a=1']);").ansi_text();
  ASSERT_EQ(mega.rfind("http://h/cmd?", 0), 0u) << mega;
  TvxEncoding encoding = vxENC_None;
  const TvxUrlParams params = TvxNet::ParseUrlParams(mega.substr(13), encoding);
  EXPECT_EQ(encoding, vxENC_Mega) << mega;
  EXPECT_EQ(TvxNet::GetUrlParamValue(u"a", params, u"-", false), u"1") << mega;

  for (const char* call : {"BuildUrl('http://h', 'cmd', ['a=1'], 5)", "BuildUrl('http://h', 'cmd', [], -1)",
                           "BuildUrl('http://h', 'cmd', ['a=1'], 4)"})
    EXPECT_EQ(failure(u"Result := " + u(call) + u";"), u"unsupported encoding") << call;
}

TEST_F(ScriptNetTest, XssProtectionTakesTheDefaultsOfTheArgumentsLeftOut) {
  struct Case {
    const char* call;
    const char* result;  // nullptr: refused
  };
  const Case cases[] = {
      {"XSSProtection('<iframe src=x>')", nullptr},  // the full list
      {"XSSProtection('<iframe src=x>', False, False, '#%', False)", "<iframe src=x>"},
      {"XSSProtection('a#b<c', True)", "a#b&lt;c"},  // "#%" allowed
      {"XSSProtection('a#b', True, True)", "a#b"},
      {"XSSProtection('a<b', True, True)", nullptr},  // quoting lengthened it
      {"XSSProtection('a#b', True, False, '')", "a&#35;b"},
      {"XSSProtection('hello world', False, False, '#%', True, 'world')", nullptr},
      {"XSSProtection('<iframe>', False, False, '#%', True, 'world')", "<iframe>"},
  };
  for (const Case& c : cases) {
    if (c.result == nullptr) {
      EXPECT_EQ(failure(u"Result := " + u(c.call) + u";"), u"found possible XSS attack!") << c.call;
    } else {
      EXPECT_EQ(u8(run(u"Result := " + u(c.call) + u";").to_string()), c.result) << c.call;
    }
  }
}

class ScriptMailTest : public ScriptNetTest {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "b.png"}) vx::test::write_file(temp_ / name, name);
    engine_constants_ =
        u"P := " + u(std::to_string(server_.port()).c_str()) + u"; D := '" + u(temp_.folder().c_str()) + u"'; ";
  }
  Variant send(const std::u16string& call) { return run(engine_constants_ + u"Result := " + call + u";"); }
  vx::test::FakeSmtpMail last() {
    const auto mails = server_.mails();
    return mails.empty() ? vx::test::FakeSmtpMail{} : mails.back();
  }

  FakeSmtpServer server_;
  std::u16string engine_constants_;
};

TEST_F(ScriptMailTest, SendMailSplitsSenderAndAttachmentList) {
  const Variant sent = send(
      u"SendMail(H, P, ' Jane Doe  <jane@x.test> ', 'to@x.test', '', '', 'S', 'B', "
      u"D + 'a.txt,' + D + 'b.png(img1), ' + D + 'a.txt,,' + D + 'missing.txt', False)");
  EXPECT_EQ(sent, Variant(true));
  const vx::test::FakeSmtpMail mail = last();
  EXPECT_EQ(mail.from, "<jane@x.test>");
  EXPECT_EQ(mail.recipients, (std::vector<std::string>{"<to@x.test>"}));
  EXPECT_EQ(mail_header(mail.data, "FROM:"), " \"Jane Doe\" <jane@x.test>");
  EXPECT_EQ(mail_header(mail.data, "SUBJECT:"), " S");
  // a.txt attached, b.png embedded as img1; " <D>a.txt" (with its blank)
  // and the missing file skipped.
  EXPECT_NE(mail.data.find("Content-Disposition: attachment; filename=\"a.txt\""), std::string::npos) << mail.data;
  EXPECT_NE(mail.data.find("Content-Disposition: inline; filename=\"b.png\"\r\nContent-ID: <img1>"), std::string::npos)
      << mail.data;
  EXPECT_EQ(mail.data.find("filename=\"a.txt\"", mail.data.find("filename=\"a.txt\"") + 1), std::string::npos);
  EXPECT_EQ(mail.data.find("missing"), std::string::npos);

  // Without "<" the whole text is the address and the name stays empty (the
  // mail sender then shows the address).
  ASSERT_EQ(send(u"SendMail(H, P, 'jane@x.test', 'to@x.test', '', '', 'S', 'B', '', False)"), Variant(true));
  EXPECT_EQ(last().from, "<jane@x.test>");
  EXPECT_EQ(mail_header(last().data, "FROM:"), " \"jane@x.test\" <jane@x.test>");
}

TEST_F(ScriptMailTest, RefusedRecipientGivesFalse) {
  vx::test::FakeSmtpOptions options;
  options.rcpt_reply = 550;
  FakeSmtpServer refusing(options);
  const std::u16string port = u(std::to_string(refusing.port()).c_str());
  EXPECT_EQ(send(u"SendMail(H, " + port + u", 'jane@x.test', 'to@x.test', '', '', 'S', 'B', '', False)"),
            Variant(false));
  EXPECT_TRUE(refusing.mails().empty());
}

TEST_F(ScriptMailTest, SendEmlResendsAStoredMailWithTheSenderOfTheCall) {
  vx::test::write_file(temp_ / "m.eml", "From: Old <old@x.test>\r\nTo: first@x.test\r\nSubject: again\r\n\r\nbody\r\n");
  EXPECT_EQ(send(u"SendEML(H, P, 'Jane Doe <jane@x.test>', D + 'm.eml', 'new@y.test')"), Variant(true));
  EXPECT_EQ(last().from, "<jane@x.test>");
  EXPECT_EQ(last().recipients, (std::vector<std::string>{"<new@y.test>"}));
  EXPECT_EQ(mail_header(last().data, "FROM:"), " jane@x.test");
  EXPECT_EQ(mail_header(last().data, "SUBJECT:"), " again");
  EXPECT_EQ(send(u"SendEML(H, P, 'jane@x.test', D + 'none.eml', 'new@y.test')"), Variant(false));
}

}  // namespace
