// TvxIndy: the parsers of the TLS option texts kept in the registry and the
// configuration store (methods, version lists, modes, verify flags) and of
// the IP version of an address, as the class factory applies them to the
// servers and clients it builds. Texts are compared upper-cased; unknown
// texts give fixed defaults. Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/http/tls_settings.h"

class TvxIndy {
 public:
  // "SSLV2" ... "TLSV1_2"; any other text gives sslvTLSv1_1.
  static TIdSSLVersion GetSSLMethod(const std::u16string& Value);
  // Empty: {sslvTLSv1_1}. Else "[" and "]" removed and each ","-separated
  // item, untrimmed, through GetSSLMethod.
  static TIdSSLVersions GetSSLVersions(const std::u16string& Value);
  // "UNASSIGNED", "CLIENT", "SERVER", "BOTH"; any other text gives sslmServer.
  static TIdSSLMode GetSSLMode(const std::u16string& Value);
  // One flag for each of "VRFPEER", "VRFFAILIFNOPEERCERT", "VRFCLIENTONCE"
  // found anywhere in the text.
  static TIdSSLVerifyModeSet GetSSLVerifyMode(const std::u16string& Value);
  // Id_IPv6 when the address contains ":".
  static TIdIPVersion GetIPVersion(const std::string& IP);
};
