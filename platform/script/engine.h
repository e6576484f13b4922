// The script engine: one run context for scripts in the system's Pascal
// subset. Holds the main script and a list of units, compiles them (or takes
// compiled units from a cache), links them with the host names registered on
// it and runs the main block or one routine.
// An Engine is used by one thread at a time; engines on different threads
// share nothing but the immutable CompiledUnits they load.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/script/compiled_unit.h"
#include "platform/script/script_error.h"
#include "platform/variant/variant.h"

namespace vx::script {

class Runtime;

struct EngineOptions {
  bool OptionExplicit = false;
  bool ShortBooleanEval = true;
  bool AllowDLLCalls = true;  // kept to be read back: external routines are refused regardless
  bool PreventStackInitialization = true;  // globals keep their values across runs either way
};

// What a host routine sees of its call.
class CallContext {
 public:
  explicit CallContext(std::span<Variant> args) : args_(args) {}
  int InputArgCount() const { return static_cast<int>(args_.size()); }
  // The argument at `index` (0-based), references followed; Null beyond
  // the arguments passed.
  const Variant& GetInputArg(int index) const;
  void ReturnOutputArg(Variant value) { result_ = std::move(value); }
  Variant& result() { return result_; }

 private:
  std::span<Variant> args_;
  Variant result_;
};

using RoutineHandler = std::function<void(CallContext&)>;

// One script text: the main script or a unit.
class Script {
 public:
  Script() = default;
  Script(std::u16string unit_name, ScriptLanguage language, std::u16string source = {})
      : UnitName(std::move(unit_name)), Language(language), SourceCode(std::move(source)) {}

  std::u16string UnitName;
  ScriptLanguage Language = ScriptLanguage::Pascal;
  std::u16string SourceCode;

  // Compiles SourceCode; raises ScriptCompileError.
  void Compile();
  // The compiled code, compiling first when needed.
  CompiledUnitHandle SaveCode();
  // Takes compiled code (from a cache); SourceCode becomes the unit's source.
  void LoadCode(CompiledUnitHandle code);
  // The current code, compiling when there is none or SourceCode changed.
  const CompiledUnitHandle& Code();

 private:
  CompiledUnitHandle code_;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  EngineOptions Options;
  ScriptLanguage DefaultLanguage = ScriptLanguage::Pascal;
  // Script calls nest at most this deep; deeper raises EStackOverflow.
  int MaxCallDepth = 1000;

  // The main script (its language is DefaultLanguage, its unit name empty).
  Script& MainScript() { return main_; }
  const std::u16string& SourceCode() const { return main_.SourceCode; }
  void SetSourceCode(std::u16string source) { main_.SourceCode = std::move(source); }
  // The units, in list order (stable references).
  std::deque<Script> Scripts;
  Script& AddScript(std::u16string unit_name, ScriptLanguage language, std::u16string source = {});

  // Compiles the main script and every unit that needs it.
  void Compile();
  CompiledUnitHandle SaveCode();
  void LoadCode(CompiledUnitHandle code);

  // Runs the main block; its value is what it assigned to Result (Empty
  // when nothing). Raises ScriptCompileError or ScriptRuntimeError.
  Variant Execute();
  // Runs one routine of the main script or the units without running the
  // main block; with `input` as its single argument, written back when the
  // parameter is a var parameter.
  Variant ExecuteSubroutine(const std::u16string& name);
  Variant ExecuteSubroutine(const std::u16string& name, Variant& input);

  // Host names. argCount -1 takes any count.
  void DefineRoutine(const std::u16string& name, int argCount, RoutineHandler handler);
  void AddConstant(const std::u16string& name, Variant value);

 private:
  friend class Runtime;
  Script main_;
  std::unique_ptr<Runtime> rt_;
};

}  // namespace vx::script
