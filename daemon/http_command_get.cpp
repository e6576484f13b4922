// TClientManager::HttpCommandGet: the GET, HEAD and POST commands of the
// HTTP interface. Every request is counted and logged (its secrets
// masked); a browser request from another site that would have an effect
// is refused; then the source test (peers outside TrustedAddresses only
// while AcceptExternalRequests is on), the public files below "/pub/" and
// the commands. Runs on the server's connection threads; the context is
// changed only through flags, the atomic request counter and the locked
// operations of the process queue and the cluster.
#include <charconv>
#include <exception>
#include <memory>
#include <string>

#include "config/request_params.h"
#include "config/vx_html.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "daemon/client_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/exception_text.h"
#include "daemon/instance_cluster.h"
#include "daemon/request_guard.h"
#include "daemon/status_documents.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/http/http_server.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::kLocalhost;

// Days until a public file's answer expires.
constexpr int32_t kPublicFileExpiryDays = 7;

// An answer of the interface: status with its reason text, the content,
// its type and the charset "UTF-8", no compression.
void answer(vx::HttpServerResponse& response, int32_t code, const std::string& content,
            const std::u16string& content_type) {
  TvxIndy::SetHTTPResponse(response, code, content, content_type, u"UTF-8", false, 0);
}

// A number parameter: -1 when missing or not a whole number.
int32_t number_param(const TvxUrlParams& params, const char16_t* name) {
  const std::string text = vx::trim_copy(vx::utf16_to_utf8(TvxNet::GetUrlParamValue(name, params, u"", false)));
  int32_t value = -1;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return text.empty() || error != std::errc() || end != last ? -1 : value;
}

}  // namespace

void TClientManager::LogRequestLine(TvxLogInfoType Type, const std::u16string& Text, const std::u16string& Address) {
  if (context_.ConsoleTools) context_.ConsoleTools->Log(Type, Text, Address, 0, vxLOT_System);
}

void TClientManager::RefuseBrowserRequest(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response) {
  LogRequestLine(vxLog_Debug, u"browser request refused", vx::utf8_to_utf16(Request.peer_ip));
  answer(Response, 403, std::string(), u"text/html");
  Response.close_connection = true;
}

void TClientManager::RefuseRequestParameters(int32_t Code, const std::u16string& Peer,
                                             vx::HttpServerResponse& Response) {
  LogRequestLine(vxLog_Warning,
                 Code == 503 ? u"no room for the request parameters - request refused"
                             : u"too many request parameters - request refused",
                 Peer);
  SetParameterRefusal(Response, Code);
}

void TClientManager::HttpCommandGet(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response,
                                    const TRequestScreen& Screen) {
  TDaemonContext& c = context_;
  // 1
  c.HttpRequests.fetch_add(1);
  const std::u16string peer = vx::utf8_to_utf16(Request.peer_ip);
  try {
    // 2: the parameter text is decoded and masked only when the line is kept.
    if (c.ConsoleTools && c.ConsoleTools->IsLogTypeEnabled(c.ConsoleTools->GetLogLevel(), vxLog_Debug))
      LogRequestLine(vxLog_Debug,
                     vx::utf8_to_utf16(ShownLogText(Request.document) + "?" + MaskedParameterText(Request.query)),
                     peer);
    if (Screen.Browser) return RefuseBrowserRequest(Request, Response);
    // 3
    const std::shared_ptr<const TDaemonSettings>& settings = Screen.Settings;
    const bool trusted = Screen.Trusted;
    if (RefuseUntrustedSource(*settings, trusted, peer, Response)) return;
    // 4: parsed only where the request's budget has room for them.
    const std::string command = vx::ascii_upper_copy(Request.document);
    TvxEncoding encoding = vxENC_None;
    vx::RequestBudget::Hold params_memory;
    TvxUrlParams params;
    if (const int32_t refused = ParseRequestParams(Request, params, params_memory, encoding))
      return RefuseRequestParameters(refused, peer, Response);
    const bool authorised = trusted || MatchesInstanceToken(TvxNet::GetUrlParamValue(u"AuthCode", params, u"", false));
    // 5
    if (Request.document.rfind("/pub/", 0) == 0 && Request.document.find('.') != std::string::npos) {
      AnswerPublicFile(Request, Response);
      return;
    }
    // 6
    auto refuse = [&](const char16_t* warning) {
      LogRequestLine(vxLog_Warning, warning, kLocalhost);
      answer(Response, 401, std::string(), u"text/html");
    };
    const bool job_command = command == "/VXGETJOBID" || command == "/VXFINISHJOBID" || command == "/VXREGISTER";
    // The job commands take no AuthCode from trusted peers; another peer
    // (only while AcceptExternalRequests is on) must prove itself with this
    // instance's token.
    if (job_command && (command == "/VXREGISTER" || c.IsPrimary()) && !authorised)
      return refuse(u"unauthorized request");

    if (command == "/") {
      const uint32_t up_time = c.ConsoleTools ? c.ConsoleTools->GetServiceUpTime() : 1;
      answer(Response, 200, TvxHTML::GetVelmoServiceStatusPage(up_time, u"VELMO KESP DAEMON", ""), u"text/html");
    } else if (command == "/VXGETSTATUSXML") {
      if (!authorised) return refuse(u"unauthorized request");
      LogRequestLine(vxLog_Debug, u"sending status xml", peer);
      answer(Response, 200, BuildStatusXml(c), u"text/xml");
    } else if (command == "/VXGETLOGXML") {
      if (!authorised) return refuse(u"unauthorized request");
      LogRequestLine(vxLog_Debug, u"sending log xml", peer);
      answer(Response, 200, BuildStatusLogXml(c), u"text/xml");
    } else if (command == "/VXREFRESH") {
      if (!authorised) return refuse(u"unauthorized request");
      LogRequestLine(vxLog_Info,
                     u"refreshing cached objects - external trigger from " +
                         TvxNet::GetUrlParamValue(u"Application", params, u"", false),
                     peer);
      c.RefreshRequested = true;
      answer(Response, 200, std::string(), u"text/html");
    } else if (command == "/VXTRIGGER") {
      if (!authorised) return refuse(u"unauthorized request");
      LogRequestLine(
          vxLog_Debug,
          u"external processing trigger from " + TvxNet::GetUrlParamValue(u"Application", params, u"unknown", false),
          peer);
      c.QueueTrigger = true;
      c.ProcessTrigger = true;
      c.HotFolderTrigger = true;
      answer(Response, 200, std::string(), u"text/html");
    } else if (command == "/VXGETJOBID" && c.IsPrimary()) {
      const std::string instance_token =
          vx::utf16_to_utf8(TvxNet::GetUrlParamValue(u"InstanceToken", params, u"", false));
      const int32_t instance_id = number_param(params, u"InstanceId");
      RegisterInstance(c, instance_id, number_param(params, u"InstancePort"), instance_token, Request.peer_ip);
      TProcessQueueEntry job;
      TakeProcessJob(c, job, instance_id, instance_token);
      if (job.Active)
        LogRequestLine(vxLog_Debug, u"sending job id (" + vx::utf8_to_utf16(job.JobId) + u") from process queue", peer);
      else
        LogRequestLine(vxLog_Debug, u"no jobs available", peer);
      answer(Response, 200, BuildJobXml(job), u"text/xml");
    } else if (command == "/VXFINISHJOBID" && c.IsPrimary()) {
      const std::string instance_token =
          vx::utf16_to_utf8(TvxNet::GetUrlParamValue(u"InstanceToken", params, u"", false));
      RegisterInstance(c, number_param(params, u"InstanceId"), number_param(params, u"InstancePort"), instance_token,
                       Request.peer_ip);
      const std::string job_id = vx::utf16_to_utf8(TvxNet::GetUrlParamValue(u"JobId", params, u"", false));
      answer(Response, FinishProcessJob(c, job_id) ? 200 : 404, std::string(), u"text/plain");
    } else if (command == "/VXREGISTER") {
      RegisterInstance(c, number_param(params, u"InstanceId"), number_param(params, u"InstancePort"),
                       vx::utf16_to_utf8(TvxNet::GetUrlParamValue(u"InstanceToken", params, u"", false)),
                       Request.peer_ip);
      answer(Response, 200, std::string(), u"text/html");
    } else if (command == "/VXSHUTDOWN") {
      if (!authorised) return refuse(u"unauthorized shutdown request");
      if (c.ConsoleTools) c.ConsoleTools->Log(u"shutdown", u"external shutdown request", peer, 0, vxLOT_System);
      answer(Response, 200, std::string(), u"text/html");
      c.StopRequested = true;
    } else {
      // Another path, the job commands on a secondary, a "/pub/" path
      // without ".".
      answer(Response, 404, std::string(), u"text/html");
    }
  } catch (const std::exception& e) {
    // 7
    const std::u16string text = u"internal server error (" + ExceptionMessage(e) + u")";
    LogRequestLine(vxLog_Error, text, kLocalhost);
    answer(Response, 500, vx::utf16_to_utf8(text), u"text/plain");
  }
}

void TClientManager::AnswerPublicFile(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response) {
  // The file answer raises for a missing file; that is a plain 404 here.
  std::string rest = Request.document.substr(5);
  std::erase(rest, '?');
  const bool regular_file = [&] {
    if (rest.find('\0') != std::string::npos) return false;
    const int32_t attributes = FileGetAttr(context_.PubRootPath + vx::utf8_to_utf16(rest));
    return attributes >= 0 && (attributes & vx::faDirectory) == 0;
  }();
  if (!regular_file) {
    answer(Response, 404, std::string(), u"text/html");
    return;
  }
  // Resolves the path once more, links followed, and serves it only below
  // the public folder (404 otherwise).
  TvxIndy::SetHTTPResponse(Request, Response, u"", kPublicFileExpiryDays);
}
