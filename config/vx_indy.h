// TvxIndy: the system's HTTP calls and answers. Client calls GET, PUT and
// POST on a client of the process-wide class factory, handing back status
// code and one header list also when they raise (indy_client.cpp); the
// answers of the servers: status texts, gzip, extra header lines, files of
// the public folder, a TvxHTTPResponse as answer, and a received request
// as TvxHTTPRequest (indy_server.cpp); the parsers of the TLS option texts
// kept in the registry and the configuration store and of the IP version of
// an address (indy_tls_options.cpp). Texts are compared upper-cased;
// unknown option texts give fixed defaults. Stateless; client calls run on
// any thread, a server answer in its connection's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "platform/http/tls_settings.h"

class TStream;
class TvxHTTPRequest;
class TvxHTTPResponse;
namespace vx {
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace vx

class TvxIndy {
 public:
  // --- Client calls (indy_client.cpp) ---
  //
  // A status whose decimal form does not begin with "2" raises Exception
  // "HTTP response code " + code + " - " + status text; a transport failure
  // raises Exception with the transport's message. Either way ResponseCode
  // and RawHeader are handed back first. RawHeader: the raw header lines
  // (vxHHT_Raw) or those the client keeps no field for (vxHHT_Custom), each
  // ended by CR LF.
  static std::string HTTPGet(const std::u16string& AUrl, int32_t& ResponseCode, std::string& RawHeader,
                             TvxHTTPHeaderType HeaderType);
  // The body is written to the caller's stream at its position; true.
  static bool HTTPGet(const std::u16string& AUrl, TStream& FileStream, int32_t& ResponseCode, std::string& RawHeader,
                      TvxHTTPHeaderType HeaderType);
  static std::string HTTPGet(const std::u16string& AUrl, int32_t& ResponseCode);
  static std::string HTTPGet(const std::u16string& AUrl);
  // The whole of ContentStream (from its start) as body.
  static std::string HTTPPut(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                             int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType);
  static std::string HTTPPut(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                             int32_t& ResponseCode);
  static std::string HTTPPut(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                             int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType);
  static std::string HTTPPut(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                             int32_t& ResponseCode);
  static std::string HTTPPost(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                              int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType);
  static std::string HTTPPost(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                              int32_t& ResponseCode);
  static std::string HTTPPost(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                              int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType);
  static std::string HTTPPost(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                              int32_t& ResponseCode);

  // --- Server answers (indy_server.cpp) ---

  // Code, status text, content type and character set; the content as it
  // is, or with Compress as gzip at CompressionLevel (0 none, 1 fastest,
  // 2 default, 3 and every other value best). True.
  static bool SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                              const std::u16string& ContentType, const std::u16string& Charset, bool Compress,
                              int32_t CompressionLevel);
  // Each entry of CustomHeaders is one complete header line; no compression.
  static bool SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                              const std::vector<std::string>& CustomHeaders, const std::u16string& ContentType,
                              const std::u16string& Charset);
  // A file: FileName, else the request's document path after "/pub/"
  // below the public folder (a path that leads out of it, holds NUL or "\"
  // gives 404 "Not Found"); content type by extension, Expires days ahead.
  static bool SetHTTPResponse(const vx::HttpServerRequest& ARequestInfo, vx::HttpServerResponse& AResponseInfo,
                              const std::u16string& FileName, int32_t Expires);
  // The object's headers, code, content, content type and character set.
  static bool SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, TvxHTTPResponse& AResponse);
  static std::string GetPostStreamString(const vx::HttpServerRequest& ARequestInfo);
  // A new request object for the received request; the caller owns it.
  static std::unique_ptr<TvxHTTPRequest> GetHTTPRequestObject(const vx::HttpServerRequest& ARequestInfo);
  // The request line's path, "?" and the query when there is one.
  static std::string GetRequestURI(const vx::HttpServerRequest& ARequestInfo);
  // TLS is linked in, never unloaded: nothing to do; true.
  static bool ReInitializeSSL();

  // --- Option texts (indy_tls_options.cpp) ---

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
