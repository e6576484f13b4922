// The TLS settings of one HTTP server or client: the network pack's TLS
// versions, modes and verify flags with their sets, the IP versions of a
// binding, and the files, pass phrase and checks of one TLS endpoint.
// Used by the HTTP server and client of this folder and by the class
// factory that fills them. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

enum TIdSSLVersion : uint8_t { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1, sslvTLSv1_1, sslvTLSv1_2 };
enum TIdSSLMode : uint8_t { sslmUnassigned, sslmClient, sslmServer, sslmBoth };
enum TIdSSLVerifyMode : uint8_t { sslvrfPeer, sslvrfFailIfNoPeerCert, sslvrfClientOnce };
enum TIdIPVersion : uint8_t { Id_IPv4, Id_IPv6 };

namespace vx {

// A set of members of a small enumeration, one bit per ordinal.
template <class E>
class FlagSet {
 public:
  constexpr FlagSet() noexcept = default;
  constexpr FlagSet(std::initializer_list<E> members) noexcept {
    for (E member : members) include(member);
  }
  constexpr bool contains(E member) const noexcept { return (bits_ >> static_cast<unsigned>(member)) & 1u; }
  constexpr void include(E member) noexcept { bits_ |= 1u << static_cast<unsigned>(member); }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  friend constexpr bool operator==(FlagSet, FlagSet) noexcept = default;

 private:
  uint32_t bits_ = 0;
};

}  // namespace vx

using TIdSSLVersions = vx::FlagSet<TIdSSLVersion>;
using TIdSSLVerifyModeSet = vx::FlagSet<TIdSSLVerifyMode>;

namespace vx {

// File names and texts are UTF-8. Whatever the method and versions say, no
// connection is made below TLS 1.2 (TLS 1.3 allowed).
struct TlsSettings {
  std::string cert_file;       // PEM certificate (chain) of this endpoint
  std::string key_file;        // PEM private key
  std::string password;        // pass phrase of the key, in clear
  std::string cipher_list;     // OpenSSL cipher list; empty for the default
  std::string root_cert_file;  // PEM file of trusted certificates
  std::string verify_dirs;     // folders of hashed certificates, ";"-separated
  TIdSSLVersion method = sslvTLSv1_2;
  TIdSSLVersions versions {sslvTLSv1_2};
  TIdSSLMode mode = sslmUnassigned;
  int32_t verify_depth = 0;  // 0: the library's default depth
  TIdSSLVerifyModeSet verify_mode;
};

}  // namespace vx
