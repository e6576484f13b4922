// TvxCipher: the string ciphers and the URL-parameter encodings of the
// system. Short texts are enciphered with the DES component (des.h, ECB, the
// printable text form) under a caller's key, under the private-key prefix
// and a caller's key, or as logon strings ("$$$" under the logon key, the
// form in which passwords are stored). Every command between the family's
// programs carries its parameters in one of the URL encodings (plain,
// base64, strong, mega, service, internal; dcw is only decoded).
//
// The keys, the fixed identifier and the dcw tables come from the key ring
// (key_ring.h); where one is needed and the ring is not available, the
// method raises "key ring not available (...)" unless its description says
// otherwise. Logon strings and the strong and enciphered encodings hide
// texts from readers of the store, export files and URLs; they do not
// protect against anyone who holds the key ring.
//
// Class methods only; every call makes its own DES component: safe on any
// thread.
#pragma once

#include <string>
#include <vector>

#include "runtime/cipher_records.h"

class TvxCipher {
 public:
  // The string cipher under PassKey; the empty text when EncString or
  // PassKey is empty. DecodeString passes the DES component's errors on.
  static std::string DecodeString(const std::string& EncString, const std::string& PassKey);
  static std::string EncodeString(const std::string& EncString, const std::string& PassKey);
  // The string cipher under the private-key prefix followed by PassKey; the
  // empty text when PassKey is empty.
  static std::string DecodePrivateString(const std::string& EncString, const std::string& PassKey);
  static std::string EncodePrivateString(const std::string& EncString, const std::string& PassKey);
  // The plain text of a logon string; a text that deciphers without the
  // marker (a password kept in plain) comes back unchanged. Never raises:
  // any failure, a missing key ring included, gives the empty text.
  static std::string DecodeLogon(const std::string& EncString);
  // "$$$" and the text under the logon key; the empty text stays empty.
  static std::string EncodeLogon(const std::string& EncString);
  // The dcw decoder: a shift cipher over the 71 symbols of the dcw tables;
  // characters outside the cipher alphabet are dropped.
  static std::string DCWEncDecoder(const std::string& Value);
  // The key for the fixed identifier, the empty text for any other.
  static std::string GenPassKeyLogon(const std::string& SecuID);
  static std::string GenerateCommonEncryptionKey(const std::string& SecuID);
  static std::string GenerateCommonSecurityKey(const std::string& SecuID);

  // The query text (without "?") of a parameter list, each element "name",
  // "name=" or "name=value". Raises "unsupported encoding" for dcw with at
  // least one element.
  static std::string EncodeUrlParams(const std::vector<std::u16string>& Parameters, TvxCipherEncoding Encoding);
  // The parameters of a query text; Encoding receives the kind it was sent
  // in (unchanged for the empty text). Raises "url expired" for an
  // enciphered list older than the ring's maximum age for its kind, and
  // passes on the cipher's errors for a "data" value that is no cipher text.
  static TvxCipherUrlParams DecodeUrlParams(const std::string& UrlParamStr, TvxCipherEncoding& Encoding);
  static std::string GenPassKeyMega(const std::string& SecuID);
  static std::string GenPassKeyService(const std::string& SecuID);
  static std::string GenPassKeyInternal(const std::string& SecuID);
};
