// TvxScripter: one run context on the script engine. Owns an engine of its
// own or borrows the caller's, sets the engine options, registers the
// script libraries and classes of the system (one table of 39 rows), and
// runs the main block of a script or one subroutine. With a script manager
// and a script index it prepares the include units of the stored script and
// compiles them into the manager's compiled-code cache, or loads the code
// from there instead of compiling. Used by the daemon's scheme runs and by
// script threads.
//
// One thread at a time per object; runs of different objects on one
// manager meet only at its ScriptLock.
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

namespace vx::script {
class Engine;
class Script;
}  // namespace vx::script
class TvxScriptManager;
class TvxClassFactory;
struct TvxScript;

// How the current run was started.
#define VX_MEMBERS_TvxExecType(X) X(vxET_Execute) X(vxET_ExecuteSubRoutine)
VX_ENUM(TvxExecType, VX_MEMBERS_TvxExecType)

class TvxScripter;

// One row of the registration list: what it registers and the function
// that registers it into an engine; no function for a row that is not
// built yet (it registers nothing).
struct TvxScriptLibraryRow {
  int Number;
  const char* What;
  void (*Register)(TvxScripter& runner, vx::script::Engine& engine);
};

class TvxScripter {
 public:
  // FastInit fixes the four engine options at their defaults; otherwise
  // they are read from HKEY_LOCAL_MACHINE "SOFTWARE\velmo\System\". Makes
  // an engine of its own and registers the libraries into it.
  explicit TvxScripter(bool FastInit);
  ~TvxScripter();
  TvxScripter(const TvxScripter&) = delete;
  TvxScripter& operator=(const TvxScripter&) = delete;

  // The registration list, in its order.
  static std::span<const TvxScriptLibraryRow> RegistrationRows();

  // --- Properties ---
  const std::string& ApplicationTag() const { return FApplicationTag; }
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
  const std::string& DebugServerUrl() const { return FDebugServerUrl; }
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
  // Keeps a password digest of a prepared script (blank ones are skipped).
  void AddScriptPassword(const TIdType& PWHash);
  // Whether the run is debugged; no run is debugged on this platform yet,
  // and nothing is read.
  bool CheckDebugActive();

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

 private:
  void RegisterScriptLibraries(vx::script::Engine& engine);
  template <class Run>
  Variant run(Run run_engine);
  void prepare_units(const TvxScript& script, std::vector<vx::script::Script*>& created);
  // Whether the prepared units and main text are those of the script.
  bool prepared_from(const TvxScript& script, const std::vector<vx::script::Script*>& created) const;
  void load_cached_units(int32_t id, std::vector<vx::script::Script*>& created);
  void compile_units(int32_t id, const std::vector<vx::script::Script*>& created);

  vx::script::Engine* FScripter = nullptr;
  bool FInternalScripter = false;
  std::unique_ptr<vx::script::Engine> own_engine_;
  bool FDebugActive = false;
  const vx::script::Script* FPreviousScript = nullptr;
  std::string FApplicationTag;
  int32_t FScriptId = -1;
  std::string FDebugServerUrl;
  int32_t FServerPort = 0;
  TIdType FSessionId;
  std::u16string FSubRoutine;
  TvxExecType FExecType = vxET_Execute;
  std::atomic<bool> FEvaluateWatch{false};
  std::atomic<bool> FAddWatcher{false};
  bool FPreCompiling = true;
  std::string FWatchExpression;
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
  std::mutex FHttpClientLock;
  std::mutex FHttpServerLock;
};
