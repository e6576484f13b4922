#include "platform/http/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vx {
namespace {

Status tls_error(const std::string& step, const std::string& path) {
  unsigned long code = ERR_get_error();
  std::string reason = code != 0 ? ERR_reason_error_string(code) ? ERR_reason_error_string(code) : "unknown"
                                 : "unknown";
  ERR_clear_error();
  return Status::Error(step + " (" + reason + ")", path, EINVAL);
}

int pass_phrase(char* buffer, int size, int, void* user_data) {
  const auto* password = static_cast<const std::string*>(user_data);
  if (password == nullptr || size <= 0) return 0;
  const int length = static_cast<int>(std::min<size_t>(password->size(), static_cast<size_t>(size)));
  std::memcpy(buffer, password->data(), static_cast<size_t>(length));
  return length;
}

Status load_certificate(SSL_CTX* context, const TlsSettings& settings) {
  if (SSL_CTX_use_certificate_chain_file(context, settings.cert_file.c_str()) != 1)
    return tls_error("load certificate", settings.cert_file);
  const std::string& key_file = settings.key_file.empty() ? settings.cert_file : settings.key_file;
  SSL_CTX_set_default_passwd_cb(context, pass_phrase);
  SSL_CTX_set_default_passwd_cb_userdata(context, const_cast<std::string*>(&settings.password));
  const bool loaded = SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) == 1;
  SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
  SSL_CTX_set_default_passwd_cb(context, nullptr);
  if (!loaded) return tls_error("load private key", key_file);
  if (SSL_CTX_check_private_key(context) != 1) return tls_error("check private key", key_file);
  return Status::Ok();
}

Status load_trusted(SSL_CTX* context, const TlsSettings& settings, TlsRole role) {
  if (!settings.root_cert_file.empty()) {
    if (SSL_CTX_load_verify_locations(context, settings.root_cert_file.c_str(), nullptr) != 1)
      return tls_error("load root certificates", settings.root_cert_file);
    if (role == TlsRole::server) {
      if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(settings.root_cert_file.c_str()))
        SSL_CTX_set_client_CA_list(context, names);
    }
  }
  size_t start = 0;
  while (start <= settings.verify_dirs.size()) {
    size_t end = settings.verify_dirs.find(';', start);
    if (end == std::string::npos) end = settings.verify_dirs.size();
    const std::string folder = settings.verify_dirs.substr(start, end - start);
    if (!folder.empty() && SSL_CTX_load_verify_locations(context, nullptr, folder.c_str()) != 1)
      return tls_error("load verify folder", folder);
    start = end + 1;
  }
  return Status::Ok();
}

}  // namespace

Status configure_tls_context(ssl_ctx_st* context, const TlsSettings& settings, TlsRole role) {
  ERR_clear_error();
  // Every version the settings can name lies at or below TLS 1.2, which is
  // the floor: the range is always TLS 1.2 up to the newest.
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, 0) != 1)
    return tls_error("set protocol range", "");
  if (!settings.cert_file.empty()) {
    if (Status status = load_certificate(context, settings); !status) return status;
  }
  if (!settings.cipher_list.empty() && SSL_CTX_set_cipher_list(context, settings.cipher_list.c_str()) != 1)
    return tls_error("set cipher list", settings.cipher_list);
  if (Status status = load_trusted(context, settings, role); !status) return status;
  const bool peer = settings.verify_mode.contains(sslvrfPeer);
  if (role == TlsRole::server) {
    int flags = peer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE;
    if (settings.verify_mode.contains(sslvrfFailIfNoPeerCert)) flags |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    if (settings.verify_mode.contains(sslvrfClientOnce)) flags |= SSL_VERIFY_CLIENT_ONCE;
    SSL_CTX_set_verify(context, flags, nullptr);
  }
  if (settings.verify_depth > 0 && (role == TlsRole::server || peer))
    SSL_CTX_set_verify_depth(context, settings.verify_depth);
  return Status::Ok();
}

}  // namespace vx
