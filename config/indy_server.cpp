// The server answers of TvxIndy and the received request as an object.
#include <climits>
#include <cstdlib>
#include <utility>

#include "config/gzip_stream.h"
#include "config/http_date.h"
#include "config/http_request.h"
#include "config/http_response.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/http/http_server_records.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"
#include "platform/text/trim.h"

namespace {

// These phrases go into the status line as they stand, including the blanks at the end of 203 and
// 205, which the server test compares literally. A code without a case, such as 418, gives
// "Unknown".
std::string status_text(int32_t code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-authoritative Information ";
    case 204: return "No Content";
    case 205: return "Reset Content ";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method not allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Long";
    case 414: return "Request-URI Too Long. 256 Chars max";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway timeout";
    case 505: return "HTTP version not supported";
    default: return "Unknown";
  }
}

// 0 none, 1 fastest, 2 default, 3 and every other value best.
int zlib_level(int32_t level) {
  // -1 is zlib's own marker for its default level. A negative or large level takes the last
  // branch, so 7 compresses exactly as 3 does.
  switch (level) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default: return 9;
  }
}

// The file below the public folder that a document path after "/pub/"
// names: "?" removed; NUL, "\" and ".." steps that leave the folder refuse
// it, and so does a resolved path (links followed) outside the folder.
// Empty when refused. A missing file raises, as the file serving does.
std::string public_file(const std::string& document) {
  // Five is the length of "/pub/". The prefix itself is not compared here, and a document of five
  // characters or fewer leaves an empty rest.
  std::string rest = document.size() > 5 ? document.substr(5) : std::string();
  // Removes the character and not what follows it: "css/site.css?" becomes "css/site.css", and
  // "a?b" becomes "ab".
  std::erase(rest, '?');
  // realpath takes a C string, so a NUL would cut the path short and the name resolved would
  // differ from the name examined.
  if (rest.find('\0') != std::string::npos || rest.find('\\') != std::string::npos) return {};
  // Counts how many folders below the root the walk stands. "css/../../x" goes 1, 0, -1 and is
  // refused at the second ".."; "css/../x" ends at 1 and passes. Empty steps and "." leave the
  // depth alone.
  int depth = 0;
  size_t start = 0;
  // "<=" lets an empty rest or one with a final "/" produce a last empty step; start then becomes
  // size + 1 and ends the loop.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string step = rest.substr(start, end - start);
    if (step == "..") {
      if (--depth < 0) return {};
    } else if (!step.empty() && step != ".") {
      ++depth;
    }
    start = end + 1;
  }
  // Root and rest are joined without a separator further down, so this path has to end in "/".
  const std::string root = vx::utf16_to_utf8(TvxVelmo::GetPubRootPath());
  char resolved_root[PATH_MAX];
  char resolved[PATH_MAX];
  if (::realpath(root.c_str(), resolved_root) == nullptr) return {};
  if (::realpath((root + rest).c_str(), resolved) == nullptr) throw Exception("file not found: " + document);
  // The added "/" keeps a sibling with the same beginning out: without it "/srv/pub" would also
  // match "/srv/public/x". The folder itself resolves without a final "/" and is therefore refused
  // too.
  const std::string folder = std::string(resolved_root) + "/";
  const std::string path = resolved;
  // Catches what the depth count cannot see: a link inside the folder has a harmless-looking name
  // but resolves to its target's path.
  if (path.compare(0, folder.size(), folder) != 0) return {};
  return path;
}

}  // namespace

bool TvxIndy::SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                              const std::u16string& ContentType, const std::u16string& Charset, bool Compress,
                              int32_t CompressionLevel) {
  // Built before any field is set, so an exception while compressing leaves the response as it
  // was. Empty content still gives a non-empty body here, because a gzip stream has a header and a
  // trailer.
  std::string body = Compress ? vx::gzip_compress(Content, zlib_level(CompressionLevel)) : Content;
  AResponseInfo.content_type = vx::utf16_to_ansi(ContentType);
  AResponseInfo.charset = vx::utf16_to_ansi(Charset);
  AResponseInfo.code = HTTPCode;
  AResponseInfo.reason = status_text(HTTPCode);
  AResponseInfo.content_encoding = Compress ? "gzip" : "";
  // A body and a file path are alternatives: this overload clears the path, the file overload
  // clears the body. A response that is filled twice thus keeps the later answer.
  AResponseInfo.file_path.clear();
  AResponseInfo.body = std::move(body);
  return true;
}

// The lines are appended to those already in the response, in the order given, so a second call
// adds to them instead of replacing them. The level 3 passed on has no effect while Compress is
// false.
bool TvxIndy::SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                              const std::vector<std::string>& CustomHeaders, const std::u16string& ContentType,
                              const std::u16string& Charset) {
  for (const std::string& line : CustomHeaders) AResponseInfo.custom_headers.push_back(line);
  return SetHTTPResponse(AResponseInfo, HTTPCode, Content, ContentType, Charset, false, 3);
}

// A given FileName is used as it stands and may lie anywhere; the limit to the public folder
// applies to names taken from the request's document. A refused document is answered with an empty
// 404, whereas a missing one raises from public_file.
bool TvxIndy::SetHTTPResponse(const vx::HttpServerRequest& ARequestInfo, vx::HttpServerResponse& AResponseInfo,
                              const std::u16string& FileName, int32_t Expires) {
  const std::string path = !FileName.empty() ? vx::utf16_to_utf8(FileName) : public_file(ARequestInfo.document);
  if (path.empty()) return SetHTTPResponse(AResponseInfo, 404, "", u"", u"", false, 3);
  AResponseInfo.code = 200;
  AResponseInfo.reason = status_text(200);
  AResponseInfo.content_type = vx::utf16_to_ansi(TvxFiles::GetMIMEType(vx::utf8_to_utf16(path), u"text/plain"));
  AResponseInfo.content_encoding.clear();
  AResponseInfo.expires = vx::http_date(NowUTC() + Expires);
  AResponseInfo.body.clear();
  AResponseInfo.file_path = path;
  return true;
}

// Each header of the object becomes one "Name: value" line, for example "X-Kind: object"; code,
// text, type and charset then go through the basic overload, uncompressed.
bool TvxIndy::SetHTTPResponse(vx::HttpServerResponse& AResponseInfo, TvxHTTPResponse& AResponse) {
  TStringList names;
  AResponse.GetHeaderList(names);
  for (int32_t i = 0; i < names.Count(); ++i)
    AResponseInfo.custom_headers.push_back(vx::utf16_to_ansi(names[i]) + ": " + AResponse.Header(names[i]));
  return SetHTTPResponse(AResponseInfo, AResponse.Code(), AResponse.ContentText(), AResponse.ContentType(),
                         vx::ansi_to_utf16(AResponse.CharSet()), false, 3);
}

std::string TvxIndy::GetPostStreamString(const vx::HttpServerRequest& ARequestInfo) { return ARequestInfo.body; }

// Builds the object in steps: plain fields first, then path segments, body, headers and query
// parameters. The caller owns the result, which holds the request's data independently of the HTTP
// server's record.
std::unique_ptr<TvxHTTPRequest> TvxIndy::GetHTTPRequestObject(const vx::HttpServerRequest& ARequestInfo) {
  auto request = std::make_unique<TvxHTTPRequest>();
  request->SetCommandStr(ARequestInfo.method);
  request->SetURIPath(ARequestInfo.raw_path);
  request->SetURIQueryUnparsed(ARequestInfo.query);
  request->SetURIQueryEncoding(vxENC_None);
  request->SetContentType(vx::ansi_to_utf16(ARequestInfo.content_type));
  request->SetContentEncoding(vx::ansi_to_utf16(ARequestInfo.content_encoding));
  request->FHost = vx::ansi_to_utf16(ARequestInfo.host);
  request->FIP = vx::ansi_to_utf16(ARequestInfo.peer_ip);
  // Sets an empty text for requests without a body; the real body replaces it further down.
  request->SetContentText("");
  request->SetURI(GetRequestURI(ARequestInfo));

  // Starts from an empty list, whatever the setters above have put into it.
  request->URIPathSegments().Clear();
  std::string path = ARequestInfo.raw_path;
  // The path "/" has size 1 and gives no segments.
  if (path.size() > 1) {
    // One "/" goes from each end, so "/a/b%20c/" is split as "a/b%20c" into "a" and "b c". A
    // doubled slash inside the path still yields an empty segment.
    if (path.front() == '/') path.erase(0, 1);
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t start = 0;
    for (;;) {
      const size_t end = path.find('/', start);
      // Splitting comes before decoding, so an encoded "%2F" stays inside its segment. For the
      // last segment end is npos, and npos - start still exceeds what is left, so substr runs to
      // the end.
      request->URIPathSegments().Add(TvxNet::PercentDecode(path.substr(start, end - start)));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (!ARequestInfo.body.empty()) request->SetContentText(ARequestInfo.body);
  for (const std::string& line : ARequestInfo.raw_headers) {
    // The first colon separates, so "Host: h1:80" keeps the value "h1:80". Lines without a colon
    // or with an empty name are skipped.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = vx::trim_copy(line.substr(0, colon));
    const std::string value = vx::trim_copy(line.substr(colon + 1));
    if (!name.empty()) request->SetHeader(vx::ansi_to_utf16(name), value);
  }
  // The parser reports the encoding it met through this variable, and that replaces the vxENC_None
  // set earlier.
  TvxEncoding encoding = vxENC_None;
  const TvxUrlParams params = TvxNet::ParseUrlParams(ARequestInfo.query, encoding);
  request->SetURIQueryEncoding(encoding);
  // Names are stored in upper case: "name=x%20y" is kept under "NAME" with the value "x y".
  for (const TvxUrlParam& param : params) request->SetQuery(UpperCaseCopy(param.Param), param.Value);
  return request;
}

// The "?" is added only for a non-empty query, so a request for "/a?" comes back as "/a".
std::string TvxIndy::GetRequestURI(const vx::HttpServerRequest& ARequestInfo) {
  return ARequestInfo.query.empty() ? ARequestInfo.raw_path : ARequestInfo.raw_path + "?" + ARequestInfo.query;
}

// Does no work; the result reports nothing about the state of TLS.
bool TvxIndy::ReInitializeSSL() { return true; }
