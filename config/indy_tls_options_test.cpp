/*
 * Table tests for the option parsers of TvxIndy: each row pairs a configuration text with the
 * value expected, and the text is printed when a row fails. The rows matter most where a text is
 * unknown or oddly written, because the parsers then fall back silently instead of failing.
 */
#include <gtest/gtest.h>

#include "config/vx_indy.h"
#include "testing/utf16_test_util.h"

namespace {

TEST(IndyTlsOptionsTest, MethodsAndVersionLists) {
  // The last three rows pin the fallback: a dotted version, an empty text and a leading blank all
  // give TLS 1.1.
  const std::pair<std::u16string, TIdSSLVersion> methods[] = {
      {u"SSLv2", sslvSSLv2},     {u"sslv23", sslvSSLv23},  {u"SSLV3", sslvSSLv3},    {u"TLSv1", sslvTLSv1},
      {u"TLSv1_1", sslvTLSv1_1}, {u"tlsv1_2", sslvTLSv1_2}, {u"TLS1.2", sslvTLSv1_1}, {u"", sslvTLSv1_1},
      {u" TLSv1_2", sslvTLSv1_1},
  };
  for (const auto& [text, method] : methods) EXPECT_EQ(TvxIndy::GetSSLMethod(text), method) << vx::test::u8(text);

  // An empty list and "[]" reach the same result by different ways: the first returns early, the
  // second looks up one empty item.
  const std::pair<std::u16string, TIdSSLVersions> lists[] = {
      {u"", {sslvTLSv1_1}},
      {u"TLSV1_2", {sslvTLSv1_2}},
      {u"[TLSv1_2]", {sslvTLSv1_2}},
      {u"[TLSv1_2, SSLv3]", {sslvTLSv1_2, sslvTLSv1_1}},  // " SSLv3" is no known text
      {u"[TLSv1_2,SSLv3]", {sslvTLSv1_2, sslvSSLv3}},
      {u"TLSv1,TLSv1_1,TLSv1_2", {sslvTLSv1, sslvTLSv1_1, sslvTLSv1_2}},
      {u"[]", {sslvTLSv1_1}},
  };
  for (const auto& [text, versions] : lists) EXPECT_EQ(TvxIndy::GetSSLVersions(text), versions) << vx::test::u8(text);
}

TEST(IndyTlsOptionsTest, ModesVerifyFlagsAndIpVersions) {
  // "SERVER" has no comparison of its own in the parser; it gives the same default as "neither"
  // and the empty text.
  const std::pair<std::u16string, TIdSSLMode> modes[] = {
      {u"Unassigned", sslmUnassigned}, {u"client", sslmClient}, {u"SERVER", sslmServer},
      {u"Both", sslmBoth},             {u"neither", sslmServer}, {u"", sslmServer},
  };
  for (const auto& [text, mode] : modes) EXPECT_EQ(TvxIndy::GetSSLMode(text), mode) << vx::test::u8(text);

  // Order, separator and the "ssl" prefix make no difference. "peer" lacks the "VRF" part and sets
  // nothing.
  const std::pair<std::u16string, TIdSSLVerifyModeSet> flags[] = {
      {u"", {}},
      {u"[sslvrfPeer,sslvrfFailIfNoPeerCert]", {sslvrfPeer, sslvrfFailIfNoPeerCert}},
      {u"VRFFAILIFNOPEERCERT;vrfpeer", {sslvrfPeer, sslvrfFailIfNoPeerCert}},
      {u"sslvrfFailIfNoPeerCert", {sslvrfFailIfNoPeerCert}},
      {u"sslvrfClientOnce sslvrfPeer", {sslvrfPeer, sslvrfClientOnce}},
      {u"peer", {}},
  };
  for (const auto& [text, set] : flags) EXPECT_EQ(TvxIndy::GetSSLVerifyMode(text), set) << vx::test::u8(text);

  EXPECT_EQ(TvxIndy::GetIPVersion("::1"), Id_IPv6);
  // A zone suffix does not matter, since a colon anywhere decides for IPv6.
  EXPECT_EQ(TvxIndy::GetIPVersion("fe80::1%eth0"), Id_IPv6);
  EXPECT_EQ(TvxIndy::GetIPVersion("127.0.0.1"), Id_IPv4);
  EXPECT_EQ(TvxIndy::GetIPVersion(""), Id_IPv4);
}

}  // namespace
