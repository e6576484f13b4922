#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/vx_net.h"
#include "testing/basic_test_util.h"

namespace {

using Parts = std::vector<int32_t>;

TEST(NetAddresses, GetIPFromStrReadsPartsWithoutExpansion) {
  struct Case {
    std::u16string text;
    TvxIPType type;
    Parts parts;
  } cases[] = {
      {u"192.168.1.*", vxIPv4, {192, 168, 1, -1, -1, -1, -1, -1}},
      {u"::1", vxIPv6, {0, 0, 1, -1, -1, -1, -1, -1}},
      {u"", vxIPUnknown, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {u" 10.0.x.1 ", vxIPv4, {10, 0, -1, 1, -1, -1, -1, -1}},
      {u"fe80:0:ab:*", vxIPv6, {0xfe80, 0, 0xab, -1, -1, -1, -1, -1}},
      {u"1.2.3.4.5.6.7.8.9", vxIPv4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"localhost", vxIPUnknown, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    const TvxIPAddress address = TvxNet::GetIPFromStr(c.text);
    EXPECT_EQ(address.IPType, c.type) << vx::test::u8(c.text);
    EXPECT_EQ(address.OctetArray, c.parts) << vx::test::u8(c.text);
  }
  EXPECT_EQ(TvxNet::GetIPFromStr(u" 10.0.0.1 ").Address, u"10.0.0.1");
}

TEST(NetAddresses, GetIPListFromStrSplitsAtEverySeparator) {
  TvxIPRanges list(3);
  EXPECT_TRUE(TvxNet::GetIPListFromStr(u"10.0.0.1\r\n192.168.1.*", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Address, u"192.168.1.*");
  EXPECT_TRUE(TvxNet::GetIPListFromStr(u"10.0.0.1;::1,1.2.3.4;", list));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].IPType, vxIPv6);
  EXPECT_EQ(list[3].IPType, vxIPUnknown);
  EXPECT_TRUE(TvxNet::GetIPListFromStr(u"  ", list));
  EXPECT_TRUE(list.empty());
}

TEST(NetAddresses, IsIPInRangeMatchesTheEntriesAddressTexts) {
  struct Case {
    std::u16string list, ip;
    bool in;
  } cases[] = {
      {u"10.0.0.1;192.168.1.*", u"192.168.1.77", true},
      {u"10.0.0.1;192.168.1.*", u"192.168.2.1", false},
      {u"10.0.0.1;192.168.1.*", u"::ffff:192.168.1.77", true},
      {u"10.0.0.1;192.168.1.*", u"0:0:0:0:0:ffff:c0a8:14d", true},
      {u"::ffff:10.0.0.1", u"10.0.0.1", true},
      {u"192.168", u"192.168.9.9", true},
      {u"192.168.1.x", u"192.168.1.77", false},
      {u"192.168.1.", u"192.168.1.77", false},
      {u"2001:db8::1", u"2001:db8:0:1::5", false},
      {u"2001:db8::1", u"2001:DB8:0:0:0:0:0:1", true},
      {u"2001:db8:*:*:*:*:*:*", u"2001:db8::5", true},
      {u"2001:db8::1", u"192.168.1.77", false},
      {u"192.168.1.*", u"fe80::1", false},
      {u"*.*.*.*", u"not an address", false},
      {u"*.*.*.*", u"1.2.3.*", false},
      {u"10.0.0.1", u"10.0.0.1.5", false},
  };
  for (const Case& c : cases) {
    TvxIPRanges list;
    TvxNet::GetIPListFromStr(c.list, list);
    EXPECT_EQ(TvxNet::IsIPInRange(c.ip, list), c.in) << vx::test::u8(c.ip) << " in " << vx::test::u8(c.list);
  }
}

TEST(NetAddresses, LocalHostSpellings) {
  for (const std::u16string ip : {u"127.0.0.1", u"::1", u"0:0:0:0:0:0:0:1",
                                   u"0000:0000:0000:0000:0000:0000:0000:0001", u"LOCALHOST", u"localhost"})
    EXPECT_TRUE(TvxNet::IsLocalHost(ip)) << vx::test::u8(ip);
  for (const std::u16string ip : {u"127.0.0.2", u" 127.0.0.1", u"::0:1", u""})
    EXPECT_FALSE(TvxNet::IsLocalHost(ip)) << vx::test::u8(ip);
}

TEST(NetAddresses, LocalAddressesAreIPv4AndNotLoopbackOnlyWhenTheHostHasOthers) {
  TStringList list;
  ASSERT_TRUE(TvxNet::GetLocalIP(list));
  ASSERT_GT(list.Count(), 0);
  for (int32_t i = 0; i < list.Count(); ++i) {
    in_addr address {};
    EXPECT_EQ(::inet_pton(AF_INET, vx::test::u8(list[i]).c_str(), &address), 1) << vx::test::u8(list[i]);
  }
  EXPECT_EQ(TvxNet::GetSingleLocalIP(), list[0]);
}

TEST(NetUrlParts, ServerPortAndPath) {
  struct Case {
    std::u16string url, server;
    uint16_t port;
    std::u16string path;
    bool https;
  } cases[] = {
      {u"http://host/a/b?x=1", u"host", 0, u"/a/b?x=1", false},
      {u"HTTPS://host:8443", u"host", 8443, u"/", true},
      {u"https://host:8443/p", u"host", 8443, u"/p", true},
      {u"http://host:/p", u"host", 0, u"/p", false},
      {u"http://host:80x/p", u"host", 0, u"/p", false},
      {u"http://host:99999/", u"host", 0, u"/", false},
      {u"xhost:81/q", u"host", 81, u"/q", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxNet::GetServerFromUrl(c.url), c.server) << vx::test::u8(c.url);
    EXPECT_EQ(TvxNet::GetPortFromUrl(c.url), c.port) << vx::test::u8(c.url);
    EXPECT_EQ(TvxNet::GetPathFromUrl(c.url), c.path) << vx::test::u8(c.url);
    EXPECT_EQ(TvxNet::IsHTTPSUrl(c.url), c.https) << vx::test::u8(c.url);
  }
}

TEST(NetUrlParts, PortIsFreeSeesAListener) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int32_t port = ntohs(address.sin_port);
  EXPECT_FALSE(TvxNet::PortIsFree(port));
  ::close(fd);
  EXPECT_TRUE(TvxNet::PortIsFree(port));
  EXPECT_FALSE(TvxNet::PortIsFree(70000));
}

TEST(NetUrlParts, PrepareXMLStringAndStatusTest) {
  std::u16string text = u"a\tb & 'c' <d> \"e\"\r\n\x01";
  EXPECT_TRUE(TvxNet::PrepareXMLString(text, false));
  EXPECT_EQ(text, u"a b &amp; &apos;c&apos; &lt;d&gt; &quot;e&quot;\r\n ");
  std::u16string cdata = u"a\tb & 'c'";
  EXPECT_TRUE(TvxNet::PrepareXMLString(cdata, true));
  EXPECT_EQ(cdata, u"a b & 'c'");
  for (int32_t code : {199, 300, 0, -200, 2000}) EXPECT_FALSE(TvxNet::CheckHTTPResponseCode(code)) << code;
  for (int32_t code : {200, 204, 299}) EXPECT_TRUE(TvxNet::CheckHTTPResponseCode(code)) << code;
}

}  // namespace
