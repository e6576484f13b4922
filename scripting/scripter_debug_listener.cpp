// The debug command listener of a runner: the HTTP server through which the
// debug server drives a debugged run (execute, pause, halt, breakpoints,
// stepping, watches). Commands are taken only from the debug server's
// host, with the runner's id.
#include <mutex>

#include "config/request_params.h"
#include "config/vx_class_factory.h"
#include "config/vx_net.h"
#include "platform/net/host_addresses.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/script/engine.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "scripting/vx_scripter.h"

namespace {

// Compares without an early end, so the time taken tells nothing about
// how much of the id was right.
bool same_id(const std::u16string& given, const std::u16string& expected) {
  unsigned diff = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) diff |= (i < given.size() ? given[i] : 0) ^ expected[i];
  return diff == 0;
}

int line_of(const std::u16string& text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int>(value);
}

}  // namespace

void TvxScripter::start_listener() {
  std::lock_guard hold(FHttpServerLock);
  if (FHttpServer) return;
  const std::u16string host = TvxNet::GetServerFromUrl(vx::ansi_to_utf16(DebugServerUrl()));
  listener_loopback_only_ = TvxNet::IsLocalHost(host);
  listener_peers_.clear();
  if (!listener_loopback_only_) listener_peers_ = vx::resolve_host_addresses(vx::utf16_to_utf8(host));
  if (!FClassFactory) FClassFactory = std::make_unique<TvxClassFactory>();
  std::unique_ptr<vx::HttpServer> server = FClassFactory->CreateHttpServer(FServerPort, false);
  server->set_handler([this](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
    try {
      DebugCommandGet(request, response);
    } catch (...) {
      // A failure ends only this connection's request; its reason stays
      // this connection thread's last error.
      vx::record_current_exception("debug command");
    }
  });
  if (const vx::Status status = server->start(); !status)
    throw Exception("debug listener not started (" + status.ToString() + ")");
  FHttpServer = std::move(server);
}

void TvxScripter::free_listener() {
  std::unique_ptr<vx::HttpServer> server;
  {
    std::lock_guard hold(FHttpServerLock);
    server = std::move(FHttpServer);
  }
  // Stopped outside the lock: a running handler may wait for the engine.
  server.reset();
}

bool TvxScripter::peer_allowed(const std::string& ip) const {
  if (listener_loopback_only_) return vx::is_loopback_address(ip);
  for (const std::string& peer : listener_peers_)
    if (peer == ip) return true;
  return false;
}

void TvxScripter::DebugCommandGet(const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
  if (!peer_allowed(request.peer_ip)) {
    response.code = 403;
    response.reason = "Forbidden";
    return;
  }
  try {
    // Parsed only where the request's budget has room for them.
    vx::RequestBudget::Hold params_memory;
    TvxUrlParams params;
    TvxEncoding encoding = vxENC_None;
    if (const int32_t refused = ParseRequestParams(request, params, params_memory, encoding)) {
      SetParameterRefusal(response, refused);
      return;
    }
    run_command(vx::upper_copy(vx::utf8_to_utf16(request.document)), params);
    response.code = 200;
    response.reason = "OK";
    response.body.clear();
    response.content_type = "text/html";
  } catch (const std::exception& e) {
    response.code = 500;
    response.reason = "Internal Server Error";
    response.body = e.what();
    response.content_type = "text/plain";
  }
  response.charset = "UTF-8";
}

void TvxScripter::run_command(const std::u16string& path, const TvxUrlParams& params) {
  if (!same_id(TvxNet::GetUrlParamValue(u"SessionId", params, u"", false), FSessionId.text())) return;
  vx::script::Engine* engine = FScripter;
  if (!engine) throw Exception("scripter engine not assigned");
  if (path == u"/VXEXECUTE") {
    engine->SetPaused(false);
  } else if (path == u"/VXPAUSE") {
    engine->SetPaused(true);
  } else if (path == u"/VXHALT") {
    engine->Halt();
  } else if (path == u"/VXTOGGLEBREAKPOINT") {
    const vx::script::CompiledUnit* unit = engine->CurrentUnit();
    const int line = line_of(TvxNet::GetUrlParamValue(u"Line", params, u"", false));
    engine->ToggleBreakpoint(unit ? unit->UnitName : std::u16string(), line < 0 ? line : line + kBreakpointLineOffset);
  } else if (path == u"/VXTRACEINTOLINE" || path == u"/VXSTEPOVERLINE" || path == u"/VXRUNUNTILRETURN") {
    // While running these are pause requests; while paused, one step.
    const bool was_paused = engine->Paused();
    engine->SetPaused(true);
    if (was_paused) {
      if (path == u"/VXTRACEINTOLINE") engine->TraceInto();
      else if (path == u"/VXSTEPOVERLINE") engine->StepOver();
      else engine->RunUntilReturn();
    }
  } else if (path == u"/VXADDWATCHER") {
    std::lock_guard lock(watch_requests_lock_);
    watch_requests_.push_back(vx::utf16_to_ansi(TvxNet::GetUrlParamValue(u"Expression", params, u"", false)));
  } else {
    throw Exception(u"invalid function (" + path + u")");
  }
}
