// TvxNet: network helpers of the configuration layer. This file's part: the
// URLs of the commands between the family's programs (root URL, command and
// the parameter list in one of the URL encodings of TvxCipher) and the
// parsing of a received query, with the percent-encoding helpers of scripts
// and HTTP paths. Class methods only; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"

class TvxNet {
 public:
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
};
