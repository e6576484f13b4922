// The script engine: one run context for scripts in the system's Pascal and
// Basic subsets. Holds the main script and a list of units, compiles them (or takes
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
#include <typeinfo>
#include <vector>

#include "platform/script/compiled_unit.h"
#include "platform/script/debugger.h"
#include "platform/script/script_class.h"
#include "platform/script/script_error.h"
#include "platform/variant/variant.h"

namespace vx::script {

class Runtime;
class EnginePrototype;
class HostObject;
class TakenObject;
struct RecordType;

struct EngineOptions {
  bool OptionExplicit = false;
  bool ShortBooleanEval = true;
  bool AllowDLLCalls = true;  // kept to be read back: external routines are refused regardless
  bool PreventStackInitialization = true;  // globals keep their values across runs either way
};

// What a host routine sees of its call (the pack's virtual machine).
class CallContext {
 public:
  CallContext(Runtime& runtime, std::span<Variant> args, HostObject* self, ClassEntry* cls,
              const std::u16string& member)
      : runtime_(runtime), args_(args), self_(self), class_(cls), member_(member) {}

  int InputArgCount() const { return static_cast<int>(args_.size()); }
  // The argument at `index` (0-based), references followed; Null for a
  // position the script did not pass.
  const Variant& GetInputArg(int index) const;
  // Typed readers; a value that does not convert raises a script error.
  std::u16string GetInputArgAsString(int index) const { return GetInputArg(index).to_string(); }
  std::u16string GetInputArgAsWideString(int index) const { return GetInputArg(index).to_string(); }
  std::string GetInputArgAsAnsiString(int index) const { return GetInputArg(index).to_ansi_string(); }
  int32_t GetInputArgAsInteger(int index) const { return GetInputArg(index).to_int32(); }
  int64_t GetInputArgAsInt64(int index) const { return GetInputArg(index).to_int64(); }
  bool GetInputArgAsBoolean(int index) const { return GetInputArg(index).to_bool(); }
  double GetInputArgAsFloat(int index) const { return GetInputArg(index).to_double(); }
  // The host object of an object argument (nil gives nullptr); raises for a
  // freed object or one of another class.
  template <class T>
  T* GetInputArgAsObject(int index) const {
    return static_cast<T*>(object_of(GetInputArg(index), typeid(T)));
  }
  template <class T>
  T* GetInputArgAsObjectOf(const Variant& value) const {
    return static_cast<T*>(object_of(value, typeid(T)));
  }
  // Marks the object argument at `index` as taken over by the host: the
  // script may no longer free it and the engine no longer destroys it.
  // Call it before the host stores the object, so a failure after that
  // leaves one owner.
  void TransferObject(int index);
  // Takes the object argument at `index` over for the host, which keeps
  // the handle and later destroys the object or returns it to the script
  // (TakenObject). Nil gives nullptr; an object the script does not own
  // raises "cannot hand over <Class>: the object is not owned by the script".
  std::unique_ptr<TakenObject> TakeObject(int index);
  // Hands the object argument at `index` over to the host for good, as
  // TakesOwnership does, when the script owns it; nil does nothing. An
  // object the script does not own (borrowed, or handed over already)
  // raises "cannot hand over <Class>: the object is not owned by the
  // script" and stays as it is. Call it before the host stores the object.
  void HandOverObject(int index);
  // The raw argument as passed, a reference for by-reference positions.
  const Variant& RawInputArg(int index) const;

  void ReturnOutputArg(Variant value) { result_ = std::move(value); }
  // Writes a by-reference argument back at once; a position the script did
  // not pass is ignored.
  void SetInputArg(int index, Variant value);

  // The object the member was called on (class methods called on an object
  // too); raises "<Class>.<Member> needs an object" without one and
  // "... called on an object of class <Other>" for an object of another class.
  template <class T>
  T* CurrentObject() const {
    return static_cast<T*>(current_object(typeid(T)));
  }
  // The class the script named (class-method constructors) or the object's.
  ClassEntry* CurrentClass() const { return class_; }

  // Script values for host objects: one wrapper per object per engine.
  // `owned` objects belong to the script and are destroyed by `deleter`.
  Variant ObjectValue(void* object, ClassEntry& cls, bool owned, std::function<void(void*)> deleter = {},
                      const Trackable* tracked = nullptr);
  ClassEntry* ClassOf(const std::type_info& type) const;
  // Record values: a copy of the C++ struct `data` of a defined record type,
  // and the struct a record value holds (raises for another value).
  Variant RecordValue(const std::type_info& type, const void* data);
  const void* RecordData(const Variant& value, const std::type_info& type) const;
  // Free as the script's Free does it (nil does nothing).
  void FreeObject(const Variant& value);
  // A handle of the object argument at `index` that leaves the object with
  // the script: the host sees whether it still lives and reads it (nil
  // once it is gone); dropping the handle does nothing to it. Nil gives
  // nullptr.
  std::unique_ptr<TakenObject> WatchObject(int index);
  // An object the host made and keeps, as the script sees it (a new
  // wrapper, or the one of an object the script holds borrowed): the
  // script uses it but cannot free it or hand it over. Destroy through the
  // handle destroys it with `deleter`; dropping the handle gives it to the
  // script as owned.
  std::unique_ptr<TakenObject> KeepObject(void* object, ClassEntry& cls, std::function<void(void*)> deleter,
                                          const Trackable* tracked = nullptr);
  Engine& engine() const;

  Variant& result() { return result_; }

 private:
  void* current_object(const std::type_info& type) const;
  void* object_of(const Variant& v, const std::type_info& type) const;

  Runtime& runtime_;
  std::span<Variant> args_;
  HostObject* self_;
  ClassEntry* class_;
  const std::u16string& member_;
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
  // An engine with the run-time library.
  Engine();
  // An engine that starts from what `prototype` registered (the run-time
  // library and more); what it defines or changes stays its own.
  explicit Engine(std::shared_ptr<const EnginePrototype> prototype);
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

  // Host names. argCount -1 takes any count. A name registered again
  // replaces the earlier entry. Registering while the engine runs raises
  // "cannot register while the engine runs".
  void DefineRoutine(const std::u16string& name, int argCount, RoutineHandler handler);
  void AddConstant(const std::u16string& name, Variant value);
  void AddVariable(const std::u16string& name, VariableBinding binding);
  // The engine's own pseudo-random generator, shared by Random, Randomize
  // and the system's libraries: an integer from 0 to range - 1 (0 for a
  // range below 1), a real from 0 up to 1, a new seed.
  int64_t RandomInteger(int64_t range);
  double RandomReal();
  void Randomize();
  // Calls the library's Init once.
  void AddLibrary(ScriptLibrary& library);
  // The class entry of `name` (created when new, under `parent` or TObject);
  // an empty name gives the global entry, whose names are global.
  ClassEntry& DefineClass(const std::u16string& name = {}, const std::u16string& parent = {});
  ClassEntry* FindClass(const std::u16string& name) const;
  // A class whose objects scripts reach only as host members hand them out:
  // its members work on those objects, but its name is not published
  // (scripts cannot name it, so "<name>.Create" is an unknown name, and
  // FindClass does not see it). Defining a name again gives the same entry.
  ClassEntry& DefineUnpublishedClass(const std::u16string& name, const std::u16string& parent = {});
  ClassEntry* FindUnpublishedClass(const std::u16string& name) const;
  // Ties a C++ type to its class entry (for class-checked object access).
  void SetClassType(ClassEntry& cls, const std::type_info& type);
  // Defines a record type (name, fields, the C++ struct); the class entry
  // of its name gets the class method Create, which gives a fresh record.
  void DefineRecord(std::shared_ptr<RecordType> type);
  // Publishes a borrowed object under a global name.
  void AddObject(const std::u16string& name, void* object, ClassEntry& cls);
  // Keeps `state` until the engine goes: what a library's members make for
  // one engine (the boxes of values stored in string lists).
  void KeepWithEngine(std::shared_ptr<void> state);

  // ---- debugging ----
  // "Any thread": callable from any thread while the engine runs, pauses or
  // is idle. The events are called on the engine's thread; set them before
  // a run (an empty function clears one).

  // True from the start to the end of Execute or ExecuteSubroutine (any thread).
  bool Running() const;
  // True stops the engine before its next statement; false resumes (any thread).
  bool Paused() const;
  void SetPaused(bool paused);
  // Ends the run at the next statement (at once when paused) without running
  // except or finally blocks; the run raises EScriptHalted (any thread).
  void Halt();
  // Whether a breakpoint is set on the line (1-based) of the unit (empty
  // name: the main script) after the toggle (any thread).
  bool ToggleBreakpoint(const std::u16string& unit, int line);
  // Removes every breakpoint (any thread).
  void ClearBreakpoints();
  // While paused: resume and stop at the next statement at any depth, at the
  // same or a smaller depth, or after the current routine returned. While
  // running: a pause request (any thread).
  void TraceInto();
  void StepOver();
  void RunUntilReturn();
  // The statement about to run or where the engine is paused: its 1-based
  // line (0 before the first) and its unit (any thread; the unit stays
  // valid while the engine keeps its code).
  int CurrentLine() const;
  const CompiledUnit* CurrentUnit() const;
  // The zero-based row of the unit's last statement point; -1 without any
  // (any thread once linked; compiles the unit when the engine is idle).
  int LastInstructionRow(const std::u16string& unit);
  // Adds an enabled watch (any thread); the watch list as it stands (a
  // copy: enabled flag, expression and last result, in order); removes
  // every watch (any thread).
  void AddWatch(const std::u16string& expression);
  std::vector<Watch> Watches() const;
  void ClearWatches();
  // Evaluates the enabled watches in the current frame (engine thread only:
  // inside an event or while the engine does not run).
  void EvaluateWatches();
  // Watches may call routines and methods (off by default: watch texts come
  // from outside).
  bool WatchCallsAllowed = false;
  // Line tables and local names are always kept; accepted for callers that set it.
  bool ExpandedDebugInfo = false;

  std::function<void(const ScriptCompileError&)> OnCompileError;
  std::function<void(const ScriptRuntimeError&)> OnRuntimeError;
  std::function<void()> OnBreakpointStop;
  std::function<void()> OnSingleDebugHook;
  std::function<void()> OnDebugHook;
  std::function<void()> OnPauseChanged;
  std::function<void()> OnRunningChanged;

 private:
  friend class Runtime;
  friend class EnginePrototype;
  struct Bare {};
  // An engine without the run-time library (a prototype being built).
  explicit Engine(Bare);
  template <class Run>
  Variant run_reporting(Run run);
  Script main_;
  std::unique_ptr<Runtime> rt_;
};

}  // namespace vx::script
