// TvxNet: class methods for what travels over HTTP as text: the multipart
// body reader and the raw-header field reader (net_multipart.cpp), the
// cross-site-scripting check and style templates (net_web_text.cpp), and
// the style-sheet and script compressors (net_compress.cpp).
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "config/multi_part.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

class TvxNet {
 public:
  // --- Multipart bodies and raw headers (net_multipart.cpp) ---

  // Reads the parts of a multipart/form-data body whose first line is the
  // boundary. False for an empty body (MultiParts untouched), a first line
  // that is empty or has no line break, and a malformed part (the parts read
  // so far stay in MultiParts).
  static bool ParseMultiPartData(std::string& Data, TMultiParts& MultiParts, bool LowerCaseContentType);
  // The index of the first part named Param (ASCII case ignored); -1 when none.
  static int32_t GetMultiPartId(TMultiParts& MultiParts, const std::string& Param);
  // The Data of that part, or Default.
  static std::string GetMultiPartData(TMultiParts& MultiParts, const std::string& Param, const std::string& Default);
  // The value of the part's header line HeaderKey (case ignored), or Default.
  static std::u16string GetMultiPartHeaderValue(const TMultiPart& MultiPart, const std::u16string& HeaderKey,
                                                const std::u16string& Default);
  // The trimmed value after the first occurrence of Param (ASCII case
  // ignored, found anywhere, so "Length" finds "Content-Length") up to the
  // line's end; empty when Param does not occur.
  static std::string GetHttpRawHeaderValue(const std::string& Param, const std::string& Header);

  // --- Web text functions (net_web_text.cpp, net_compress.cpp) ---

  // Refuses TestString with Exception "found possible XSS attack!" when a
  // normalised copy holds an attack token (AttackFlags as comma text, else
  // the full or the short built-in list); gives it back, entity-quoted when
  // QuoteString, except the characters in AllowedChars. With ErrorWhenQuote
  // a text that quoting lengthened is refused as well. A token heuristic
  // that scripts rely on as it is: it is not an HTML sanitiser.
  static std::u16string XSSProtection(const std::u16string& TestString, bool QuoteString, bool ErrorWhenQuote,
                                      const std::u16string& AllowedChars, bool FullTest,
                                      const std::u16string& AttackFlags);
  // Fills every "[@NAME(default)]" with the value of NAME in StyleDefinition
  // (upper-case keys), else with the default; a "[@" without "]" stays.
  static std::string ApplyStyle(const TvxDictionary<std::u16string, Variant>& StyleDefinition,
                                const std::string& CSSorJavaScript);
  // One line of style sheet: comments removed, "/*! ... */" comments kept
  // on lines of their own.
  static std::u16string CompressCSS(const std::u16string& CSS);
  // Lines joined by one blank, comments removed, kept comments on lines of
  // their own; strings and regular expressions are left intact.
  static std::u16string CompressJavaScript(const std::u16string& JavaScript);
};
