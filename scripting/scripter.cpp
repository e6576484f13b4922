/*
 * Runs a script in an engine, either from source text set directly or from a stored script chosen
 * by its id in the script manager. Both execute methods go through run, which collects passwords,
 * decides on debugging, puts the script and its include units into the engine and then calls it.
 * Compiled code is shared through the manager's tables, read under a read hold and replaced under
 * a write hold of ScriptLock. Units added for a run are taken out when it ends. The engine is the
 * runner's own until SetScripter replaces it with one owned elsewhere.
 */
#include "scripting/vx_scripter.h"

#include <algorithm>

#include "config/vx_class_factory.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "scripting/scripter_work_thread.h"
#include "scripting/vx_script_manager.h"

namespace {

// The fallback serves twice: as the default handed to the registry read and as the answer when the
// value found does not convert to a boolean.
bool read_option(const std::u16string& name, bool fallback) {
  Variant value(fallback);
  Variant read = TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", name, value, false);
  try {
    return read.to_bool();
  } catch (const Exception&) {
    return fallback;
  }
}

// Removes the units a run added from the engine, also when the run fails.
class RunUnits {
 public:
  explicit RunUnits(vx::script::Engine& engine) : engine_(engine) {}
  ~RunUnits() { drop(); }
  RunUnits(const RunUnits&) = delete;
  RunUnits& operator=(const RunUnits&) = delete;
  // Takes the units out of the engine again.
  void drop() {
    auto& scripts = engine_.Scripts;
    // Units are recognised by address, so the pointers in created must still be valid here. The
    // iterator moves on by one for a kept unit; after an erase it continues from the position
    // returned.
    for (auto it = scripts.begin(); it != scripts.end();)
      it = std::find(created.begin(), created.end(), &*it) != created.end() ? scripts.erase(it) : it + 1;
    // Emptying the list lets run fill it again after an early drop and leaves the destructor
    // nothing to remove twice.
    created.clear();
  }
  std::vector<vx::script::Script*> created;

 private:
  vx::script::Engine& engine_;
};

}  // namespace

TvxScripterOptions TvxScripterOptions::Read() {
  TvxScripterOptions options;
  options.PreventStackInit = read_option(u"PreventStackInit", true);
  options.OptionExplicit = read_option(u"ExplicitVarDeclaration", false);
  options.AllowDllCalls = read_option(u"AllowDllCalls", true);
  options.ShortBooleanEval = read_option(u"ShortBooleanEval", true);
  return options;
}

// Fast set-up keeps the default option values and does without the four registry reads.
TvxScripter::TvxScripter(bool FastInit)
    : TvxScripter(FastInit ? TvxScripterOptions() : TvxScripterOptions::Read()) {}

TvxScripter::TvxScripter(const TvxScripterOptions& Options, TvxScripterClasses Classes) {
  // COM initialisation has no meaning here.
  FPreventStackInit = Options.PreventStackInit;
  FOptionExplicit = Options.OptionExplicit;
  FAllowDllCalls = Options.AllowDllCalls;
  FShortBooleanEval = Options.ShortBooleanEval;
  FSessionId = TvxTools::CreateId();
  // The own engine is built from a library prototype, whereas an engine passed to SetScripter gets
  // the libraries registered row by row.
  own_engine_ = std::make_unique<vx::script::Engine>(LibraryPrototype(Classes));
  FScripter = own_engine_.get();
  FInternalScripter = true;
  RegisterEngineOptions(*FScripter);
}

TvxScripter::~TvxScripter() {
  // The heartbeat thread first (it adds watches through the engine), then
  // the listener (its handler commands the engine), then the events that
  // point here from an engine that may outlive this object.
  FWorkThread.reset();
  free_listener();
  if (FScripter) clear_engine_events();
}

// The range is checked only if ScriptManager is already set, so assign the manager first. Without
// one the id is stored as it is, and run ignores it.
void TvxScripter::SetScriptId(int32_t Value) {
  if (ScriptManager && (Value < 0 || static_cast<size_t>(Value) >= ScriptManager->Scripts.size()))
    throw Exception("invalid internal script id " + std::to_string(Value));
  FScriptId = Value;
}

std::u16string TvxScripter::SourceCode() const {
  if (!FScripter) throw Exception("scripter engine not assigned");
  return FScripter->SourceCode();
}

void TvxScripter::SetSourceCode(const std::u16string& Value) {
  if (!FScripter) throw Exception("scripter engine not assigned");
  FScripter->SetSourceCode(Value);
}

// Frees the runner's own engine, if it still has one, and then points to Value without owning it.
// Null is accepted; SourceCode, SetSourceCode and the execute methods then throw.
void TvxScripter::SetScripter(vx::script::Engine* Value) {
  if (FInternalScripter) {
    own_engine_.reset();
    FInternalScripter = false;
  }
  FScripter = Value;
  if (FScripter) RegisterScriptLibraries(*FScripter);
}

void TvxScripter::RegisterScriptLibraries(vx::script::Engine& engine) {
  for (const TvxScriptLibraryRow& row : RegistrationRows())
    if (row.Register) row.Register(this, engine);
}

void TvxScripter::AddScriptPassword(const TIdType& PWHash) {
  const std::u16string text = PWHash.text();
  // A blank digest is skipped, so unprotected scripts and includes add nothing to the list.
  if (!vx::trim_copy(text).empty()) FScriptPasswords.Add(text);
}

// The caller must hold ScriptLock, since the texts belong to the manager's tables. Units are added
// first and filled afterwards, in include order; first is the offset of this call's units in
// created. The stored ANSI texts become UTF-16 on the way.
void TvxScripter::prepare_units(const TvxScript& script, std::vector<vx::script::Script*>& created) {
  const size_t first = created.size();
  for (const TvxInclude& include : script.Includes)
    created.push_back(&FScripter->AddScript(u"", vx::engine_language(include.Language)));
  FScripter->SetSourceCode(vx::ansi_to_utf16(script.Script));
  for (size_t i = 0; i < script.Includes.size(); ++i) {
    const TvxInclude& include = script.Includes[i];
    vx::script::Script& unit = *created[first + i];
    unit.SourceCode = vx::ansi_to_utf16(include.Script);
    unit.UnitName = include.UnitName;
  }
}

void TvxScripter::add_script_passwords() {
  if (!ScriptManager || FScriptId < 0) return;
  // This hold ends with the method, before run takes its own.
  TReadLockHold hold(ScriptManager->ScriptLock);
  if (static_cast<size_t>(FScriptId) >= ScriptManager->Scripts.size()) return;  // the run reports it
  const TvxScript& script = ScriptManager->Scripts[static_cast<size_t>(FScriptId)];
  AddScriptPassword(script.PWHash);
  for (const TvxInclude& include : script.Includes) AddScriptPassword(include.PWHash);
}

// Tells whether the engine still holds the script's present texts, unit names and languages. The
// sizes are compared first because the loop indexes Includes by the units created.
bool TvxScripter::prepared_from(const TvxScript& script, const std::vector<vx::script::Script*>& created) const {
  if (created.size() != script.Includes.size() || FScripter->SourceCode() != vx::ansi_to_utf16(script.Script))
    return false;
  for (size_t i = 0; i < created.size(); ++i) {
    const TvxInclude& include = script.Includes[i];
    if (created[i]->UnitName != include.UnitName || created[i]->SourceCode != vx::ansi_to_utf16(include.Script) ||
        created[i]->Language != vx::engine_language(include.Language))
      return false;
  }
  return true;
}

// Needs a hold on ScriptLock from the caller. The include units are loaded before the main code,
// and missing unit code ends the run with an error.
void TvxScripter::load_cached_units(int32_t id, std::vector<vx::script::Script*>& created) {
  const TvxScript& script = ScriptManager->Scripts[static_cast<size_t>(id)];
  for (size_t i = 0; i < script.UnitCompilation.size(); ++i) {
    vx::script::CompiledUnitHandle code = ScriptManager->GetScriptUnitCompilation(id, static_cast<int32_t>(i));
    if (!code) throw Exception("compiled code of unit " + vx::utf16_to_utf8(script.UnitCompilation[i].UnitName) +
                               " missing");
    vx::script::Script& unit = FScripter->AddScript(script.UnitCompilation[i].UnitName, code->Language);
    // Recorded before its code is loaded, so the unit is removed from the engine even if loading
    // throws.
    created.push_back(&unit);
    unit.LoadCode(std::move(code));
  }
  FScripter->LoadCode(ScriptManager->GetScriptCompilation(id));
}

// Needs the write hold, as it replaces the manager's cached code. The unit list is first sized
// with empty entries so that each index exists when its code is stored; the main script's code
// comes last.
void TvxScripter::compile_units(int32_t id, const std::vector<vx::script::Script*>& created) {
  TvxScript& script = ScriptManager->Scripts[static_cast<size_t>(id)];
  script.UnitCompilation.assign(created.size(), TvxUnitCompilation());
  for (size_t i = 0; i < created.size(); ++i) {
    script.UnitCompilation[i].UnitName = created[i]->UnitName;
    ScriptManager->SetScriptUnitCompilation(id, static_cast<int32_t>(i), created[i]->SaveCode());
  }
  ScriptManager->SetScriptCompilation(id, FScripter->SaveCode());
}

// For a stored script the first run with precompiling finds Compiled false, prepares the texts
// under the read hold and compiles them under the write hold; a later one loads the cached code.
// Without precompiling the texts are prepared and compiled each time. With no manager or a
// negative id the engine runs the source it already has.
template <class Run>
Variant TvxScripter::run(Run run_engine) {
  // The digests of the stored script's protected texts before the debug
  // check: a session that cannot unlock them all is refused before any
  // text goes to the debug server, on the first run too.
  add_script_passwords();
  FDebugActive = CheckDebugActive();
  // Lives until run returns or throws, so the units stay in the engine while the script executes.
  RunUnits units(*FScripter);
  if (ScriptManager && FScriptId >= 0) {
    const int32_t id = FScriptId;
    if (static_cast<size_t>(id) >= ScriptManager->Scripts.size())
      throw Exception("invalid internal script id " + std::to_string(id));
    bool prepared = false;
    {
      TReadLockHold hold(ScriptManager->ScriptLock);
      const TvxScript& script = ScriptManager->Scripts[static_cast<size_t>(id)];
      // The choice and the cached path share one hold, so a reload cannot
      // empty the cache between them.
      prepared = FDebugActive || !FPreCompiling || !script.Compiled;
      if (prepared)
        prepare_units(script, units.created);
      else
        load_cached_units(id, units.created);
    }
    // A debugged run skips this and leaves the shared cache alone; debugged_run compiles in the
    // engine itself.
    if (prepared && !FDebugActive) {
      TWriteLockHold hold(ScriptManager->ScriptLock);
      // A reload between the two holds changed the texts: prepare them again,
      // so the cache never keeps code of an earlier text.
      const TvxScript& script = ScriptManager->Scripts[static_cast<size_t>(id)];
      if (!prepared_from(script, units.created)) {
        units.drop();
        prepare_units(script, units.created);
      }
      compile_units(id, units.created);
    }
  }
  if (FDebugActive) return debugged_run(run_engine);
  // Breakpoints and a pause of an earlier session would stop a run that no
  // debug server drives.
  if (FWorkThread) {
    FScripter->ClearBreakpoints();
    FScripter->SetPaused(false);
  }
  const uint32_t start = vx::tick_count();
  Variant result = run_engine();
  // Preparing the units is not counted, and a run that throws leaves the previous FRunTime.
  FRunTime = vx::tick_count() - start;
  return result;
}

template <class Run>
Variant TvxScripter::debugged_run(Run run_engine) {
  // Ends the session also when compiling or running fails.
  struct Close {
    TvxScripter& runner;
    // The guard is set up before the source is sent, so a failure in any later step still closes
    // the session.
    ~Close() { runner.CloseDebugSession(false, u""); }
  } close{*this};
  SendCurrentSourceCode();
  // Set before Compile, so that the compilation already sees it; the pause that follows is in
  // place before the engine runs.
  FScripter->ExpandedDebugInfo = true;
  FScripter->Compile();
  FScripter->SetPaused(true);
  // Only this session's watches: the list is rebuilt for every run.
  FScripter->ClearWatches();
  for (int32_t i = 0; i < FSessionWatcher.Count(); ++i) FScripter->AddWatch(FSessionWatcher[i]);
  const uint32_t start = vx::tick_count();
  Variant result = run_engine();
  FRunTime = vx::tick_count() - start;
  return result;
}

Variant TvxScripter::Execute() {
  if (!FScripter) throw Exception("scripter engine not assigned");
  FExecType = vxET_Execute;
  // Clears the name left by an earlier ExecuteSubroutine call.
  FSubRoutine.clear();
  return run([&] { return FScripter->Execute(); });
}

Variant TvxScripter::ExecuteSubroutine(const std::u16string& SubRoutine, bool SetInput, Variant& Input) {
  if (!FScripter) throw Exception("scripter engine not assigned");
  FExecType = vxET_ExecuteSubRoutine;
  FSubRoutine = SubRoutine;
  // Capturing by reference is enough because run calls the lambda before it returns, while
  // SubRoutine and Input still exist.
  return run([&] {
    return SetInput ? FScripter->ExecuteSubroutine(SubRoutine, Input) : FScripter->ExecuteSubroutine(SubRoutine);
  });
}

Variant TvxScripter::ExecuteSubroutine(const std::u16string& SubRoutine, Variant& Input) {
  return ExecuteSubroutine(SubRoutine, true, Input);
}

Variant TvxScripter::ExecuteSubroutine(const std::u16string& SubRoutine) {
  // Fills the reference parameter; with SetInput false it is not passed to the engine.
  Variant input = Variant::Null();
  return ExecuteSubroutine(SubRoutine, false, input);
}
