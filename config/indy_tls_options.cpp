/*
 * Turns configuration texts into the TLS and IP enumerations. No text is reported as wrong: an
 * unknown one gives a fixed default, or no flag for the verify set. Upper-casing first makes the
 * SSL texts independent of case, and the version list relies on the single-method lookup for each
 * of its items.
 */
#include "config/vx_indy.h"

#include "foundation/case_copy.h"

// The whole text has to match and blanks are not trimmed, so " TLSv1_2" and "TLS1.2" both give TLS
// 1.1.
TIdSSLVersion TvxIndy::GetSSLMethod(const std::u16string& Value) {
  const std::u16string text = UpperCaseCopy(Value);
  if (text == u"SSLV2") return sslvSSLv2;
  if (text == u"SSLV23") return sslvSSLv23;
  if (text == u"SSLV3") return sslvSSLv3;
  if (text == u"TLSV1") return sslvTLSv1;
  if (text == u"TLSV1_2") return sslvTLSv1_2;
  return sslvTLSv1_1;
}

TIdSSLVersions TvxIndy::GetSSLVersions(const std::u16string& Value) {
  if (Value.empty()) return {sslvTLSv1_1};
  std::u16string text;
  for (char16_t c : Value) {
    if (c != u'[' && c != u']') text += c;
  }
  TIdSSLVersions versions;
  size_t start = 0;
  // "[TLSv1_2,SSLv3]" loses its brackets and gives two items. An empty item counts as unknown, so
  // "[]" yields TLS 1.1; the set absorbs duplicates.
  for (;;) {
    const size_t comma = text.find(u',', start);
    versions.include(GetSSLMethod(text.substr(start, comma == std::u16string::npos ? std::u16string::npos
                                                                                   : comma - start)));
    if (comma == std::u16string::npos) return versions;
    start = comma + 1;
  }
}

TIdSSLMode TvxIndy::GetSSLMode(const std::u16string& Value) {
  const std::u16string text = UpperCaseCopy(Value);
  if (text == u"UNASSIGNED") return sslmUnassigned;
  if (text == u"CLIENT") return sslmClient;
  if (text == u"BOTH") return sslmBoth;
  return sslmServer;
}

TIdSSLVerifyModeSet TvxIndy::GetSSLVerifyMode(const std::u16string& Value) {
  const std::u16string text = UpperCaseCopy(Value);
  // Searches for parts of the text, so the "ssl" prefix, brackets and any separator are accepted.
  // "VRFFAILIFNOPEERCERT" does not contain "VRFPEER", which keeps the two flags apart.
  TIdSSLVerifyModeSet flags;
  if (text.find(u"VRFPEER") != std::u16string::npos) flags.include(sslvrfPeer);
  if (text.find(u"VRFFAILIFNOPEERCERT") != std::u16string::npos) flags.include(sslvrfFailIfNoPeerCert);
  if (text.find(u"VRFCLIENTONCE") != std::u16string::npos) flags.include(sslvrfClientOnce);
  return flags;
}

TIdIPVersion TvxIndy::GetIPVersion(const std::string& IP) {
  return IP.find(':') != std::string::npos ? Id_IPv6 : Id_IPv4;
}
