#include "platform/script/engine.h"

#include "platform/script/lexer.h"
#include "platform/script/runtime.h"

namespace vx::script {

// ---- Script ------------------------------------------------------------------

void Script::Compile() { code_ = compile_unit(SourceCode, UnitName, Language); }

CompiledUnitHandle Script::SaveCode() { return Code(); }

void Script::LoadCode(CompiledUnitHandle code) {
  code_ = std::move(code);
  if (code_) {
    SourceCode = code_->SourceCode;
    Language = code_->Language;
  }
}

const CompiledUnitHandle& Script::Code() {
  if (!code_ || code_->SourceCode != SourceCode || code_->Language != Language || code_->UnitName != UnitName)
    Compile();
  return code_;
}

// ---- Engine ------------------------------------------------------------------

Engine::Engine() : rt_(std::make_unique<Runtime>(*this)) {}
Engine::~Engine() = default;

Script& Engine::AddScript(std::u16string unit_name, ScriptLanguage language, std::u16string source) {
  Script& script = Scripts.emplace_back();
  script.UnitName = std::move(unit_name);
  script.Language = language;
  script.SourceCode = std::move(source);
  return script;
}

void Engine::Compile() {
  for (Script& s : Scripts) s.Compile();
  main_.Language = DefaultLanguage;
  main_.Compile();
}

CompiledUnitHandle Engine::SaveCode() {
  main_.Language = DefaultLanguage;
  return main_.SaveCode();
}

void Engine::LoadCode(CompiledUnitHandle code) {
  main_.LoadCode(std::move(code));
  DefaultLanguage = main_.Language;
}

Variant Engine::Execute() {
  rt_->prepare();
  return rt_->run_main();
}

Variant Engine::ExecuteSubroutine(const std::u16string& name) {
  rt_->prepare();
  return rt_->run_routine(name, nullptr);
}

Variant Engine::ExecuteSubroutine(const std::u16string& name, Variant& input) {
  rt_->prepare();
  return rt_->run_routine(name, &input);
}

void Engine::DefineRoutine(const std::u16string& name, int argCount, RoutineHandler handler) {
  std::u16string key = name_key(name);
  rt_->host_constants.erase(key);
  rt_->host_routines[key] = HostRoutine{name, argCount, std::move(handler)};
  ++rt_->host_generation;
}

void Engine::AddConstant(const std::u16string& name, Variant value) {
  std::u16string key = name_key(name);
  rt_->host_routines.erase(key);
  rt_->host_constants[key] = std::move(value);
  ++rt_->host_generation;
}

}  // namespace vx::script
