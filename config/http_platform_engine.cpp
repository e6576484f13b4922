// TvxHTTP::Execute: the platform engine of the client facade.
#include "config/http_platform_settings.h"
#include "config/vx_http.h"
#include "platform/datetime/clock.h"
#include "platform/http/http_client.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The method of a command with its body rule; null for the others.
const char* method_of(TvxHTTPCommands command, bool& sends_body) {
  sends_body = false;
  switch (command) {
    case vxHC_Head: return "HEAD";
    case vxHC_Get: return "GET";
    case vxHC_Delete: return "DELETE";
    case vxHC_Trace: return "TRACE";
    case vxHC_Options: return "OPTIONS";
    default: break;
  }
  sends_body = true;
  switch (command) {
    case vxHC_Post: return "POST";
    case vxHC_Put: return "PUT";
    case vxHC_Patch: return "PATCH";
    default: return nullptr;
  }
}

}  // namespace

bool TvxHTTP::Execute(const std::u16string& AUrl, TvxHTTPCommands ACommandType) {
  FTicks = vx::tick_count();
  // The duration also counts a call that raised.
  struct Timer {
    TvxHTTP& http;
    ~Timer() { http.FDuration = vx::tick_count() - http.FTicks; }
  } timer {*this};

  bool sends_body = false;
  const char* method = method_of(ACommandType, sends_body);
  if (method == nullptr) throw Exception("unknown http command");
  const vx::HttpClient client(vx::platform_client_settings(AUrl));

  TvxHTTPRequest& request = *FRequest;
  request.WriteClientHeaders("VELMO MOSREL");
  const TvxHTTPAuthentication& credentials = request.Authentication();
  if (credentials.AuthType == vxHAT_Bearer)
    request.SetHeader(u"Authorization", "Bearer " + vx::utf16_to_ansi(credentials.Token));
  vx::HttpClientRequest call;
  call.method = method;
  call.url = vx::utf16_to_utf8(AUrl);
  TStringList names;
  request.GetHeaderList(names);
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::string name = vx::utf16_to_ansi(names[i]);
    // A request sent without its body must not announce one: the server
    // would wait for bytes that never come.
    if (!sends_body && vx::ascii_lower_copy(name) == "content-length") continue;
    call.headers.push_back(name + ": " + request.Header(names[i]));
  }
  if (sends_body) call.body = request.ContentText();

  vx::HttpClientResult result = client.perform(call);
  if (!result.ok) throw Exception(result.error);

  TvxHTTPResponse& response = *FResponse;
  response.SetContentText(result.body);
  response.SetCode(result.status_code);
  std::string content_type, charset;
  response.FContentEncoding.clear();
  for (const std::string& line : result.raw_headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = vx::trim_copy(line.substr(0, colon));
    const std::string value = vx::trim_copy(line.substr(colon + 1));
    response.SetHeader(vx::ansi_to_utf16(name), value);
    const std::string lower = vx::ascii_lower_copy(name);
    if (lower == "content-type") content_type = value;
    if (lower == "content-encoding") response.FContentEncoding = vx::ansi_to_utf16(value);
  }
  // The MIME type without parameters; the character set from its "charset=".
  const size_t semicolon = content_type.find(';');
  const std::string lower_type = vx::ascii_lower_copy(content_type);
  const size_t at = lower_type.find("charset=", semicolon == std::string::npos ? content_type.size() : semicolon);
  if (at != std::string::npos) {
    charset = vx::trim_copy(content_type.substr(at + 8, content_type.find(';', at) - (at + 8)));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
      charset = charset.substr(1, charset.size() - 2);
  }
  response.SetContentType(vx::ansi_to_utf16(vx::trim_copy(content_type.substr(0, semicolon))));
  response.SetCharSet(charset);
  Inflate();
  return response.Code() / 100 == 2;
}
