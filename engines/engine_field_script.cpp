// The script engines of the recognitions' field scripts (see
// engine_field_script.h).
#include "engines/engine_field_script.h"

#include "platform/script/engine.h"
#include "scripting/vx_common_script_functions.h"
#include "scripting/vx_scripter.h"

namespace vx::engine_manager {

namespace {

// Only sets up language and source; nothing is compiled here, so errors in the script show up
// later, in Compile or Execute.
std::unique_ptr<vx::script::Engine> pascal_engine(const std::u16string& source) {
  auto engine = std::make_unique<vx::script::Engine>();
  engine->DefaultLanguage = vx::script::ScriptLanguage::Pascal;
  engine->SetSourceCode(source);
  return engine;
}

}  // namespace

// Libraries and variables are all in place before the caller can reach Compile or Run. `engine_`
// is the last member, so it is destroyed before the members its variables are bound to.
EngineFieldScript::EngineFieldScript(const std::u16string& source, std::u16string& reco_result)
    : engine_(pascal_engine(source)) {
  TvxScripter::RegisterRunTimeLibrary(*engine_);
  // The reduced variant of the common script functions, for recognitions.
  vx::engine_manager::TvxCommonScriptFunctions library;
  engine_->AddLibrary(library);
  engine_->AddVariable(u"LastRecoResult", LastRecoResult);
  engine_->AddVariable(u"RecoResult", reco_result);
  engine_->AddVariable(u"StopReco", StopReco);
  engine_->AddVariable(u"StopMsg", StopMsg);
}

// Defined here because the header only forward-declares the script engine, and unique_ptr needs
// the full type to delete it.
EngineFieldScript::~EngineFieldScript() = default;

void EngineFieldScript::Compile() { engine_->Compile(); }

void EngineFieldScript::Run() { engine_->Execute(); }

void RunCallerFieldScript(const std::u16string& source, std::u16string& reco_result) {
  std::unique_ptr<vx::script::Engine> engine = pascal_engine(source);
  // No run-time library is registered on this engine.
  engine->AddVariable(u"RecoResult", reco_result);
  engine->Execute();
}

}  // namespace vx::engine_manager
