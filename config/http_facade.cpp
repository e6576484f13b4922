// TvxHTTP: construction, the Indy and internet client engines, Perform and
// the answer's post-processing. The platform engine is http_platform_engine.cpp.
#include <algorithm>

#include "config/gzip_stream.h"
#include "config/http_answer_limits.h"
#include "config/vx_http.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// Name and value of a header line, split at its first ":" and trimmed; a
// line without ":" is the value of the empty name.
std::pair<std::string, std::string> header_pair(const std::string& line) {
  // Only the first colon splits, so a value keeps its own: "Host: a:80" gives "Host" and "a:80".
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return {std::string(), vx::trim_copy(line)};
  return {vx::trim_copy(line.substr(0, colon)), vx::trim_copy(line.substr(colon + 1))};
}

}  // namespace

TvxHTTP::TvxHTTP() : FResponse(std::make_unique<TvxHTTPResponse>()), FRequest(std::make_unique<TvxHTTPRequest>()) {
  Clear();
}

TvxHTTP::~TvxHTTP() = default;

void TvxHTTP::Clear() {
  FDuration = 0;
  FResponse->Clear();
  FRequest->Clear();
}

// Stores each line of FRawHeader as a response header, then fills the content type and encoding
// from them. RunEngine calls it before Inflate, which decides by that encoding.
void TvxHTTP::ReadRawHeader() {
  const std::string& raw = FResponse->FRawHeader;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find_first_of("\r\n", start);
    // A last line without a break ends at raw.size(). The compare below is still valid at that
    // position, and start then moves past the end, which stops the loop.
    if (end == std::string::npos) end = raw.size();
    const auto [name, value] = header_pair(raw.substr(start, end - start));
    FResponse->SetHeader(vx::ansi_to_utf16(name), value);
    // One line break: CR LF, LF or CR.
    start = end + (raw.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  FResponse->SetContentType(vx::ansi_to_utf16(FResponse->Header(u"Content-Type")));
  FResponse->FContentEncoding = vx::ansi_to_utf16(FResponse->Header(u"Content-Encoding"));
}

// The inflated answer is held like the answer itself: it stops at the
// smaller of "MaxAnswerSize" and the process's gzip cap.
void TvxHTTP::Inflate() {
  // Compared in lower case, so "GZIP" counts too. Any other encoding, such as deflate, leaves the
  // body as received.
  if (vx::ascii_lower_copy(FResponse->ContentEncoding()) != u"gzip") return;
  uint64_t cap = vx::gzip_limits_setting().get().max_inflated_bytes;
  const uint64_t answer_cap = vx::process_max_answer_bytes();
  // An answer cap of 0 means none and must not reach min, which would turn it into a cap of zero
  // bytes. With 1 MiB against a gzip cap of 1 GiB the result is 1 MiB.
  if (answer_cap > 0) cap = std::min(cap, answer_cap);
  // gzip_inflate raises beyond the cap before SetContentText runs, so the response then still
  // holds the compressed body.
  FResponse->SetContentText(vx::gzip_inflate(FResponse->ContentText(), cap));
}

// Runs one engine call and moves its results into the response. Code and header lines start from
// the response's present values, so whatever the engine leaves unset stays as it was. An exception
// passes on to the caller with the body untouched.
void TvxHTTP::RunEngine(const std::function<std::string(int32_t&, std::string&)>& call) {
  int32_t code = FResponse->Code();
  std::string raw = FResponse->FRawHeader;
  std::string body;
  try {
    body = call(code, raw);
  } catch (...) {
    // Code and header lines reach the answer also when the engine raises.
    FResponse->SetCode(code);
    FResponse->FRawHeader = raw;
    throw;
  }
  FResponse->SetCode(code);
  FResponse->FRawHeader = raw;
  // The body must be stored before Inflate, which reads it from the response and replaces it
  // there.
  FResponse->SetContentText(body);
  ReadRawHeader();
  Inflate();
}

bool TvxHTTP::Get(const std::u16string& AUrl) {
  FTicks = vx::tick_count();
  switch (FEngine) {
    case vxHTTPEngine_Indy:
      RunEngine([&](int32_t& code, std::string& raw) { return TvxIndy::HTTPGet(AUrl, code, raw, vxHHT_Raw); });
      break;
    case vxHTTPEngine_WinInet: {
      const std::string request_header = FRequest->RawHeader();
      RunEngine([&](int32_t& code, std::string& raw) { return TvxNet::HTTPGet(AUrl, code, request_header, raw); });
      break;
    }
    case vxHTTPEngine_System:
      return Execute(AUrl, vxHC_Get);
  }
  // Reached by Indy and WinInet only; the platform engine has returned with Execute's own result,
  // which can be false.
  FDuration = vx::tick_count() - FTicks;
  return true;
}

// The engines treat the request's command differently: Indy takes POST and PUT only, WinInet sends
// whatever verb CommandStr gives, and the platform engine sends PUT regardless.
bool TvxHTTP::Put(const std::u16string& AUrl) {
  FTicks = vx::tick_count();
  switch (FEngine) {
    case vxHTTPEngine_Indy: {
      const TvxHTTPCommands command = FRequest->Command();
      // Checked before RunEngine, so a refused command sends nothing and leaves the response
      // alone.
      if (command != vxHC_Post && command != vxHC_Put) throw Exception("unsupported http command");
      std::string content = FRequest->ContentText();
      RunEngine([&](int32_t& code, std::string& raw) {
        return command == vxHC_Post
                   ? TvxIndy::HTTPPost(AUrl, content, FRequest->ContentType(), code, raw, vxHHT_Raw)
                   : TvxIndy::HTTPPut(AUrl, content, FRequest->ContentType(), code, raw, vxHHT_Raw);
      });
      break;
    }
    case vxHTTPEngine_WinInet: {
      std::string content = FRequest->ContentText();
      const std::string request_header = FRequest->RawHeader();
      const std::string verb = FRequest->CommandStr();
      RunEngine([&](int32_t& code, std::string& raw) {
        return TvxNet::HTTPPutBuffer(AUrl, content, code, request_header, raw, verb);
      });
      break;
    }
    case vxHTTPEngine_System:
      return Execute(AUrl, vxHC_Put);
  }
  FDuration = vx::tick_count() - FTicks;
  return true;
}

bool TvxHTTP::Post(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Post); }
bool TvxHTTP::Delete(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Delete); }
bool TvxHTTP::Options(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Options); }
bool TvxHTTP::Head(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Head); }
bool TvxHTTP::Trace(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Trace); }
bool TvxHTTP::Patch(const std::u16string& AUrl) { return Execute(AUrl, vxHC_Patch); }

// Works on a TvxHTTP of its own, so calls share no request or response. Commands other than GET go
// through Put on Indy, so anything but POST and PUT raises "unsupported http command".
std::string TvxHTTP::Perform(const std::u16string& AUrl, const std::vector<std::string>& Header,
                             const TvxHTTPCommands CommandType, const std::string& ContentText,
                             const std::string& ContentType) {
  TvxHTTP http;
  for (const std::string& line : Header) {
    const auto [name, value] = header_pair(line);
    http.Request().SetHeader(vx::ansi_to_utf16(name), value);
  }
  http.Request().SetContentText(ContentText);
  http.Request().SetContentType(vx::ansi_to_utf16(ContentType));
  // Put reads the command from the request, so it has to be set before the call.
  http.Request().SetCommand(CommandType);
  http.SetEngine(vxHTTPEngine_Indy);
  if (CommandType == vxHC_Get) {
    http.Get(AUrl);
  } else {
    http.Put(AUrl);
  }
  const int32_t code = http.Response().Code();
  // Indy raises by itself for a status such as 404; this check covers codes that come back without
  // an exception.
  if (!TvxNet::CheckHTTPResponseCode(code))
    throw Exception("server returned an error (" + std::to_string(code) + ")");
  return http.Response().ContentText();
}
