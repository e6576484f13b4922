#include "daemon/client_manager.h"

#include <exception>
#include <utility>

#include "config/vx_class_factory.h"
#include "config/vx_indy.h"
#include "daemon/daemon_context.h"
#include "daemon/exception_text.h"
#include "daemon/worker_thread.h"
#include "platform/http/http_server.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

void log_line(TDaemonContext& context, TvxLogInfoType type, const std::u16string& text) {
  if (context.ConsoleTools) context.ConsoleTools->Log(type, text, u"localhost", 0, vxLOT_System);
}

// The answer of a request no handler serves yet: 404 without content.
void answer_not_found(vx::HttpServerResponse& response) {
  TvxIndy::SetHTTPResponse(response, 404, std::string(), u"text/html", u"UTF-8", false, 0);
}

}  // namespace

TClientManager::TClientManager(TDaemonContext& Context, int32_t Port) : context_(Context) {
  log_line(context_, vxLog_Startup, u"starting http server on port " + vx::utf8_to_utf16(std::to_string(Port)));
  try {
    HttpServer = context_.ClassFactory->CreateHttpServer(Port, false);
    HttpServer->set_handler([this](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
      HandleRequest(request, response);
    });
    if (const vx::Status status = HttpServer->start(); !status)
      throw Exception("http server not started (" + status.ToString() + ")");
  } catch (const std::exception& e) {
    log_line(context_, vxLog_Error, u"unable to start http server (" + ExceptionMessage(e) + u")");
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

void TClientManager::HttpCommandOther(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response) {
  if (RefuseBrowserRequest(Request, Response)) return;
  answer_not_found(Response);
}

void TClientManager::HttpServerException(const std::u16string& ClassName, const std::u16string& Message) {
  log_line(context_, vxLog_Error, u"http server exception (" + ClassName + u" - " + Message + u")");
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
  log_line(context_, vxLog_Debug, u"thread " + name + u" finished");
}
