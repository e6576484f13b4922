/*
 * Runs scripts for a host: a Script caches its compiled unit, and an Engine ties its scripts to a
 * Runtime that holds the registered names and executes the code. Execute and ExecuteSubroutine
 * both pass through run_reporting, which prepares the runtime first and then turns failures into
 * events and exceptions. Classes, objects and records are registered in the Runtime under keys
 * made by name_key; adding a new one is refused during a run and raises the registry's generation.
 */
#include "platform/script/engine.h"

#include <random>

#include "platform/script/engine_prototype.h"
#include "platform/script/lexer.h"
#include "platform/script/runtime.h"

namespace vx::script {

// ---- Script ------------------------------------------------------------------

void Script::Compile() { code_ = compile_unit(SourceCode, UnitName, Language); }

CompiledUnitHandle Script::SaveCode() { return Code(); }

// UnitName is not taken from the loaded unit, so code saved under another unit name is compiled
// again by the next Code(). A null handle drops the held code but leaves the source and language
// alone.
void Script::LoadCode(CompiledUnitHandle code) {
  code_ = std::move(code);
  if (code_) {
    SourceCode = code_->SourceCode;
    Language = code_->Language;
  }
}

// Staleness is found by comparing the whole source text, language and unit name with those stored
// in the unit, so the public fields can be assigned directly without a dirty flag.
const CompiledUnitHandle& Script::Code() {
  if (!code_ || code_->SourceCode != SourceCode || code_->Language != Language || code_->UnitName != UnitName)
    Compile();
  return code_;
}

// ---- Engine ------------------------------------------------------------------

Engine::Engine() : Engine(EnginePrototype::RuntimeLibrary()) {}
// rt_ is the last member declared, so the Runtime is built after the scripts and options of the
// engine it refers to, and is destroyed before them.
Engine::Engine(std::shared_ptr<const EnginePrototype> prototype) : rt_(std::make_unique<Runtime>(*this)) {
  rt_->start_from(std::move(prototype));
}
Engine::Engine(Bare) : rt_(std::make_unique<Runtime>(*this)) {}
Engine::~Engine() = default;

Script& Engine::AddScript(std::u16string unit_name, ScriptLanguage language, std::u16string source) {
  Script& script = Scripts.emplace_back();
  script.UnitName = std::move(unit_name);
  script.Language = language;
  script.SourceCode = std::move(source);
  return script;
}

// Units are compiled before the main script, and the first error ends the pass: it is reported,
// then rethrown, and later scripts keep the code they had.
void Engine::Compile() {
  try {
    for (Script& s : Scripts) s.Compile();
    main_.Language = DefaultLanguage;
    main_.Compile();
  } catch (const ScriptCompileError& e) {
    if (OnCompileError) OnCompileError(e);
    throw;
  }
}

// Runs with the error events: compile and link errors, an error that leaves
// the run uncaught; a halt becomes EScriptHalted.
template <class Run>
Variant Engine::run_reporting(Run run) {
  try {
    rt_->prepare();
  } catch (const ScriptCompileError& e) {
    if (OnCompileError) OnCompileError(e);
    throw;
  }
  try {
    // Runs in a second try block, so a ScriptCompileError thrown from here on would not reach
    // OnCompileError.
    return run();
  } catch (const HaltSignal&) {
    const Stmt* at = rt_->debug.position.load(std::memory_order_relaxed);
    const CompiledUnit* unit = rt_->debug.position_unit.load(std::memory_order_relaxed);
    throw EScriptHalted(unit ? unit->UnitName : std::u16string(), at ? at->line : 0, at ? at->column : 0);
  } catch (const ScriptRuntimeError& e) {
    if (OnRuntimeError) OnRuntimeError(e);
    throw;
  }
}

CompiledUnitHandle Engine::SaveCode() {
  // Set before the staleness check in Code(): after DefaultLanguage changes from Pascal to Basic,
  // the languages differ and the main script is compiled again.
  main_.Language = DefaultLanguage;
  return main_.SaveCode();
}

void Engine::LoadCode(CompiledUnitHandle code) {
  main_.LoadCode(std::move(code));
  DefaultLanguage = main_.Language;
}

Variant Engine::Execute() {
  return run_reporting([&] { return rt_->run_main(); });
}

Variant Engine::ExecuteSubroutine(const std::u16string& name) {
  return run_reporting([&] { return rt_->run_routine(name, nullptr); });
}

Variant Engine::ExecuteSubroutine(const std::u16string& name, Variant& input) {
  return run_reporting([&] { return rt_->run_routine(name, &input); });
}

void Engine::DefineRoutine(const std::u16string& name, int argCount, RoutineHandler handler) {
  rt_->global->DefineMethod(name, argCount, ResultKind::Variant, nullptr, std::move(handler));
}

void Engine::AddConstant(const std::u16string& name, Variant value) { rt_->global->AddConstant(name, std::move(value)); }

void Engine::AddVariable(const std::u16string& name, VariableBinding binding) {
  rt_->global->AddVariable(name, std::move(binding));
}

int64_t Engine::RandomInteger(int64_t range) {
  // The distribution includes both bounds, hence range - 1: a range of 6 gives 0 to 5. It also
  // requires a lower bound no greater than the upper one, so ranges below 1 return early.
  return range <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, range - 1)(rt_->random());
}
double Engine::RandomReal() { return std::uniform_real_distribution<double>(0.0, 1.0)(rt_->random()); }
void Engine::Randomize() { rt_->random().seed(std::random_device{}()); }

void Engine::AddLibrary(ScriptLibrary& library) { library.Init(*this); }

namespace {

// The class entry in `slot`, made under `base` (else TObject) when there is none.
ClassEntry& entry_in(Runtime& rt, std::unique_ptr<ClassEntry>& slot, const std::u16string& name, ClassEntry* base) {
  if (!slot) {
    if (rt.registry.running) throw EScriptError("cannot register while the engine runs");
    slot = std::make_unique<ClassEntry>(name, base ? base : rt.tobject.get());
    slot->attach(&rt.registry);
    ++rt.registry.generation;
  }
  return *slot;
}

}  // namespace

ClassEntry& Engine::DefineClass(const std::u16string& name, const std::u16string& parent) {
  if (name.empty()) return *rt_->global;
  std::u16string key = name_key(name);
  if (key == u"tobject") return *rt_->tobject;
  // A known class is returned as it is, even during a run, and `parent` is then ignored. For a new
  // class, a parent name that FindClass does not know falls back to TObject.
  if (ClassEntry* known = rt_->find_class(key)) return *known;
  return entry_in(*rt_, rt_->classes[key], name, parent.empty() ? nullptr : FindClass(parent));
}

ClassEntry* Engine::FindClass(const std::u16string& name) const {
  std::u16string key = name_key(name);
  if (key == u"tobject") return rt_->tobject.get();
  return rt_->find_class(key);
}

ClassEntry& Engine::DefineUnpublishedClass(const std::u16string& name, const std::u16string& parent) {
  std::u16string key = name_key(name);
  if (ClassEntry* known = rt_->find_unpublished_class(key)) return *known;
  return entry_in(*rt_, rt_->unpublished_classes[key], name, parent.empty() ? nullptr : FindClass(parent));
}

ClassEntry* Engine::FindUnpublishedClass(const std::u16string& name) const {
  return rt_->find_unpublished_class(name_key(name));
}

void Engine::SetClassType(ClassEntry& cls, const std::type_info& type) {
  rt_->class_types[std::type_index(type)] = &cls;
  cls.set_bound_type(&type);
}

void Engine::AddObject(const std::u16string& name, void* object, ClassEntry& cls) {
  if (rt_->registry.running) throw EScriptError("cannot register while the engine runs");
  // The wrapper is made as not owned and without a deleter, so the caller must keep the object
  // alive as long as scripts can reach it.
  rt_->objects[name_key(name)] = rt_->wrap(object, cls, false, {}, nullptr);
  ++rt_->registry.generation;
}

void Engine::KeepWithEngine(std::shared_ptr<void> state) { rt_->kept.push_back(std::move(state)); }

void Engine::DefineRecord(std::shared_ptr<RecordType> type) {
  if (rt_->registry.running) throw EScriptError("cannot register while the engine runs");
  std::shared_ptr<const RecordType> shared = type;
  ClassEntry& cls = DefineClass(type->info.name);
  // The handler captures the shared record type and not the engine, so it keeps the type alive and
  // can also serve engines started from a prototype.
  cls.DefineMethod(u"Create", 0, ResultKind::Record, &cls,
                   [shared](CallContext& ctx) { ctx.ReturnOutputArg(RecordObject::fresh(shared)); }, true);
  rt_->records[type->info.key] = shared;
  if (type->type) rt_->record_types[std::type_index(*type->type)] = shared;
  ++rt_->registry.generation;
}


}  // namespace vx::script
