// TvxNet: class methods for what travels over HTTP as text: the URLs of the
// commands between the family's programs (root URL, command and the
// parameter list in one of the URL encodings of TvxCipher), the parsing of a
// received query and the percent-encoding helpers (net_urls.cpp); the
// multipart body reader and the raw-header field reader (net_multipart.cpp),
// the cross-site-scripting check and style templates (net_web_text.cpp), and
// the style-sheet and script compressors (net_compress.cpp); the local
// addresses, address patterns and ranges (net_addresses.cpp); URL parts,
// the port test, XML-safe texts and the status test (net_url_parts.cpp);
// the transfers of the internet client profile (net_transfers.cpp).
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/multi_part.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

// The progress procedure of a file upload: bytes sent so far, the file
// size; setting Abort stops the upload.
using TvxHTTPProgressProc = void (*)(const std::u16string& AFile, uint32_t AmtSent, uint32_t TotalAmt, bool& Abort);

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
  // Tokens inside inserted values are filled as well; a style that holds its
  // own token stops after 10,000 replacements or once the text is longer
  // than 16 times its start length (at least 16 * 4096), as it then stands.
  static std::string ApplyStyle(const TvxDictionary<std::u16string, Variant>& StyleDefinition,
                                const std::string& CSSorJavaScript);
  // One line of style sheet: comments removed, "/*! ... */" comments kept
  // on lines of their own.
  static std::u16string CompressCSS(const std::u16string& CSS);
  // Lines joined by one blank, comments removed, kept comments on lines of
  // their own; strings and regular expressions are left intact.
  static std::u16string CompressJavaScript(const std::u16string& JavaScript);

  // --- Addresses (net_addresses.cpp) ---

  // Adds the IPv4 addresses of the host name, in the resolver's order; when
  // it gives loopback addresses only, the non-loopback IPv4 addresses of
  // the interfaces follow. False when the name does not resolve.
  static bool GetLocalIP(TStrings& IPList);
  // The first of them, or "127.0.0.1".
  static std::u16string GetSingleLocalIP();
  // Type by ":" (IPv6) or "." (IPv4); up to 8 parts, decimal for IPv4 and
  // hexadecimal for IPv6, "*" and invalid parts -1, empty parts 0, missing
  // parts -1; "::" is not expanded.
  static TvxIPAddress GetIPFromStr(const std::u16string& IP);
  // One entry per item separated by ";", "," or CR LF (a final separator
  // gives a last entry of type unknown). Always true.
  static bool GetIPListFromStr(const std::u16string& List, TvxIPRanges& IPList);
  // Whether IP matches an entry of IPList, read from the entries' Address
  // texts: "::" expanded, an IPv4-mapped address (either side) as IPv4,
  // "*" matches any part, missing trailing parts of an IPv4 entry match
  // anything; an entry with another part that is no number matches nothing.
  static bool IsIPInRange(const std::u16string& IP, TvxIPRanges& IPList);
  // "127.0.0.1", the three spellings of "::1", or "localhost" in any case.
  static bool IsLocalHost(const std::u16string& IP);

  // --- URL parts and small tests (net_url_parts.cpp) ---
  //
  // The URL parts read the text after the first "//" (a text without "//"
  // from its second character on); the authority ends at the next "/".

  static bool IsHTTPSUrl(const std::u16string& AUrl);
  // The number after the authority's first ":", 0 when none or invalid.
  static uint16_t GetPortFromUrl(const std::u16string& AUrl);
  static std::u16string GetServerFromUrl(const std::u16string& AUrl);
  // From the "/" after the authority, query included; "/" when none.
  static std::u16string GetPathFromUrl(const std::u16string& AUrl);
  // Whether a listening socket can be opened on Port on every interface.
  static bool PortIsFree(int32_t Port);
  // Controls below 32 other than CR and LF become blanks; unless IsCData,
  // "&", "<", ">", '"' and "'" become entities. True.
  static bool PrepareXMLString(std::u16string& Data, bool IsCData);
  // 200 to 299.
  static bool CheckHTTPResponseCode(int32_t Code);

  // --- Transfers of the internet client profile (net_transfers.cpp) ---
  //
  // Agent "VELMO 5.2", the proxies of the environment, no caching,
  // redirects followed, certificates checked (TLS 1.2 at least), the
  // time-outs of the process-wide class factory. An HTTP status never
  // raises; the raw header lines start with the status line, each ended by
  // CR LF.

  // Raises "internet open url exception code " + the transport's error
  // number when no answer came.
  static std::string HTTPGet(const std::u16string& AUrl, int32_t& AResponseCode, const std::string& ARequestHeader,
                             std::string& AResponseHeader);
  static std::string HTTPGet(const std::u16string& AUrl, int32_t& AResponseCode);
  // ABuffer as body with the verb ACommand. Raises "http send request
  // exception code " + number when no answer came.
  static std::string HTTPPutBuffer(const std::u16string& AUrl, std::string& ABuffer, int32_t& AResponseCode,
                                   const std::string& ARequestHeader, std::string& AResponseHeader,
                                   const std::string& ACommand);
  static std::string HTTPPutBuffer(const std::u16string& AUrl, std::string& ABuffer, int32_t& AResponseCode);
  // PUT of the file in blocks of 4096 bytes, Progress after each block;
  // true when every byte went. Raises "file handle exception code " +
  // errno when the file does not open, "http response code " + number +
  // " (" + message + ")" when no answer came (not after an abort). Deletes
  // the file after a 2xx answer when DelFile.
  static bool HTTPPutFile(const std::u16string& AUrl, const std::u16string& AFile, int32_t& AResponseCode,
                          std::string& AResponseHeader, TvxHTTPProgressProc Progress, bool DelFile);
  static bool HTTPPutFile(const std::u16string& AUrl, const std::u16string& AFile, int32_t& AResponseCode,
                          TvxHTTPProgressProc Progress, bool DelFile);
};
