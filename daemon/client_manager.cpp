#include "daemon/client_manager.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "config/vx_class_factory.h"
#include "config/vx_indy.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/daemon_settings.h"
#include "daemon/exception_text.h"
#include "daemon/request_guard.h"
#include "daemon/thread_steps.h"
#include "daemon/worker_thread.h"
#include "platform/http/http_server.h"
#include "platform/http/request_budget.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "runtime/url_param_check.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line_if_console;

// GET, HEAD and POST go to HttpCommandGet, every other method to
// HttpCommandOther.
bool is_command_get_method(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "POST";
}

// A form body: its parameters come before those of the request line.
bool is_form_body(const vx::HttpServerRequest& request) {
  return vx::ascii_lower_copy(request.content_type).rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

TClientManager::TClientManager(TDaemonContext& Context, int32_t Port) : context_(Context) {
  log_line_if_console(context_, vxLog_Startup,
                      u"starting http server on port " + vx::utf8_to_utf16(std::to_string(Port)));
  try {
    HttpServer = context_.ClassFactory->CreateHttpServer(Port, false);
    HttpServer->set_handler([this](vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
      HandleRequest(request, response);
    });
    HttpServer->set_header_handler([this](const vx::HttpServerRequest& head, vx::HttpServerResponse& response) {
      return ScreenRequest(head, response);
    });
    // GET, HEAD and POST read no body but a form's parameters: any other
    // body of theirs is dropped as it arrives, so it holds no memory.
    HttpServer->set_keep_body_test([](const vx::HttpServerRequest& head) {
      return !is_command_get_method(head.method) || is_form_body(head);
    });
    HttpServer->set_notice_handler([this](const vx::HttpServerNotice& notice) { HttpServerNotice(notice); });
    // The peers of TrustedAddresses keep connections, and a part of the
    // body budget, that other addresses cannot take, however many of them
    // flood the server.
    HttpServer->set_trusted_peer_test([this](const std::string& address) {
      const std::shared_ptr<const TDaemonSettings> settings = context_.Settings.Get();
      return settings && IsTrustedPeer(*settings, vx::utf8_to_utf16(address));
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

TClientManager::TRequestScreen TClientManager::Screen(const vx::HttpServerRequest& Request) const {
  TRequestScreen screen;
  screen.Settings = context_.Settings.Get();
  screen.Trusted = IsTrustedPeer(*screen.Settings, vx::utf8_to_utf16(Request.peer_ip));
  screen.Browser = IsRefusedBrowserRequest(Request, RequestScheme());
  return screen;
}

void TClientManager::HandleRequest(vx::HttpServerRequest& Request, vx::HttpServerResponse& Response) {
  // What the stop deadline names when the request is still at work then.
  constexpr size_t kShownPath = 200;
  const std::string path = Request.raw_path.substr(0, kShownPath) + (Request.raw_path.size() > kShownPath ? "..." : "");
  TThreadStepScope step(context_.ThreadSteps, u"http request from " + vx::utf8_to_utf16(Request.peer_ip),
                        vx::utf8_to_utf16(Request.method + " " + path));
  try {
    if (is_command_get_method(Request.method))
      HttpCommandGet(Request, Response, Screen(Request));
    else
      HttpCommandOther(Request, Response, Screen(Request));
  } catch (const std::exception& e) {
    // Whatever the handlers let escape is the server's own error; the
    // server answers it with 500.
    HttpServerException(ExceptionClassName(e), ExceptionMessage(e));
    throw;
  }
}

bool TClientManager::ScreenRequest(const vx::HttpServerRequest& Head, vx::HttpServerResponse& Response) {
  try {
    const TRequestScreen screen = Screen(Head);
    const bool refused = screen.Browser || IsUntrustedSource(*screen.Settings, screen.Trusted);
    // No body lowers the count of the request line: one past the cap is
    // answered 414 here, after the source test (and the upload switch), as
    // the handler answers it, not after a form or dropped body arrived.
    const bool line_past_cap =
        Head.budget != nullptr && vx::url_param_count(Head.query) > Head.budget->max_parameters();
    if (is_command_get_method(Head.method)) {
      if (!refused && !line_past_cap) return false;
      HttpCommandGet(Head, Response, screen);
      return true;
    }
    if (!refused && screen.Settings->UploadEnabled) {
      // A form body adds parameters: then the rest waits for it.
      if (is_form_body(Head) && !line_past_cap) return false;
      vx::RequestBudget::Hold params_memory;
      TvxUrlParams params;
      const TUploadTest test = TestUpload(Head, screen, params, params_memory);
      if (test.Failure.empty() && !test.Unauthorized && test.Refused == 0) return false;
    }
    // The head has no body: the copy costs its header lines only.
    vx::HttpServerRequest head = Head;
    HttpCommandOther(head, Response, screen);
    return true;
  } catch (const std::exception& e) {
    HttpServerException(ExceptionClassName(e), ExceptionMessage(e));
    throw;
  }
}

std::string TClientManager::RequestScheme() const {
  return HttpServer && HttpServer->settings().tls.has_value() ? "https" : "http";
}

bool TClientManager::IsUntrustedSource(const TDaemonSettings& Settings, bool Trusted) {
  return !Settings.AcceptExternalRequests && !Trusted;
}

bool TClientManager::IsTrustedPeer(const TDaemonSettings& Settings, const std::u16string& Peer) {
  for (const std::u16string& address : Settings.TrustedAddresses)
    if (address == Peer) return true;
  return false;
}

bool TClientManager::RefuseUntrustedSource(const TDaemonSettings& Settings, bool Trusted, const std::u16string& Peer,
                                           vx::HttpServerResponse& Response) {
  if (!IsUntrustedSource(Settings, Trusted)) return false;
  if (context_.ConsoleTools)
    context_.ConsoleTools->Log(vxLog_Debug, u"source is not trustworthy - request denied", Peer, 0, vxLOT_System);
  TvxIndy::SetHTTPResponse(Response, 401, std::string(), u"text/html", u"UTF-8", false, 0);
  // A refused source keeps no connection.
  Response.close_connection = true;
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

void TClientManager::HttpServerNotice(const vx::HttpServerNotice& Notice) {
  if (Notice.kind == vx::HttpServerNotice::Kind::connection_limit)
    log_line_if_console(context_, vxLog_Warning, u"http server " + vx::utf8_to_utf16(Notice.message));
  else
    HttpServerException(vx::utf8_to_utf16(Notice.class_name), vx::utf8_to_utf16(Notice.message));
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
