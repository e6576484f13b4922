// What engines start from: an engine registered once (the run-time library
// and what a caller defines on top) and then sealed, so that engines made
// from it find its classes, names, class types and records there instead
// of copying them. Each engine makes its own entry of a prototype class
// when it first meets it (sharing its members) and keeps what it defines
// or changes to itself; the prototype never changes after Build and is
// read by engines on any threads at once.
#pragma once

#include <functional>
#include <memory>

namespace vx::script {

class Engine;
class Runtime;

class EnginePrototype {
 public:
  // An engine with the run-time library and what `define` registers into
  // it, sealed. `define` may neither publish objects (Engine::AddObject)
  // nor keep state with the engine; it raises EScriptError then. Member
  // handlers must not hold the engine or its class entries.
  static std::shared_ptr<const EnginePrototype> Build(const std::function<void(Engine&)>& define);
  // The run-time library alone, built once per process (what Engine()
  // starts from).
  static const std::shared_ptr<const EnginePrototype>& RuntimeLibrary();

  ~EnginePrototype();
  EnginePrototype(const EnginePrototype&) = delete;
  EnginePrototype& operator=(const EnginePrototype&) = delete;

  const Runtime& runtime() const;

 private:
  EnginePrototype();
  std::unique_ptr<Engine> engine_;
};

}  // namespace vx::script
