// The field scripts of a recognition (TvxEngineManager::ExecuteRecognition
// and ExecuteSCORecognition). An engine's own field script runs in a fresh
// Pascal-syntax script engine with the run-time library, the engine
// manager's common script functions and four variables bound to the
// operation's storage; the caller's field script runs in a second fresh
// engine that knows nothing but "RecoResult". One object per operation,
// used on the thread of that operation.
#pragma once

#include <memory>
#include <string>

namespace vx::script {
class Engine;
}

namespace vx::engine_manager {

class EngineFieldScript {
 public:
  // Prepares the engine for `source`, binding "LastRecoResult", "StopReco"
  // and "StopMsg" to the members below (empty, false, empty) and
  // "RecoResult" to `reco_result` itself, which must outlive the object.
  EngineFieldScript(const std::u16string& source, std::u16string& reco_result);
  ~EngineFieldScript();
  EngineFieldScript(const EngineFieldScript&) = delete;
  EngineFieldScript& operator=(const EngineFieldScript&) = delete;

  // Compiles the script; raises the script engine's compile error.
  void Compile();
  // Runs the main block (compiling first when needed); the bound variables
  // keep their values from run to run. Raises the script's errors.
  void Run();

  std::u16string LastRecoResult;
  bool StopReco = false;
  std::u16string StopMsg;

 private:
  std::unique_ptr<vx::script::Engine> engine_;
};

// Runs the caller's field script `source` once in a fresh Pascal-syntax
// engine with only "RecoResult" bound to `reco_result`; raises the
// script's compile and run errors.
void RunCallerFieldScript(const std::u16string& source, std::u16string& reco_result);

}  // namespace vx::engine_manager
