// TvxScripter: one run context on the script engine. Owns an engine of its
// own or borrows the caller's, sets the engine options, registers the
// script libraries and classes of the system (one table of 39 rows), and
// runs the main block of a script or one subroutine. With a script manager
// and a script index it prepares the include units of the stored script and
// compiles them into the manager's compiled-code cache, or loads the code
// from there instead of compiling. Used by the daemon's scheme runs and by
// script threads. A run can be debugged from the debug server of the
// development studio (scripter_debug*.cpp): the runner reports to it over
// HTTP and takes its commands through a listener of its own, beside a
// heartbeat thread (TvxWorkThread).
//
// One thread at a time per object; runs of different objects on one
// manager meet only at its ScriptLock. The debug listener's connection
// threads and the heartbeat thread touch the object only through the
// engine's any-thread members, the atomics, the watch queue and under
// FHttpClientLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/classes/string_list.h"
#include "platform/variant/variant.h"
#include "scripting/scripter_options.h"

namespace vx {
class HttpServer;
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace vx
namespace vx::script {
class Engine;
class EnginePrototype;
class Script;
class ScriptError;
}  // namespace vx::script
class TvxScriptManager;
class TvxClassFactory;
class TvxWorkThread;
struct TvxScript;

// How the current run was started.
#define VX_MEMBERS_TvxExecType(X) X(vxET_Execute) X(vxET_ExecuteSubRoutine)
VX_ENUM(TvxExecType, VX_MEMBERS_TvxExecType)

class TvxScripter;

// One row of the registration list: what it registers and the function
// that registers it into an engine; no function for a row that is not
// built yet (it registers nothing). The runner is null when the engine has
// none (RegisterRunTimeLibrary); only the rows that need none go there.
struct TvxScriptLibraryRow {
  int Number;
  const char* What;
  void (*Register)(TvxScripter* runner, vx::script::Engine& engine);
};

// Classes a caller registers into every engine of its runners after the
// list's rows, once per process (TvxScripter::LibraryPrototype): what it
// registers must hold neither an engine nor per-run state.
using TvxScripterClasses = void (*)(vx::script::Engine& engine);

class TvxScripter {
 public:
  // FastInit fixes the four engine options at their defaults; otherwise
  // they are read from HKEY_LOCAL_MACHINE "SOFTWARE\velmo\System\". Makes
  // an engine of its own and registers the libraries into it.
  explicit TvxScripter(bool FastInit);
  // The engine options as given (read once by the caller); the own engine
  // has the classes of `Classes` too, when given.
  explicit TvxScripter(const TvxScripterOptions& Options, TvxScripterClasses Classes = nullptr);
  ~TvxScripter();
  TvxScripter(const TvxScripter&) = delete;
  TvxScripter& operator=(const TvxScripter&) = delete;

  // The registration list, in its order.
  static std::span<const TvxScriptLibraryRow> RegistrationRows();
  // Registers rows 2 to 6 of the list (the run-time library), which need no
  // runner, into an engine that has none: the engine manager's recognition
  // scripts.
  static void RegisterRunTimeLibrary(vx::script::Engine& engine);
  // What the own engine starts from: every row but the engine options, then
  // `Classes`, registered once per `Classes`, and again after the default
  // format settings changed (the common script functions' format constants
  // come from them). Safe on any thread.
  static std::shared_ptr<const vx::script::EnginePrototype> LibraryPrototype(TvxScripterClasses Classes = nullptr);

  // --- Properties ---
  const std::string& ApplicationTag() const { return FApplicationTag; }
  // Stores the tag; when "Active" is missing below HKEY_LOCAL_MACHINE
  // "SOFTWARE\velmo\Selvik\Applications\<tag>", writes "Active" true and
  // "Debug" false there (a failed write raises).
  void SetApplicationTag(const std::string& Value);
  int32_t ScriptId() const { return FScriptId; }
  // Raises "invalid internal script id <n>" with a manager that holds no
  // script of that index; without a manager any value is stored.
  void SetScriptId(int32_t Value);
  // The engine's main source text; raise "scripter engine not assigned"
  // without an engine.
  std::u16string SourceCode() const;
  void SetSourceCode(const std::u16string& Value);
  vx::script::Engine* Scripter() const { return FScripter; }
  // Frees the own engine, takes the given one (which stays the caller's)
  // and registers the libraries into it; nullptr leaves no engine.
  void SetScripter(vx::script::Engine* Value);
  bool PreCompiling() const { return FPreCompiling; }
  void SetPreCompiling(bool Value) { FPreCompiling = Value; }
  // The debug server's address: when none is set, the registry value "Url"
  // of "SOFTWARE\velmo\Selvik\", created as "http://localhost:" + the
  // services port of "vxselvik" (-1 when not listed) when missing.
  const std::string& DebugServerUrl();
  void SetDebugServerUrl(const std::string& Value) { FDebugServerUrl = Value; }
  // Milliseconds of the last completed run.
  uint32_t RunTime() const { return FRunTime; }

  // Runs the main block; its value. Raises "scripter engine not assigned"
  // without an engine; errors of the engine and of the store pass unchanged.
  Variant Execute();
  // Runs one subroutine, with Input as its single argument when SetInput.
  Variant ExecuteSubroutine(const std::u16string& SubRoutine, bool SetInput, Variant& Input);
  Variant ExecuteSubroutine(const std::u16string& SubRoutine, Variant& Input);
  Variant ExecuteSubroutine(const std::u16string& SubRoutine);
  // Keeps a password digest of a protected script (blank ones are
  // skipped). A run of a stored script adds those of the script and its
  // includes before it asks whether the run is debugged.
  void AddScriptPassword(const TIdType& PWHash);
  // Whether the run is debugged: reads "Debug" of the application tag and
  // sets the session up with the debug server (registration, session
  // infos, unlocked scripts, listener, heartbeat, engine events). Raises
  // nothing: a failed set-up leaves the run undebugged.
  bool CheckDebugActive();

  // --- The debug session (failures of sends are dropped) ---
  // The source of the engine's current unit, when it is not the one sent last.
  void SendCurrentSourceCode();
  // The current line and the paused state.
  void SendCurrentExecutionState();
  // Source and state; the next debug hook sends the watches.
  void SendExecutionState();
  // Evaluates the watches (engine thread only) and sends the enabled ones.
  void SendCurrentWatcher();
  void SendException(int32_t Column, int32_t Line, const std::u16string& ErrorMessage, const std::u16string& ErrorType);
  // Ends the session (when active or forced) with "vxfinishdebug"; the
  // listener and the heartbeat thread stay.
  void CloseDebugSession(bool Force, const std::u16string& UserMessage);
  // Adds an enabled watch to the engine, then SendExecutionState.
  void AddWatcher(const std::string& Expression);
  // The listener's port (0 before the first debugged run) and the count of
  // running helper threads (1 until the heartbeat thread ended).
  int32_t ServerPort() const { return FServerPort; }
  int32_t ThreadCount() const { return FThreadCount; }
  const TIdType& SessionId() const { return FSessionId; }

  // The store that supplies stored scripts and keeps the compiled code
  // (not owned).
  TvxScriptManager* ScriptManager = nullptr;

  // The engine options (read at creation).
  bool PreventStackInit() const { return FPreventStackInit; }
  bool OptionExplicit() const { return FOptionExplicit; }
  bool AllowDllCalls() const { return FAllowDllCalls; }
  bool ShortBooleanEval() const { return FShortBooleanEval; }
  // The digests added so far.
  const TStringList& ScriptPasswords() const { return FScriptPasswords; }

  // The line of /VXTOGGLEBREAKPOINT is passed to the engine with this
  // offset added (the studio's counting of lines is its own).
  static constexpr int kBreakpointLineOffset = 0;

 private:
  friend class TvxWorkThread;
  // One request to the debug server (under FHttpClientLock).
  void send_debug(const std::u16string& command, const std::vector<std::u16string>& params,
                  const std::string& method = "GET", const std::string& body = {},
                  const std::string& content_type = {}, int32_t* status = nullptr, std::string* answer = nullptr);
  // The parameters sessionid, apptag, server and port.
  std::vector<std::u16string> client_params() const;
  // Steps 4 to 14 of the set-up; raises on a failure.
  bool set_up_session();
  void read_session_infos(std::string& answer);
  void start_listener();
  void free_listener();
  void start_work_thread();
  void set_engine_events();
  void clear_engine_events();
  void on_script_error(const vx::script::ScriptError& error, const std::u16string& type);
  // The listener's request handler.
  void DebugCommandGet(const vx::HttpServerRequest& request, vx::HttpServerResponse& response);
  void run_command(const std::u16string& path, const TvxUrlParams& params);
  bool peer_allowed(const std::string& ip) const;
  // Watch expressions the listener queued for the heartbeat thread.
  std::vector<std::string> take_watch_requests();
  template <class Run>
  Variant debugged_run(Run run_engine);
  void RegisterScriptLibraries(vx::script::Engine& engine);
  // The rows LibraryPrototype leaves out (the engine options).
  void RegisterEngineOptions(vx::script::Engine& engine);
  template <class Run>
  Variant run(Run run_engine);
  void prepare_units(const TvxScript& script, std::vector<vx::script::Script*>& created);
  // The password digests of the stored script (ScriptId) and its includes.
  void add_script_passwords();
  // Whether the prepared units and main text are those of the script.
  bool prepared_from(const TvxScript& script, const std::vector<vx::script::Script*>& created) const;
  void load_cached_units(int32_t id, std::vector<vx::script::Script*>& created);
  void compile_units(int32_t id, const std::vector<vx::script::Script*>& created);

  vx::script::Engine* FScripter = nullptr;
  bool FInternalScripter = false;
  std::unique_ptr<vx::script::Engine> own_engine_;
  std::atomic<bool> FDebugActive{false};
  // The unit whose source was sent last (its unit name); none at the start
  // of a session.
  bool FPreviousScriptSet = false;
  std::u16string FPreviousScript;
  std::string FApplicationTag;
  int32_t FScriptId = -1;
  std::string FDebugServerUrl;
  int32_t FServerPort = 0;
  TIdType FSessionId;
  std::u16string FSubRoutine;
  TvxExecType FExecType = vxET_Execute;
  std::atomic<bool> FEvaluateWatch{false};
  bool FPreCompiling = true;
  // Watch requests of the listener, taken by the heartbeat thread.
  std::mutex watch_requests_lock_;
  std::vector<std::string> watch_requests_;
  TStringList FScriptPasswords;
  TStringList FSessionPasswords;
  TStringList FSessionWatcher;
  bool FPreventStackInit = true;
  bool FOptionExplicit = false;
  bool FAllowDllCalls = true;
  bool FShortBooleanEval = true;
  std::atomic<int32_t> FThreadCount{1};
  uint32_t FRunTime = 0;
  std::unique_ptr<TvxClassFactory> FClassFactory;  // created on first need
  std::recursive_mutex FHttpClientLock;
  std::unique_ptr<vx::HttpServer> FHttpServer;
  std::mutex FHttpServerLock;
  // The peers the listener takes commands from: loopback only, or these
  // addresses of the debug server's host (fixed while it listens).
  bool listener_loopback_only_ = true;
  std::vector<std::string> listener_peers_;
  std::unique_ptr<TvxWorkThread> FWorkThread;
};
