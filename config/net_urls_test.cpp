/*
 * Pins down the exact texts that TvxNet builds and reads for URLs. The first tests compare joined
 * URLs, with and without scheme, host and port. One test then sends parameters through BuildUrl
 * and ParseUrlParams and looks them up again, and the last ones cover the encoding mappings and
 * the percent forms. Only the round trip runs on the KeyRingTest fixture.
 */
#include <gtest/gtest.h>

#include "config/cipher_encoding_map.h"
#include "config/vx_net.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"

namespace {

using vx::test::KeyRingTest;

TEST(NetUrls, RootAndCommandAreJoinedByOneSlash) {
  struct Case {
    std::u16string root, command;
    std::string url;
  };
  // The last row shows that the form with parameters keeps the slash of the command; the
  // two-argument calls below the loop drop it.
  const Case cases[] = {
      {u"http://h:81", u"vxstatus", "http://h:81/vxstatus"},
      {u"http://h:81/", u"vxstatus", "http://h:81/vxstatus"},
      {u"", u"vxstatus", "vxstatus"},
      {u"http://h/", u"/vxstatus", "http://h//vxstatus"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxNet::BuildUrl(c.root, c.command, {}, vxENC_None), c.url);
  EXPECT_EQ(TvxNet::BuildUrl(u"http://h", u"/vxstatus"), "http://h/vxstatus");
  EXPECT_EQ(TvxNet::BuildUrl(u"http://h/", u"vxstatus"), "http://h/vxstatus");
  // The blank in the value is escaped, while the first "=" stays as the separator between name and
  // value.
  EXPECT_EQ(TvxNet::BuildUrl(u"http://h", u"cmd", {u"a=1", u"b=x y"}, vxENC_None), "http://h/cmd?a=1&b=x%20y");
  EXPECT_EQ(TvxNet::CheckRootUrlSuffix(u""), u"");
  EXPECT_EQ(TvxNet::CheckRootUrlSuffix(u"http://h"), u"http://h/");
}

TEST(NetUrls, HostPortForms) {
  // Asked from the same call that BuildUrl uses for an empty host, so the expectations hold on
  // whatever machine runs the test.
  const std::string fqdn = vx::utf16_to_ansi(TvxTools::GetComputerNameEx(3));
  EXPECT_EQ(TvxNet::BuildUrl(false, u"", 0, u"", {u"a=1"}, vxENC_None), "http://" + fqdn);
  EXPECT_EQ(TvxNet::BuildUrl(true, u"h", 8443, u"/cmd", {}, vxENC_None), "https://h:8443/cmd");
  // The value "1" is "MQ==" in Base64, and its padding is then percent-encoded. The encoding
  // itself is announced as the first parameter.
  EXPECT_EQ(TvxNet::BuildUrl(false, u"h", 80, u"cmd", {u"a=1"}, vxENC_Base64), "http://h:80/cmd?encoding=base64&a=MQ%3D%3D");
  EXPECT_EQ(TvxNet::BuildUrl(false, u"h", 0, std::string("/cmd")), "http://h//cmd");
  EXPECT_EQ(TvxNet::BuildUrl(false, u"h", 0, std::string("")), "http://h/");
  EXPECT_EQ(TvxNet::BuildUrl(true, u"", 5, std::string("x")), "https://" + fqdn + ":5/x");
}

TEST_F(KeyRingTest, ParsedParametersAreFoundWithoutRegardToCase) {
  std::string url = TvxNet::BuildUrl(u"http://h", u"cmd", {u"AuthCode=T0k", u"name=ä b"}, vxENC_Mega);
  std::string query = url.substr(url.find('?') + 1);
  // Starts with a value other than the expected one, so the check for vxENC_Mega proves that the
  // parser set it.
  TvxEncoding encoding = vxENC_None;
  TvxUrlParams params = TvxNet::ParseUrlParams(query, encoding);
  EXPECT_EQ(encoding, vxENC_Mega);
  EXPECT_EQ(TvxNet::GetUrlParamValue(u"authcode", params, u"-", false), u"T0k");
  EXPECT_EQ(TvxNet::GetUrlParamValue(u"NAME", params, u"-", false), u"ä b");
  EXPECT_EQ(TvxNet::GetUrlParamValue(u"missing", params, u"-", false), u"-");
  EXPECT_EQ(TvxNet::GetUrlParamValue(u" authcode", params, u"-", false), u"-");  // names are not trimmed
  EXPECT_EQ(TvxNet::GetUrlParamValue(u"authcode", params, u"-", true), u"VDBr");  // Base64 of T0k
  EXPECT_EQ(TvxNet::GetRawUrlParamValue(u"Authcode", params, "-"), "VDBr");
  EXPECT_EQ(TvxNet::GetRawUrlParamValue(u"x", params, "-"), "-");
  EXPECT_TRUE(TvxNet::UrlParamExists(u"authCode", params));
  EXPECT_FALSE(TvxNet::UrlParamExists(u"auth", params));
  // The single parameter reports Base64 although the query as a whole was Mega. That the name
  // exists was already shown by the lookups above, as this loop would pass without a match.
  for (const TvxUrlParam& p : params) {
    if (p.Param == u"AUTHCODE") {
      EXPECT_EQ(p.Encoding, vxENC_Base64);
    }
  }
}

TEST(NetUrls, EncodingMappingsRefuseUnknownValues) {
  // Values 0 to 6 carry the same number on both sides; 7 and 9 below lie outside.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(vx::EncodingToCipherEncoding(static_cast<TvxEncoding>(i)), i);
    EXPECT_EQ(vx::CipherEncodingToEncoding(static_cast<TvxCipherEncoding>(i)), i);
  }
  EXPECT_THROW(vx::EncodingToCipherEncoding(static_cast<TvxEncoding>(7)), Exception);
  EXPECT_THROW(vx::CipherEncodingToEncoding(static_cast<TvxCipherEncoding>(9)), Exception);
  // Caught by hand to compare the message too. The empty parameter list shows that the encoding is
  // checked even when there is nothing to encode.
  try {
    TvxNet::BuildUrl(u"r", u"c", {}, static_cast<TvxEncoding>(7));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid encoding");
  }
}

TEST(NetUrls, PercentEncodings) {
  EXPECT_EQ(TvxNet::PercentEncode(u"a b/ä"), "a%20b/%C3%A4");
  EXPECT_EQ(TvxNet::PercentEncode(u"-._~:*?"), "-._~:%2A%3F");
  struct Case {
    std::string in;
    std::u16string out;
  };
  // Malformed escapes stay as text, "%2541" is decoded once only, and a lone surrogate or an
  // invalid UTF-8 byte becomes U+FFFD.
  const Case cases[] = {
      {"%41", u"A"},          {"%u00e4", u"ä"},         {"%zz", u"%zz"},        {"%2541", u"%41"},
      {"%c3%a4", u"ä"},       {"%uZZZZx", u"%uZZZZx"},  {"%4", u"%4"},          {"a+b%20c", u"a+b c"},
      {"%uD83D%uDE00", u"\U0001F600"}, {"%uD83Dx", u"\uFFFDx"}, {"%FF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxNet::PercentDecode(c.in), c.out) << c.in;
  EXPECT_EQ(TvxNet::EncodeUrlPart("a b/~*-._"), "a%20b%2F%7E%2A-._");
  // The wide variant leaves "*" alone, whereas EncodeUrlPart above turns it into "%2A".
  EXPECT_EQ(TvxNet::EncodeUrlPartW(u" %*ä"), "%20%25*%C3%A4");
  EXPECT_EQ(TvxNet::DecodeUrlPart("%2520"), " ");
  EXPECT_EQ(TvxNet::DecodeUrlPart("%2541"), "%41");
  EXPECT_EQ(TvxNet::DecodeUrlPart("%41%4a"), "A%4a");
}

}  // namespace
