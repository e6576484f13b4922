// TvxBase64: MIME Base64 (RFC 2045 alphabet, "=" padding) for byte strings
// that travel inside text: document exchange blobs, configuration exports,
// HTTP authorisation headers, script functions. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TvxBase64 {
 public:
  // Base64 text of the bytes; with `Format` in lines of 76 characters joined
  // by CR LF (no line break at the end).
  static std::string StrToBase64(const std::string& InText, bool Format);
  // The bytes of Base64 text. Every character outside the alphabet ("=",
  // line breaks, blanks, anything else) is skipped; never raises.
  static std::string Base64ToStr(const std::string& InText);
  // The same bytes written to out, which holds at least
  // Base64DecodedMax(InText.size()) bytes (for a buffer that need not be
  // zero-filled first); returns how many were written.
  static size_t Base64Decode(std::string_view InText, char* out);
  static size_t Base64DecodedMax(size_t chars) { return chars / 4 * 3 + 3; }
};
