// The client calls of TvxIndy on clients of the process-wide class factory.
#include <array>
#include <string_view>

#include "config/process_class_factory.h"
#include "config/vx_indy.h"
#include "platform/classes/stream.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

// The headers an answer keeps as fields of its own; the custom list holds
// the others.
constexpr std::array<std::string_view, 19> kFieldHeaders = {
    "Cache-Control",   "Connection",       "Content-Disposition", "Content-Encoding", "Content-Language",
    "Content-Length",  "Content-Range",    "Content-Type",        "Date",             "ETag",
    "Expires",         "Last-Modified",    "Location",            "Pragma",           "Proxy-Authenticate",
    "Server",          "Set-Cookie",       "Transfer-Encoding",   "WWW-Authenticate"};

bool is_field_header(std::string_view line) {
  const std::string name = vx::ascii_upper_copy(line.substr(0, line.find(':')));
  for (std::string_view field : kFieldHeaders)
    if (name == vx::ascii_upper_copy(field)) return true;
  return false;
}

std::string header_list(const std::vector<std::string>& lines, TvxHTTPHeaderType type) {
  std::string text;
  for (const std::string& line : lines) {
    if (type == vxHHT_Custom && is_field_header(line)) continue;
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string read_all(TStream& stream) {
  stream.SetPosition(0);
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// One exchange on a new client of the factory; code and header list are
// handed back before a failure raises. The answer is held in memory: the
// factory's client is limited to its answer size, and the call (beyond
// sending its body) to its call time-out.
std::string call(const std::u16string& url, const char* method, const std::string* body,
                 const std::u16string& content_type, int32_t& code, std::string& raw_header,
                 TvxHTTPHeaderType header_type) {
  const std::shared_ptr<const TvxClassFactory> factory = vx::process_class_factory();
  const std::unique_ptr<vx::HttpClient> client = factory->CreateHttpClient(url);
  vx::HttpClientRequest request;
  request.method = method;
  request.url = vx::utf16_to_utf8(url);
  if (body != nullptr) {
    request.body = *body;
    request.headers.push_back("Content-Type: " + vx::utf16_to_ansi(content_type));
  }
  vx::HttpClientResult result = client->perform(request);
  code = result.status_code;
  raw_header = header_list(result.raw_headers, header_type);
  if (!result.ok) throw Exception(result.error);
  if (std::to_string(code).front() != '2')
    throw Exception("HTTP response code " + std::to_string(code) + " - " + result.status_text);
  return std::move(result.body);
}

}  // namespace

std::string TvxIndy::HTTPGet(const std::u16string& AUrl, int32_t& ResponseCode, std::string& RawHeader,
                             TvxHTTPHeaderType HeaderType) {
  return call(AUrl, "GET", nullptr, u"", ResponseCode, RawHeader, HeaderType);
}

bool TvxIndy::HTTPGet(const std::u16string& AUrl, TStream& FileStream, int32_t& ResponseCode,
                      std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  const std::string body = call(AUrl, "GET", nullptr, u"", ResponseCode, RawHeader, HeaderType);
  FileStream.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
  return true;
}

std::string TvxIndy::HTTPGet(const std::u16string& AUrl, int32_t& ResponseCode) {
  std::string header;
  return HTTPGet(AUrl, ResponseCode, header, vxHHT_Raw);
}

std::string TvxIndy::HTTPGet(const std::u16string& AUrl) {
  int32_t code = 0;
  return HTTPGet(AUrl, code);
}

std::string TvxIndy::HTTPPut(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                             int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return call(AUrl, "PUT", &ContentStr, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string TvxIndy::HTTPPut(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                             int32_t& ResponseCode) {
  std::string header;
  return HTTPPut(AUrl, ContentStr, ContentType, ResponseCode, header, vxHHT_Raw);
}

std::string TvxIndy::HTTPPut(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                             int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  std::string content = read_all(ContentStream);
  return HTTPPut(AUrl, content, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string TvxIndy::HTTPPut(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                             int32_t& ResponseCode) {
  std::string header;
  return HTTPPut(AUrl, ContentStream, ContentType, ResponseCode, header, vxHHT_Raw);
}

std::string TvxIndy::HTTPPost(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                              int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return call(AUrl, "POST", &ContentStr, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string TvxIndy::HTTPPost(const std::u16string& AUrl, std::string& ContentStr, const std::u16string& ContentType,
                              int32_t& ResponseCode) {
  std::string header;
  return HTTPPost(AUrl, ContentStr, ContentType, ResponseCode, header, vxHHT_Raw);
}

std::string TvxIndy::HTTPPost(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                              int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  std::string content = read_all(ContentStream);
  return HTTPPost(AUrl, content, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string TvxIndy::HTTPPost(const std::u16string& AUrl, TStream& ContentStream, const std::u16string& ContentType,
                              int32_t& ResponseCode) {
  std::string header;
  return HTTPPost(AUrl, ContentStream, ContentType, ResponseCode, header, vxHHT_Raw);
}
