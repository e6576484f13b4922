#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/http/http_client.h"
#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/http_server.h"
#include "platform/http/test_certificates_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

// The TLS version a bare OpenSSL client negotiates with 127.0.0.1:port when
// it offers at most max_version; 0 when the handshake fails.
int negotiated_version(uint16_t port, int max_version) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(context, max_version);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int version = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) version = SSL_version(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
  SSL_CTX_free(context);
  return version;
}

class HttpTlsTest : public ::testing::Test {
 protected:
  // A TLS server on 127.0.0.1 with the test's server certificate.
  void start(const TlsSettings& changes, bool expect_start = true) {
    HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    settings.tls = changes;
    if (settings.tls->cert_file.empty()) settings.tls->cert_file = certs_.server_cert;
    if (settings.tls->key_file.empty()) settings.tls->key_file = certs_.server_key;
    server_ = std::make_unique<HttpServer>(settings);
    server_->set_handler([](const HttpServerRequest&, HttpServerResponse& response) { response.body = "secret"; });
    EXPECT_EQ(bool(server_->start()), expect_start);
  }
  HttpClientResult get(const HttpClientSettings& settings, const std::string& scheme = "https") {
    HttpClientRequest request;
    request.url = scheme + "://127.0.0.1:" + std::to_string(server_->bound_port()) + "/";
    return HttpClient(settings).perform(request);
  }
  HttpClientSettings client(const std::string& root, bool verify, bool with_cert) {
    HttpClientSettings settings;
    settings.tls = TlsSettings();
    settings.tls->root_cert_file = root;
    settings.verify_server = verify;
    if (with_cert) {
      settings.tls->cert_file = certs_.client_cert;
      settings.tls->key_file = certs_.client_key;
    }
    return settings;
  }

  test::TempDir folder_ {"vx-tls-"};
  test::TestCertificates certs_ = test::make_test_certificates(folder_.folder());
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpTlsTest, ClientChecksTheServerUnlessToldNotTo) {
  start({});
  struct Case {
    const char* name;
    std::string root;
    bool verify;
    bool ok;
  };
  const Case cases[] = {
      {"trusted root file", certs_.ca_cert, true, true},
      {"no root file", "", true, false},
      {"no root file, checks off", "", false, true},
      {"wrong root file, checks off", certs_.client_cert, false, true},
  };
  for (const Case& c : cases) {
    const HttpClientResult result = get(client(c.root, c.verify, false));
    EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error;
    if (c.ok) {
      EXPECT_EQ(result.body, "secret") << c.name;
    }
  }
  // Without TLS settings a client refuses https.
  EXPECT_FALSE(get(HttpClientSettings()).ok);
}

TEST_F(HttpTlsTest, ServerThatRequiresClientCertificatesRefusesClientsWithout) {
  TlsSettings settings;
  settings.root_cert_file = certs_.ca_cert;
  settings.verify_mode = {sslvrfPeer, sslvrfFailIfNoPeerCert};
  settings.verify_depth = 2;
  start(settings);
  EXPECT_FALSE(get(client(certs_.ca_cert, true, false)).ok);
  const HttpClientResult result = get(client(certs_.ca_cert, true, true));
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.body, "secret");
}

TEST_F(HttpTlsTest, KeyWithPassPhraseLoadsOnlyWithIt) {
  TlsSettings settings;
  settings.key_file = certs_.server_key_encrypted;
  settings.password = "wrong";
  start(settings, false);
  settings.password = test::TestCertificates::kPassPhrase;
  start(settings);
  EXPECT_TRUE(get(client(certs_.ca_cert, true, false)).ok);
}

TEST_F(HttpTlsTest, NothingBelowTls12IsNegotiated) {
  TlsSettings settings;
  settings.method = sslvTLSv1_1;
  settings.versions = {sslvTLSv1_1, sslvSSLv3};
  start(settings);
  EXPECT_GE(negotiated_version(server_->bound_port(), 0), TLS1_2_VERSION);
  EXPECT_EQ(negotiated_version(server_->bound_port(), TLS1_1_VERSION), 0);
}

}  // namespace
}  // namespace vx
