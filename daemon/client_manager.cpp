#include "daemon/client_manager.h"

#include <exception>
#include <utility>

#include "config/vx_class_factory.h"
#include "config/vx_indy.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_settings.h"
#include "daemon/exception_text.h"
#include "daemon/worker_thread.h"
#include "platform/http/http_server.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line_if_console;

}  // namespace

TClientManager::TClientManager(TDaemonContext& Context, int32_t Port) : context_(Context) {
  log_line_if_console(context_, vxLog_Startup,
                      u"starting http server on port " + vx::utf8_to_utf16(std::to_string(Port)));
  try {
    HttpServer = context_.ClassFactory->CreateHttpServer(Port, false);
    HttpServer->set_handler([this](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
      HandleRequest(request, response);
    });
    if (const vx::Status status = HttpServer->start(); !status)
      throw Exception("http server not started (" + status.ToString() + ")");
  } catch (const std::exception& e) {
    log_line_if_console(context_, vxLog_Error, u"unable to start http server (" + ExceptionMessage(e) + u")");
  }
}

TClientManager::~TClientManager() {
  try {
    if (HttpServer) HttpServer->stop();
    HttpServer.reset();
  } catch (...) {
    vx::record_current_exception("stopping the http server");
  }
}

void TClientManager::HandleRequest(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response) {
  try {
    if (Request.method == "GET" || Request.method == "HEAD" || Request.method == "POST")
      HttpCommandGet(Request, Response);
    else
      HttpCommandOther(Request, Response);
  } catch (const std::exception& e) {
    // Whatever the handlers let escape is the server's own error; the
    // server answers it with 500.
    HttpServerException(ExceptionClassName(e), ExceptionMessage(e));
    throw;
  }
}

bool TClientManager::IsTrustedPeer(const TDaemonSettings& Settings, const std::u16string& Peer) {
  for (const std::u16string& address : Settings.TrustedAddresses)
    if (address == Peer) return true;
  return false;
}

bool TClientManager::RefuseUntrustedSource(const TDaemonSettings& Settings, bool Trusted, const std::u16string& Peer,
                                           vx::HttpServerResponse& Response) {
  if (Settings.AcceptExternalRequests || Trusted) return false;
  if (context_.ConsoleTools)
    context_.ConsoleTools->Log(vxLog_Debug, u"source is not trustworthy - request denied", Peer, 0, vxLOT_System);
  TvxIndy::SetHTTPResponse(Response, 401, std::string(), u"text/html", u"UTF-8", false, 0);
  return true;
}

bool TClientManager::MatchesInstanceToken(const std::u16string& AuthCode) const {
  // An empty token never authorises: an empty AuthCode would equal it.
  const std::string token = context_.ConsoleTools ? context_.ConsoleTools->InstanceToken : std::string();
  return !token.empty() && AuthCode == vx::ansi_to_utf16(token);
}

void TClientManager::HttpServerException(const std::u16string& ClassName, const std::u16string& Message) {
  log_line_if_console(context_, vxLog_Error, u"http server exception (" + ClassName + u" - " + Message + u")");
}

void TClientManager::ThreadTerminated(TWorkerThread& Sender) {
  const std::u16string name = vx::utf8_to_utf16(Sender.ClassName());
  --context_.RunningThreads;
  for (TWorkerThreadRef* ref :
       {&context_.TasksThread, &context_.ProcessThread, &context_.QueueThread, &context_.HotFolderThread}) {
    if (ref->Thread.get() != &Sender) continue;
    ref->Exists.store(false);
    std::unique_ptr<TWorkerThread> thread = std::move(ref->Thread);
    thread->WaitFor();
  }
  log_line_if_console(context_, vxLog_Debug, u"thread " + name + u" finished");
}
