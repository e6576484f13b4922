// TvxHTTP: the HTTP client facade. One request and one answer object,
// reused by every call, sent through one of three engines: the Indy client
// calls (raise for a status outside 2xx), the internet client transfers
// (never raise for a status) and the platform client (false for a status
// outside 2xx; no redirects, no cookies, certificates checked). Answers in
// gzip are inflated. Its members are the script interface of the class.
// One thread at a time per object; every call makes its own client.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/http_request.h"
#include "config/http_response.h"
#include "foundation/enum_names.h"
#include "foundation/enumerations.h"

#define VX_MEMBERS_TvxHTTPEngine(X) X(vxHTTPEngine_Indy) X(vxHTTPEngine_WinInet) X(vxHTTPEngine_System)
VX_ENUM(TvxHTTPEngine, VX_MEMBERS_TvxHTTPEngine)

class TvxHTTP : public TObject {
 public:
  // Engine vxHTTPEngine_WinInet, new request and answer, then Clear.
  TvxHTTP();
  ~TvxHTTP() override;
  TvxHTTP(const TvxHTTP&) = delete;
  TvxHTTP& operator=(const TvxHTTP&) = delete;

  // Duration 0, answer and request cleared.
  void Clear();
  // Through the selected engine.
  bool Get(const std::u16string& AUrl);
  // Indy: POST or PUT by the request's Command (others raise "unsupported
  // http command"); internet client: the request's CommandStr as verb;
  // platform: PUT.
  bool Put(const std::u16string& AUrl);
  // Always through the platform client.
  bool Post(const std::u16string& AUrl);
  bool Delete(const std::u16string& AUrl);
  bool Options(const std::u16string& AUrl);
  bool Head(const std::u16string& AUrl);
  bool Trace(const std::u16string& AUrl);
  bool Patch(const std::u16string& AUrl);
  // The platform client; raises "unknown http command" for a command other
  // than HEAD, GET, POST, DELETE, PUT, TRACE, OPTIONS and PATCH; true for a
  // 2xx status.
  bool Execute(const std::u16string& AUrl, TvxHTTPCommands ACommandType);
  // One call with the Indy engine: each "Name: value" line of Header set
  // on the request (a line without ":" as value of the empty name), GET or
  // else PUT/POST by CommandType; the answer's body. Raises "server
  // returned an error (" + code + ")" for a status outside 2xx.
  static std::string Perform(const std::u16string& AUrl, const std::vector<std::string>& Header,
                             const TvxHTTPCommands CommandType, const std::string& ContentText,
                             const std::string& ContentType);

  TvxHTTPEngine Engine() const { return FEngine; }
  void SetEngine(TvxHTTPEngine Value) { FEngine = Value; }
  TvxHTTPResponse& Response() { return *FResponse; }
  TvxHTTPRequest& Request() { return *FRequest; }
  // Milliseconds of the last call.
  uint32_t Duration() const { return FDuration; }

 private:
  // Runs one call of the Indy or internet client engine with the answer's
  // code and header lines and takes its body; code and lines are handed
  // back also when it raises.
  void RunEngine(const std::function<std::string(int32_t&, std::string&)>& call);
  // Header lines as received into the answer's headers, its content type
  // and encoding.
  void ReadRawHeader();
  void Inflate();

  uint32_t FTicks = 0;
  TvxHTTPEngine FEngine = vxHTTPEngine_WinInet;
  std::unique_ptr<TvxHTTPResponse> FResponse;
  std::unique_ptr<TvxHTTPRequest> FRequest;
  uint32_t FDuration = 0;
};
