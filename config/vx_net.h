// TvxNet: class methods for what travels over HTTP as text: the URLs of the
// commands between the family's programs (root URL, command and the
// parameter list in one of the URL encodings of TvxCipher), the parsing of a
// received query and the percent-encoding helpers (net_urls.cpp); the
// multipart body reader and the raw-header field reader (net_multipart.cpp),
// the cross-site-scripting check and style templates (net_web_text.cpp), and
// the style-sheet and script compressors (net_compress.cpp).
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/multi_part.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

class TvxNet {
 public:
  // --- URLs and URL parameters ---

  // Root URL with a final "/", the command as given, then "?" and the
  // encoded parameters when these are not empty. Passes the encoders'
  // exceptions on.
  static std::string BuildUrl(const std::u16string& RootUrl, const std::u16string& URI,
                              const std::vector<std::u16string>& Parameters, TvxEncoding Encoding);
  // Root URL with a final "/" and the command without one leading "/".
  static std::string BuildUrl(const std::u16string& RootUrl, const std::u16string& URI);
  // Scheme, host (the local fully qualified name when empty), ":" and the
  // port when above 0; only with a command follow "/", the command and the
  // encoded parameters.
  static std::string BuildUrl(bool HTTPS, const std::u16string& Host, int32_t Port, const std::u16string& URI,
                              const std::vector<std::u16string>& Parameters, TvxEncoding Encoding);
  // Scheme, host and port as above, then always "/" and the command as given.
  static std::string BuildUrl(bool HTTPS, const std::u16string& Host, int32_t Port, const std::string& URI);
  // The URL with a final "/"; the empty text stays empty.
  static std::u16string CheckRootUrlSuffix(const std::u16string& Url);

  // The parameters of a query text (TvxCipher::DecodeUrlParams) and the
  // encoding they came in; "url expired" and the decoder's other exceptions
  // pass on.
  static TvxUrlParams ParseUrlParams(const std::string& UrlParamStr, TvxEncoding& Encoding);
  // The first parameter of that name (compared upper-cased): its Value, or
  // with RawValue its undecoded value; Default when there is none.
  static std::u16string GetUrlParamValue(const std::u16string& Param, const TvxUrlParams& UrlParams,
                                         const std::u16string& Default, bool RawValue);
  static std::string GetRawUrlParamValue(const std::u16string& Param, const TvxUrlParams& UrlParams,
                                         const std::string& Default);
  static bool UrlParamExists(const std::u16string& Param, const TvxUrlParams& UrlParams);

  // UTF-8 with every byte outside "A-Z a-z 0-9 - . / : _ ~" as "%XX".
  static std::string PercentEncode(const std::u16string& Text);
  // "%XX" (either case) and "%uXXXX" decoded once, left to right, then the
  // bytes read as UTF-8 (invalid sequences and lone surrogate halves give
  // U+FFFD; a "%u" pair of surrogate halves gives its character).
  static std::u16string PercentDecode(const std::string& Text);
  // Every byte outside "A-Z a-z 0-9 - . _" as "%XX".
  static std::string EncodeUrlPart(const std::string& Url);
  // UTF-8 with every byte outside "* - . _", the digits and letters as "%XX".
  static std::string EncodeUrlPartW(const std::u16string& Url);
  // Upper-case "%XX" decoded code by code from 255 down to 0.
  static std::string DecodeUrlPart(const std::string& Text);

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
