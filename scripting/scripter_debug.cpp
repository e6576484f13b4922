// The client side of a debugged run: the application tag in the registry,
// the debug server's address, the session set-up and the requests to the
// debug server, the engine events of a session.
#include <mutex>

#include "config/vx_class_factory.h"
#include "config/vx_net.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "scripting/scripter_work_thread.h"
#include "scripting/vx_scripter.h"

namespace {

// Carries the client half of a debugged script run. CheckDebugActive reads the Debug flag of the
// application tag and, if it is on, set_up_session picks a port, registers with the debug server,
// checks the session's passwords, starts the listener and the heartbeat thread and hooks the
// engine's events. From then on these events call the Send methods, which go through send_debug,
// until CloseDebugSession ends the session. FDebugActive gates the sends. FHttpClientLock covers
// each of them and the whole set-up; where FHttpServerLock is needed too, it is taken second.
const std::u16string kSelvikKey = u"SOFTWARE\\velmo\\Selvik\\";
const std::u16string kApplicationsKey = u"SOFTWARE\\velmo\\Selvik\\Applications\\";
constexpr int32_t kFirstPort = 4651;
constexpr int32_t kLastPort = 4660;

std::u16string application_key(const std::string& tag) { return kApplicationsKey + vx::ansi_to_utf16(tag); }

bool write_flag(const std::u16string& key, const std::u16string& name, bool value) {
  Variant v(value);
  return TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, key, name, v, false);
}

// A missing value and one that raises an Exception on reading both count as off and lead to an
// ordinary run.
bool read_debug_flag(const std::string& tag) {
  Variant fallback(false);
  try {
    return TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, application_key(tag), u"Debug", fallback, false).to_bool();
  } catch (const Exception&) {
    return false;
  }
}

int32_t first_free_port() {
  for (int32_t port = kFirstPort; port <= kLastPort; ++port)
    if (TvxNet::PortIsFree(port)) return port;
  // With all ten ports taken the first is returned all the same: registration names 4651, and the
  // listener's failing start then ends the set-up.
  return kFirstPort;
}

}  // namespace

void TvxScripter::SetApplicationTag(const std::string& Value) {
  FApplicationTag = Value;
  const std::u16string key = application_key(Value);
  // Active marks a tag that is already registered. Returning here keeps a Debug flag switched on
  // since; without the check each call would reset it to false.
  if (TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, key, u"Active")) return;
  if (!write_flag(key, u"Active", true) || !write_flag(key, u"Debug", false))
    throw Exception(u"cannot write the registry key " + key);
}

const std::string& TvxScripter::DebugServerUrl() {
  // Looked up while the member is empty and then kept, so a later change in the registry does not
  // reach this runner.
  if (FDebugServerUrl.empty()) {
    Variant fallback(u"http://localhost:" + vx::utf8_to_utf16(std::to_string(TvxTools::GetServicesPort(u"vxselvik"))));
    FDebugServerUrl = vx::utf16_to_ansi(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kSelvikKey, u"Url", fallback, true).to_string());
    // GetValue creates a value only below an existing key.
    if (!TvxRegistry::ValueExists(HKEY_LOCAL_MACHINE, kSelvikKey, u"Url"))
      TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, kSelvikKey, u"Url", fallback, false);
  }
  return FDebugServerUrl;
}

std::vector<std::u16string> TvxScripter::client_params() const {
  return {u"sessionid=" + FSessionId.text(), u"apptag=" + vx::ansi_to_utf16(FApplicationTag),
          u"server=" + TvxTools::GetComputerName(), u"port=" + vx::utf8_to_utf16(std::to_string(FServerPort))};
}

void TvxScripter::send_debug(const std::u16string& command, const std::vector<std::u16string>& params,
                             const std::string& method, const std::string& body, const std::string& content_type,
                             int32_t* status, std::string* answer) {
  // Callers such as set_up_session already hold this lock on the same thread, so its owner must be
  // able to take it again.
  std::lock_guard lock(FHttpClientLock);
  if (!FClassFactory) FClassFactory = std::make_unique<TvxClassFactory>();
  const std::string url = TvxNet::BuildUrl(vx::ansi_to_utf16(DebugServerUrl()), command, params, vxENC_None);
  vx::HttpClientRequest request;
  request.method = method;
  request.url = url;
  request.body = body;
  if (!content_type.empty()) request.headers.push_back("Content-Type: " + content_type);
  vx::HttpClientResult result = FClassFactory->CreateHttpClient(vx::ansi_to_utf16(url))->perform(request);
  // Only a failed exchange throws. An answer such as 404 counts as delivered, and a caller learns
  // of it only by passing status.
  if (!result.ok) throw Exception("no connection to debug server (" + result.error + ")");
  if (status) *status = result.status_code;
  if (answer) *answer = std::move(result.body);
}

bool TvxScripter::CheckDebugActive() {
  if (!read_debug_flag(FApplicationTag)) {
    FDebugActive = false;
    free_listener();
    return false;
  }
  // A session still active: the earlier run did not end it.
  if (FDebugActive) {
    // This run goes on undebugged; clearing the flag lets the next call set up a session again.
    FDebugActive = false;
    return false;
  }
  try {
    return set_up_session();
  } catch (...) {
    FDebugActive = false;
    return vx::record_current_exception("set up the debug session");
  }
}

bool TvxScripter::set_up_session() {
  // The port is read by sends of other threads, all under the client lock.
  std::lock_guard lock(FHttpClientLock);
  {
    std::lock_guard hold(FHttpServerLock);
    // A listener left from an earlier session keeps its port, and the new registration must name
    // that one; probing again would find it taken and move on.
    if (!FHttpServer) FServerPort = first_free_port();
  }
  try {
    send_debug(u"vxregister", client_params());
  } catch (const std::exception&) {
    // An unreachable server switches the flag off in the registry, so later runs do not try to
    // connect until Debug is set again.
    write_flag(application_key(FApplicationTag), u"Debug", false);
    return false;
  }
  int32_t status = 0;
  std::string answer;
  send_debug(u"vxgetsessioninfos", {u"sessionid=" + FSessionId.text(), u"apptag=" + vx::ansi_to_utf16(FApplicationTag)},
             "GET", {}, {}, &status, &answer);
  if (status != 200) return false;
  read_session_infos(answer);
  // Checked while FDebugActive is still false, so none of this session's source has gone out when
  // a password is missing. For the same reason the close must be forced.
  for (int32_t i = 0; i < FScriptPasswords.Count(); ++i) {
    if (FSessionPasswords.IndexOf(FScriptPasswords[i]) < 0) {
      CloseDebugSession(true, u"One or more protected scripts cannot be unlocked - debugging cancelled!");
      return false;
    }
  }
  start_listener();
  start_work_thread();
  set_engine_events();
  // Makes the first stop send the source again, even if the last session ended in the same unit.
  // FDebugActive comes last, so a throw in an earlier step leaves the sends off.
  FPreviousScriptSet = false;
  FDebugActive = true;
  return true;
}

void TvxScripter::read_session_infos(std::string& answer) {
  // Emptied before parsing, so an unreadable answer leaves no passwords of an earlier session that
  // could unlock a script.
  FSessionPasswords.Clear();
  // Only this session's watches (earlier sessions' are not kept).
  FSessionWatcher.Clear();
  TvxConfigTools tools;
  std::u16string root;
  if (!tools.ParseConfigString(answer, root, false)) return;
  const std::u16string password_key = TvxConfigTools::GetParamKey(u"SessionPassword");
  const std::u16string watcher_key = TvxConfigTools::GetParamKey(u"Watcher");
  for (const TvxConfigPart& part : tools.ConfigList) {
    if (!part.Active) continue;
    if (part.SORTL == password_key) FSessionPasswords.Add(part.Value.to_string());
    else if (part.SORTL == watcher_key) FSessionWatcher.Add(part.Value.to_string());
  }
}

void TvxScripter::start_work_thread() {
  if (!FWorkThread) {
    // Made once and used again by later sessions. Id, tag and active flag below are set anew each
    // time, which also brings back heartbeats that stopped in an earlier session.
    FWorkThread = std::make_unique<TvxWorkThread>(*this, [this] { FThreadCount = 0; });
    FWorkThread->FDebugServerUrl = DebugServerUrl();
  }
  // Under the client lock, which every heartbeat takes as well.
  FWorkThread->FSessionId = FSessionId;
  FWorkThread->FApplicationTag = FApplicationTag;
  FWorkThread->FDebugActive = true;
  FWorkThread->Start();
}

void TvxScripter::set_engine_events() {
  vx::script::Engine& engine = *FScripter;
  engine.OnCompileError = [this](const vx::script::ScriptCompileError& e) { on_script_error(e, u"Compiler error"); };
  engine.OnRuntimeError = [this](const vx::script::ScriptRuntimeError& e) { on_script_error(e, u"Runtime error"); };
  engine.OnBreakpointStop = [this] { SendExecutionState(); };
  engine.OnSingleDebugHook = [this] { SendExecutionState(); };
  engine.OnDebugHook = [this] {
    // The exchange clears the request as it reads it, so a stop leads to one sending of the
    // watches, not one at every debug hook.
    if (FEvaluateWatch.exchange(false)) SendCurrentWatcher();
  };
  engine.OnPauseChanged = nullptr;
  engine.OnRunningChanged = nullptr;
}

void TvxScripter::clear_engine_events() {
  vx::script::Engine& engine = *FScripter;
  engine.OnCompileError = nullptr;
  engine.OnRuntimeError = nullptr;
  engine.OnBreakpointStop = nullptr;
  engine.OnSingleDebugHook = nullptr;
  engine.OnDebugHook = nullptr;
}

void TvxScripter::on_script_error(const vx::script::ScriptError& error, const std::u16string& type) {
  SendException(error.Column, error.Line, error.ErrorMessage, type);
}

void TvxScripter::SendCurrentSourceCode() {
  if (!FDebugActive || !FScripter) return;
  try {
    std::lock_guard lock(FHttpClientLock);
    vx::script::Engine& engine = *FScripter;
    // Before the run the current unit is the main script.
    const vx::script::CompiledUnit* unit = engine.Running() ? engine.CurrentUnit() : nullptr;
    const std::u16string name = unit ? unit->UnitName : std::u16string();
    // The main script has an empty name, so FPreviousScriptSet is needed to tell "nothing sent
    // yet" from "main script sent". Both are updated only after the send, so a failed one is tried
    // again at the next stop.
    if (FPreviousScriptSet && FPreviousScript == name) return;
    const std::u16string& source = unit ? unit->SourceCode : engine.SourceCode();
    const int32_t first_line = engine.LastInstructionRow(name) - 1;
    std::vector<std::u16string> params = client_params();
    params.push_back(u"firstline=" + vx::utf8_to_utf16(std::to_string(first_line)));
    send_debug(u"vxsetsourcecode", params, "PUT", vx::utf16_to_ansi(source), "text/plain");
    FPreviousScriptSet = true;
    FPreviousScript = name;
  } catch (...) {
    vx::record_current_exception("send the source to the debug server");
  }
}

void TvxScripter::SendCurrentExecutionState() {
  if (!FDebugActive || !FScripter) return;
  try {
    std::lock_guard lock(FHttpClientLock);
    std::vector<std::u16string> params = client_params();
    // The engine counts lines from 1, the request from 0: a stop on the first line goes out as
    // line=0.
    params.push_back(u"line=" + vx::utf8_to_utf16(std::to_string(FScripter->CurrentLine() - 1)));
    params.push_back(FScripter->Paused() ? u"paused=True" : u"paused=False");
    send_debug(u"vxsetexecutionstate", params);
  } catch (...) {
    vx::record_current_exception("send the execution state to the debug server");
  }
}

// The source goes first, so the server has the text before the line that refers to it. Watches are
// only requested here; the next debug hook sends them.
void TvxScripter::SendExecutionState() {
  SendCurrentSourceCode();
  SendCurrentExecutionState();
  FEvaluateWatch = true;
}

void TvxScripter::SendCurrentWatcher() {
  if (!FDebugActive || !FScripter || FScripter->Watches().empty()) return;
  try {
    std::lock_guard lock(FHttpClientLock);
    FScripter->EvaluateWatches();
    TvxConfigTools tools;
    tools.AllowMultiParams = true;
    for (const vx::script::Watch& watch : FScripter->Watches()) {
      if (!watch.Enabled) continue;
      const int32_t id = tools.AddConfigParam(u"Watch", Variant(watch.LastResult), false, false);
      tools.AddAttribute(id, u"Expression", Variant(watch.Expression));
    }
    send_debug(u"vxsetwatcher", {u"sessionid=" + FSessionId.text()}, "PUT",
               tools.BuiltConfigString(u"vxWatcher", false, false, false), "text/xml");
  } catch (const std::exception&) {
  }
}

void TvxScripter::SendException(int32_t Column, int32_t Line, const std::u16string& ErrorMessage,
                                const std::u16string& ErrorType) {
  if (!FDebugActive) return;
  try {
    std::lock_guard lock(FHttpClientLock);
    std::vector<std::u16string> params = client_params();
    params.push_back(u"line=" + vx::utf8_to_utf16(std::to_string(Line)));
    params.push_back(u"column=" + vx::utf8_to_utf16(std::to_string(Column)));
    params.push_back(u"type=" + ErrorType);
    params.push_back(u"message=" + ErrorMessage);
    send_debug(u"vxexception", params);
  } catch (...) {
    vx::record_current_exception("send the exception to the debug server");
  }
}

void TvxScripter::CloseDebugSession(bool Force, const std::u16string& UserMessage) {
  if (!FDebugActive && !Force) return;
  // Cleared before the request, so the session is over for this runner even if the server cannot
  // be reached.
  FDebugActive = false;
  try {
    std::lock_guard lock(FHttpClientLock);
    send_debug(u"vxfinishdebug", {u"sessionid=" + FSessionId.text(), u"apptag=" + vx::ansi_to_utf16(FApplicationTag),
                                  u"message=" + UserMessage});
  } catch (...) {
    vx::record_current_exception("close the debug session");
  }
}

void TvxScripter::AddWatcher(const std::string& Expression) {
  if (!FScripter) return;
  try {
    FScripter->AddWatch(vx::ansi_to_utf16(Expression));
  } catch (const std::exception&) {
  }
  SendExecutionState();
}

std::vector<std::string> TvxScripter::take_watch_requests() {
  std::lock_guard lock(watch_requests_lock_);
  // Takes the whole queue that the listener's threads fill and leaves it empty, so each request is
  // handed out once.
  return std::exchange(watch_requests_, {});
}
