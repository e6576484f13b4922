#include "config/vx_class_factory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "config/vx_config_manager.h"
#include "foundation/vx_registry.h"
#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/test_certificates_test_util.h"
#include "platform/process/child_process.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_console_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// An installation with a SQLite system database, a key ring of the test and
// helpers for the client options in the registry and values in the store.
class ClassFactoryTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    const std::string ring = ring_folder_.folder() + "vxkeyring.json";
    vx::test::write_file(ring, vx::test::test_key_ring_json(2));
    chmod(ring.c_str(), 0600);
    setenv("VX_KEYRING", ring.c_str(), 1);
    vx::reload_key_ring();
  }
  void TearDown() override {
    unsetenv("VX_KEYRING");
    vx::reload_key_ring();
    InstalledLayoutTest::TearDown();
  }
  void set_client_value(const std::u16string& name, Variant value) {
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\HTTP\\", name, value, true));
  }
  void set_store_value(const std::u16string& node, const std::u16string& name, const Variant& value) {
    TvxConfigManager store(true, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(node, name, value)) << u8(store.Message);
  }
  static std::u16string logon(const std::string& text) { return vx::ansi_to_utf16(TvxCipher::EncodeLogon(text)); }

  vx::test::TempDir ring_folder_ {"vx-ring-"};
};

TEST_F(ClassFactoryTest, ClientOptionsComeFromTheRegistryWithTheirDefaults) {
  {
    TvxClassFactory factory;
    const TvxHttpClientOptions& client = factory.HttpClientOptions;
    EXPECT_EQ(client.ReadTimeout, 300000);
    EXPECT_EQ(client.ConnectTimeout, 5000);
    EXPECT_EQ(client.RedirectMaximum, 2);
    EXPECT_FALSE(client.HandleRedirects);
    EXPECT_EQ(client.MaxAuthRetries, 1);
    EXPECT_FALSE(client.AllowCookies);
    EXPECT_FALSE(client.SSL.Active);
    EXPECT_EQ(client.SSL.Method, sslvTLSv1_2);
    EXPECT_EQ(client.SSL.SSLVersions, TIdSSLVersions {sslvTLSv1_2});
    EXPECT_EQ(client.SSL.Mode, sslmBoth);
    EXPECT_EQ(client.SSL.VerifyDepth, 1);
    EXPECT_TRUE(client.SSL.VerifyMode.empty());
    EXPECT_TRUE(factory.VerifyServerCertificate);
    EXPECT_EQ(factory.Version, "2.0.0");

    const auto plain = factory.CreateHttpClient(u"http://127.0.0.1/");
    EXPECT_EQ(plain->settings().read_timeout_ms, 300000u);
    EXPECT_EQ(plain->settings().connect_timeout_ms, 5000u);
    EXPECT_FALSE(plain->settings().follow_redirects);
    EXPECT_EQ(plain->settings().max_redirects, 2);
    EXPECT_FALSE(plain->settings().cookies);
    EXPECT_FALSE(plain->settings().tls.has_value());
    EXPECT_TRUE(factory.CreateHttpClient(u"HTTPS://127.0.0.1/")->settings().tls.has_value());
    EXPECT_FALSE(factory.CreateHttpClient(u"xhttps://127.0.0.1/")->settings().tls.has_value());
  }
  set_client_value(u"UseSSL", Variant(true));
  set_client_value(u"ReadTimeout", Variant(int32_t {1000}));
  set_client_value(u"CallTimeout", Variant(int32_t {2000}));
  set_client_value(u"MaxAnswerSize", Variant(int32_t {4096}));
  set_client_value(u"AllowCookies", Variant(true));
  set_client_value(u"BoundIP", Variant(u"127.0.0.1"));
  set_client_value(u"BoundPortMin", Variant(int32_t {0x10000 + 21000}));  // taken as a 16-bit port
  set_client_value(u"BoundPortMax", Variant(int32_t {21010}));
  set_client_value(u"Password", Variant(logon("key secret")));
  set_client_value(u"Method", Variant(u"tlsv1_1"));
  set_client_value(u"SSLVersions", Variant(u"[TLSv1_1,TLSv1_2]"));
  set_client_value(u"Mode", Variant(u"Client"));
  set_client_value(u"VerifyMode", Variant(u"sslvrfPeer"));
  set_client_value(u"VerifyDepth", Variant(int32_t {4}));
  set_client_value(u"VerifyServerCertificate", Variant(false));
  TvxClassFactory factory;
  const TvxHttpClientOptions& client = factory.HttpClientOptions;
  EXPECT_TRUE(client.SSL.Active);
  EXPECT_EQ(client.ReadTimeout, 1000);
  EXPECT_EQ(client.CallTimeout, 2000);
  EXPECT_EQ(client.MaxAnswerSize, 4096);
  EXPECT_TRUE(client.AllowCookies);
  EXPECT_EQ(u8(client.SSL.Password), "key secret");
  EXPECT_EQ(client.SSL.Method, sslvTLSv1_1);
  EXPECT_EQ(client.SSL.SSLVersions, (TIdSSLVersions {sslvTLSv1_1, sslvTLSv1_2}));
  EXPECT_EQ(client.SSL.Mode, sslmClient);
  EXPECT_EQ(client.SSL.VerifyMode, TIdSSLVerifyModeSet {sslvrfPeer});
  EXPECT_FALSE(factory.VerifyServerCertificate);
  const auto built = factory.CreateHttpClient(u"http://127.0.0.1/");
  const vx::HttpClientSettings& settings = built->settings();
  ASSERT_TRUE(settings.tls.has_value());
  EXPECT_EQ(settings.tls->password, "key secret");
  EXPECT_EQ(settings.tls->verify_depth, 4);
  EXPECT_EQ(settings.read_timeout_ms, 1000u);
  EXPECT_TRUE(settings.cookies);
  EXPECT_EQ(settings.bound_ip, "127.0.0.1");
  EXPECT_EQ(settings.bound_port_min, 21000);
  EXPECT_EQ(settings.bound_port_max, 21010);
  EXPECT_FALSE(settings.verify_server);
}

TEST_F(ClassFactoryTest, StoreOptionsLoadOnTopOfTheDefaults) {
  install();
  const std::u16string http = u"/velmo/Software/Basics/HTTP";
  set_store_value(http, u"Binding1", Variant(u"127.0.0.1"));
  set_store_value(http, u"Binding2", Variant(u"::1"));
  set_store_value(http, u"binding3", Variant(u"10.0.0.1"));
  set_store_value(http, u"MaxConnections", Variant(int32_t {7}));
  set_store_value(http, u"TerminateWaitTime", Variant(int32_t {250}));
  set_store_value(http, u"MaxConnectionsPerAddress", Variant(int32_t {3}));
  set_store_value(http, u"HeaderTimeOut", Variant(int32_t {5000}));
  set_store_value(http, u"MaxBodyMemory", Variant(int32_t {64}));
  set_store_value(http, u"MaxRequestParameters", Variant(int32_t {25}));
  set_store_value(http + u"/SSL", u"Password", Variant(logon("server secret")));
  set_store_value(http + u"/SSL", u"VerifyMode", Variant(u"[sslvrfPeer]"));
  TvxClassFactory factory;
  factory.LoadV4Configuration();
  const TvxHttpServerOptions& server = factory.HttpServerOptions;
  ASSERT_EQ(server.Bindings.size(), 2u);
  EXPECT_EQ(server.Bindings[0].IP, "127.0.0.1");
  EXPECT_EQ(server.Bindings[0].IPVersion, Id_IPv4);
  EXPECT_EQ(server.Bindings[1].IP, "::1");
  EXPECT_EQ(server.Bindings[1].IPVersion, Id_IPv6);
  EXPECT_EQ(server.MaxConnections, 7);
  EXPECT_EQ(server.TerminateWaitTime, 250u);
  EXPECT_EQ(server.MaximumHeaderLineCount, 1024);
  EXPECT_EQ(server.SessionTimeOut, 0u);
  EXPECT_FALSE(server.SSL.Active);
  EXPECT_EQ(u8(server.SSL.Password), "server secret");
  EXPECT_EQ(server.SSL.Mode, sslmServer);
  EXPECT_EQ(server.SSL.VerifyDepth, 1);
  EXPECT_EQ(server.SSL.VerifyMode, TIdSSLVerifyModeSet {sslvrfPeer});
  // No syslog and SNMP nodes: the defaults stand.
  EXPECT_FALSE(factory.SysLogClientOptions.Active);
  EXPECT_EQ(u8(factory.SysLogClientOptions.Server), "localhost");
  EXPECT_EQ(factory.SysLogClientOptions.Port, 514);
  EXPECT_EQ(factory.SysLogClientOptions.Facility, 16);
  EXPECT_FALSE(factory.SNMPClientOptions.Active);
  EXPECT_EQ(u8(factory.SNMPClientOptions.Server), "localhost");
  EXPECT_EQ(factory.SNMPClientOptions.Port, 162);
  const auto syslog = factory.CreateSysLogClient();
  EXPECT_FALSE(syslog->connected());
  EXPECT_EQ(syslog->host, "localhost");
  EXPECT_EQ(syslog->port, 514);
  EXPECT_EQ(syslog->receive_timeout_ms, 2000u);

  // The built server copies the options: both bindings on one port.
  const auto built = factory.CreateHttpServer(0, true);
  ASSERT_TRUE(built->active());
  EXPECT_EQ(built->settings().max_connections, 7);
  EXPECT_EQ(built->settings().max_connections_per_peer, 3);
  EXPECT_EQ(built->settings().header_timeout_ms, 5000u);
  EXPECT_EQ(built->settings().max_body_memory_bytes, uint64_t {64} << 20);
  EXPECT_EQ(built->settings().max_parameters, 25u);
  EXPECT_EQ(built->settings().bindings.size(), 2u);
  EXPECT_FALSE(built->settings().tls.has_value());

  // Syslog and SNMP nodes reach the console tools.
  set_store_value(u"/velmo/Software/Basics/SysLog", u"Active", Variant(true));
  set_store_value(u"/velmo/Software/Basics/SysLog", u"Server", Variant(u"127.0.0.1"));
  set_store_value(u"/velmo/Software/Basics/SysLog", u"Facility", Variant(int32_t {3}));
  set_store_value(u"/velmo/Software/Basics/SysLog", u"ReceiveTimeOut", Variant(int32_t {700}));
  set_store_value(u"/velmo/Software/Basics/SNMP", u"Port", Variant(int32_t {1162}));
  TvxConsoleTools tools(false);
  EXPECT_FALSE(factory.UpdateMosrelServiceConsoleTools(nullptr));
  ASSERT_TRUE(factory.UpdateMosrelServiceConsoleTools(&tools));
  EXPECT_TRUE(tools.SysLogActive);
  EXPECT_EQ(u8(tools.SysLogServer), "127.0.0.1");
  EXPECT_EQ(tools.SysLogFacility, 3);
  EXPECT_EQ(tools.SysLogTimeOut, 700u);
  EXPECT_EQ(tools.SysLogPort, 514);
  EXPECT_FALSE(tools.SNMPActive);
  EXPECT_EQ(u8(tools.SNMPServer), "localhost");
  EXPECT_EQ(tools.SNMPPort, 1162);
}

TEST_F(ClassFactoryTest, StoreWithoutConnectionLeavesTheOptionsSilently) {
  install(u"Provider=SQLite;Data Source=/nonexistent-vx-folder/system.db", false);
  TvxClassFactory factory;
  factory.HttpServerOptions.Bindings = {{"127.0.0.1", Id_IPv4}};
  factory.SysLogClientOptions.Port = 1514;
  EXPECT_NO_THROW(factory.LoadV4Configuration());
  EXPECT_EQ(factory.HttpServerOptions.Bindings.size(), 1u);
  EXPECT_EQ(factory.SysLogClientOptions.Port, 1514);
}

TEST_F(ClassFactoryTest, TlsServerAndClientsFromTheOptions) {
  install();
  vx::test::TempDir folder {"vx-factory-tls-"};
  const vx::test::TestCertificates certs = vx::test::make_test_certificates(folder.folder());
  const std::u16string tls = u"/velmo/Software/Basics/HTTP/SSL";
  set_store_value(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
  set_store_value(tls, u"Active", Variant(true));
  set_store_value(tls, u"CertFile", Variant(vx::utf8_to_utf16(certs.server_cert)));
  set_store_value(tls, u"KeyFile", Variant(vx::utf8_to_utf16(certs.server_key_encrypted)));
  set_store_value(tls, u"Password", Variant(logon(vx::test::TestCertificates::kPassPhrase)));
  set_store_value(tls, u"Method", Variant(u"TLSv1_1"));
  set_store_value(tls, u"SSLVersions", Variant(u"[TLSv1_1]"));
  TvxClassFactory server_factory;
  server_factory.LoadV4Configuration();
  const auto server = server_factory.CreateHttpServer(0, false);
  server->set_handler([](const vx::HttpServerRequest&, vx::HttpServerResponse& response) { response.body = "hi"; });
  ASSERT_TRUE(server->start());  // the key loads with the decoded phrase
  const std::u16string url = u"https://127.0.0.1:" + vx::utf8_to_utf16(std::to_string(server->bound_port())) + u"/";

  struct Case {
    const char* name;
    std::u16string root;
    bool verify;
    bool ok;
  };
  const Case cases[] = {
      {"root certificate file", vx::utf8_to_utf16(certs.ca_cert), true, true},
      {"system store only", u"", true, false},
      {"checks switched off", u"", false, true},
  };
  for (const Case& c : cases) {
    set_client_value(u"RootCertFile", Variant(c.root));
    set_client_value(u"VerifyServerCertificate", Variant(c.verify));
    TvxClassFactory factory;
    vx::HttpClientRequest request;
    request.url = u8(url);
    const vx::HttpClientResult result = factory.CreateHttpClient(url)->perform(request);
    EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error;
  }
}

// Run as a child of ConsoleToolsOfAServiceInstance with its start parameters:
// reports the console tools' fields.
TEST_F(ClassFactoryTest, ConsoleToolsChildReport) {
  if (getenv("VX_FACTORY_CHILD") == nullptr) GTEST_SKIP() << "runs as a child process only";
  TvxClassFactory factory;
  factory.TechAppName = "vxkespsrv";
  const auto tools = factory.CreateMosrelServiceConsoleTools();
  std::cout << "\nREPORT mutex=" << u8(tools->MutexName) << "\nREPORT log=" << u8(tools->LogFile)
            << "\nREPORT token=" << tools->InstanceToken << "\nREPORT service=" << tools->AsService << "\n";
}

TEST_F(ClassFactoryTest, ConsoleToolsOfAServiceInstance) {
  if (getenv("VX_FACTORY_CHILD") != nullptr) GTEST_SKIP();
  install();
  TvxClassFactory factory;
  factory.TechAppName = "vxtool";
  factory.ServerName = "VX TOOL";
  const auto tools = factory.CreateMosrelServiceConsoleTools();
  EXPECT_EQ(tools->InstanceId, 0);
  EXPECT_FALSE(tools->AsService);
  EXPECT_EQ(u8(tools->MutexName), "vxtool-0");
  EXPECT_EQ(u8(tools->ServerName), "VX TOOL");
  EXPECT_EQ(u8(tools->ServerTechName), "vxtool");
  EXPECT_TRUE(tools->LogToFile);
  ASSERT_EQ(tools->InstanceToken.size(), 32u);
  EXPECT_EQ(tools->InstanceToken.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
  EXPECT_NE(factory.CreateMosrelServiceConsoleTools()->InstanceToken, tools->InstanceToken);

  // Started as instance 3, with the token in the environment.
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=ClassFactoryTest.ConsoleToolsChildReport", "--instanceid=3"};
  setenv("VX_FACTORY_CHILD", "1", 1);
  setenv("VX_INSTANCETOKEN", "0123456789abcdef0123456789abcdef", 1);
  std::string output;
  uint32_t code = 1;
  const bool ran = vx::run_and_capture(argv, std::chrono::milliseconds(60000), output, code);
  unsetenv("VX_FACTORY_CHILD");
  unsetenv("VX_INSTANCETOKEN");
  ASSERT_TRUE(ran);
  EXPECT_EQ(code, 0u) << output;
  std::map<std::string, std::string> report;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("REPORT ", 0) == 0) report[line.substr(7, line.find('=') - 7)] = line.substr(line.find('=') + 1);
  }
  EXPECT_EQ(report["mutex"], "vxkespsrv-3");
  EXPECT_TRUE(report["log"].ends_with("/vxkespsrv-3")) << report["log"];
  EXPECT_EQ(report["token"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(report["service"], "0");
}

}  // namespace
