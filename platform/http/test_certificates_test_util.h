// Certificates made at test time (tests only): a CA, a server certificate
// for 127.0.0.1, ::1 and localhost and a client certificate, both signed by
// the CA, with P-256 keys as PEM files in a folder of the test; the server
// key also as a copy encrypted with a pass phrase. Single-threaded use.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace vx::test {

struct TestCertificates {
  std::string ca_cert;
  std::string server_cert;
  std::string server_key;
  std::string server_key_encrypted;  // pass phrase kPassPhrase
  std::string client_cert;
  std::string client_key;
  static constexpr const char* kPassPhrase = "pass phrase 1";
};

namespace certificates_detail {

inline EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (key == nullptr) throw std::runtime_error("key generation failed");
  return key;
}

inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("certificate extension failed");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Signed by issuer_key as issuer (itself when issuer is null).
inline X509* new_cert(EVP_PKEY* key, const char* name, long serial, X509* issuer, EVP_PKEY* issuer_key,
                      const char* alt_names) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
  X509* signer = issuer != nullptr ? issuer : cert;
  if (issuer == nullptr) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
  }
  if (alt_names != nullptr) add_extension(cert, signer, NID_subject_alt_name, alt_names);
  if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
  return cert;
}

inline void write_cert(const std::string& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "w");
  PEM_write_X509(file, cert);
  std::fclose(file);
}

inline void write_key(const std::string& path, EVP_PKEY* key, const char* pass_phrase) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (pass_phrase != nullptr) {
    PEM_write_PrivateKey(file, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, const_cast<char*>(pass_phrase));
  } else {
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
  }
  std::fclose(file);
}

}  // namespace certificates_detail

// Writes the files into folder (ending in "/").
inline TestCertificates make_test_certificates(const std::string& folder) {
  using namespace certificates_detail;
  TestCertificates files;
  files.ca_cert = folder + "ca.pem";
  files.server_cert = folder + "server.pem";
  files.server_key = folder + "server.key";
  files.server_key_encrypted = folder + "server-encrypted.key";
  files.client_cert = folder + "client.pem";
  files.client_key = folder + "client.key";
  EVP_PKEY* ca_key = new_key();
  EVP_PKEY* server_key = new_key();
  EVP_PKEY* client_key = new_key();
  X509* ca = new_cert(ca_key, "vx test ca", 1, nullptr, ca_key, nullptr);
  X509* server = new_cert(server_key, "localhost", 2, ca, ca_key, "IP:127.0.0.1,IP:::1,DNS:localhost");
  X509* client = new_cert(client_key, "vx test client", 3, ca, ca_key, nullptr);
  write_cert(files.ca_cert, ca);
  write_cert(files.server_cert, server);
  write_cert(files.client_cert, client);
  write_key(files.server_key, server_key, nullptr);
  write_key(files.server_key_encrypted, server_key, TestCertificates::kPassPhrase);
  write_key(files.client_key, client_key, nullptr);
  X509_free(ca);
  X509_free(server);
  X509_free(client);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(client_key);
  return files;
}

}  // namespace vx::test
