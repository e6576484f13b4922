// The browser refusal (which requests have an effect, which headers make a
// request cross-site) and the masking of the logged parameter text, plain
// and in a declared encoding.
#include "daemon/request_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/vx_net.h"
#include "platform/http/http_server_records.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"

namespace {

vx::HttpServerRequest request_of(const std::string& method, const std::string& document,
                                 std::vector<std::string> headers) {
  vx::HttpServerRequest request;
  request.method = method;
  request.document = document;
  request.raw_path = document;
  request.host = "127.0.0.1:4420";
  request.raw_headers = std::move(headers);
  return request;
}

TEST(RequestGuard, RefusesCrossSiteBrowserRequestsWithAnEffect) {
  const struct {
    const char* method;
    const char* document;
    std::vector<std::string> headers;
    bool refused;
  } cases[] = {
      // The family's programs and curl send neither header.
      {"GET", "/VXSHUTDOWN", {}, false},
      {"GET", "/VXSHUTDOWN", {"Sec-Fetch-Site: cross-site"}, true},
      {"GET", "/vxshutdown", {"sec-fetch-site: Same-Site"}, true},
      {"GET", "/VXREFRESH", {"Sec-Fetch-Site: same-origin"}, false},
      {"GET", "/VXREFRESH", {"Sec-Fetch-Site: none"}, false},
      {"POST", "/VXTRIGGER", {"Origin: http://evil.example"}, true},
      {"GET", "/VXTRIGGER", {"Origin: http://127.0.0.1:4420"}, false},
      {"GET", "/VXTRIGGER", {"Origin: HTTP://127.0.0.1:4420"}, false},
      {"GET", "/VXTRIGGER", {"Origin: https://127.0.0.1:4420"}, true},
      {"GET", "/VXTRIGGER", {"Origin: null"}, true},
      {"HEAD", "/VXGETJOBID", {"Sec-Fetch-Site: cross-site"}, true},
      {"GET", "/VXFINISHJOBID", {"Sec-Fetch-Site: cross-site"}, true},
      {"GET", "/VXREGISTER", {"Origin: http://localhost:4420"}, true},
      // Documents without an effect are served also on a link from another site.
      {"GET", "/", {"Sec-Fetch-Site: cross-site"}, false},
      {"GET", "/VXGETSTATUSXML", {"Sec-Fetch-Site: cross-site"}, false},
      {"GET", "/pub/a.css", {"Origin: http://evil.example"}, false},
      // Every other method has an effect.
      {"PUT", "/VXDOCUPLOAD", {"Sec-Fetch-Site: cross-site"}, true},
      {"DELETE", "/", {"Origin: http://evil.example"}, true},
      {"PUT", "/VXDOCUPLOAD", {}, false},
  };
  for (const auto& c : cases) {
    const vx::HttpServerRequest request = request_of(c.method, c.document, c.headers);
    EXPECT_EQ(IsRefusedBrowserRequest(request, "http"), c.refused)
        << c.method << " " << c.document << " " << (c.headers.empty() ? "" : c.headers[0]);
  }
}

TEST(RequestGuard, MasksSecretsOfAPlainParameterText) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"", ""},
      {"application=x", "application=x"},
      {"authcode=T0K&application=x", "authcode=***&application=x"},
      {"AuthCode=T0K", "AuthCode=***"},
      {"x=1&InstanceToken=abc&instanceport=4421&PASSWORD=p%20w",
       "x=1&InstanceToken=***&instanceport=4421&PASSWORD=***"},
      {"auth%63ode=T0K", "auth%63ode=***"},
      {"+authcode+=T0K", "+authcode+=***"},
      {"authcode", "authcode"},
      {"authcodes=1", "authcodes=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedParameterText(c.text), c.masked) << c.text;
}

// The line is written before the source test, for refused requests too: a
// long text costs no more than its first 4 KiB, cut there (not inside a
// UTF-8 sequence), masked and followed by its size, and is not decoded. A
// long path is cut the same way.
TEST(RequestGuard, ALongParameterTextIsShownCutAndMasked) {
  const struct {
    std::string before, secret;
  } cases[] = {{"", "SECRET"}, {"encoding=base64&", "U0VDUkVU"}};
  for (const auto& c : cases) {
    const std::string text = c.before + "authcode=" + c.secret + "&" + std::string(100000, 'a') + "&password=LATE";
    const std::string masked = MaskedParameterText(text);
    const std::string start = c.before + "authcode=***&aaa";
    EXPECT_EQ(masked.substr(0, start.size()), start) << c.before;
    // The first 4 KiB, "***" for the secret, and the size of the whole.
    const std::string mark = "... (" + std::to_string(text.size()) + " bytes)";
    EXPECT_EQ(masked.size(), 4 * 1024 - c.secret.size() + 3 + mark.size()) << c.before;
    EXPECT_EQ(masked.substr(masked.size() - mark.size() - 3), "aaa" + mark) << c.before;
  }
  // A two-byte character across the cut is left out whole.
  const std::string umlauts = "q=" + std::string(4093, 'a') + "\xC3\xA4\xC3\xA4";
  EXPECT_EQ(MaskedParameterText(umlauts), "q=" + std::string(4093, 'a') + "... (4099 bytes)");
  EXPECT_EQ(ShownLogText("/pub/" + std::string(5000, 'p')), "/pub/" + std::string(4091, 'p') + "... (5005 bytes)");
  EXPECT_EQ(ShownLogText("/VXGETSTATUSXML"), "/VXGETSTATUSXML");
}

class RequestGuardEncodedTest : public ::testing::Test {
 protected:
  vx::test::ScopedTestKeyRing key_ring_;
};

TEST_F(RequestGuardEncodedTest, ADeclaredEncodingIsLoggedAsItsDecodedListWithSecretsMasked) {
  for (TvxEncoding encoding : {vxENC_Mega, vxENC_Base64}) {
    const std::string url =
        TvxNet::BuildUrl(u"http://127.0.0.1:1/", u"vxtrigger",
                         {u"authcode=SECRETTOKEN", u"application=vxkespsrv", u"password=pw"}, encoding);
    const std::string text = url.substr(url.find('?') + 1);
    const std::string masked = MaskedParameterText(text);
    EXPECT_EQ(masked.find("SECRETTOKEN"), std::string::npos) << masked;
    EXPECT_NE(masked.find("AUTHCODE=***"), std::string::npos) << masked;
    EXPECT_NE(masked.find("PASSWORD=***"), std::string::npos) << masked;
    EXPECT_NE(masked.find("APPLICATION=vxkespsrv"), std::string::npos) << masked;
  }
  // A text that does not decode is shown as received.
  EXPECT_EQ(MaskedParameterText("encoding=mega&data=%%%&authcode=x"), "encoding=mega&data=%%%&authcode=***");
}

}  // namespace
