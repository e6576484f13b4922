// TvxBase64: MIME Base64 (RFC 2045 alphabet, "=" padding) for byte strings
// that travel inside text: document exchange blobs, configuration exports,
// HTTP authorisation headers, script functions. Stateless; safe on any thread.
#pragma once

#include <string>

class TvxBase64 {
 public:
  // Base64 text of the bytes; with `Format` in lines of 76 characters joined
  // by CR LF (no line break at the end).
  static std::string StrToBase64(const std::string& InText, bool Format);
  // The bytes of Base64 text. Every character outside the alphabet ("=",
  // line breaks, blanks, anything else) is skipped; never raises.
  static std::string Base64ToStr(const std::string& InText);
};
