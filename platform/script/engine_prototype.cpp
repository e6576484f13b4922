/*
 * Builds a bare engine, registers the run-time library and then the caller's additions, and seals
 * it last, because registration has to be finished before other engines start from it.
 */
#include "platform/script/engine_prototype.h"

#include "platform/script/engine.h"
#include "platform/script/runtime.h"
#include "platform/script/runtime_library.h"

namespace vx::script {

// Bare is needed here: the default Engine constructor calls RuntimeLibrary(), which would re-enter
// its own static initialisation.
EnginePrototype::EnginePrototype() : engine_(new Engine(Engine::Bare{})) {}
EnginePrototype::~EnginePrototype() = default;

std::shared_ptr<const EnginePrototype> EnginePrototype::Build(const std::function<void(Engine&)>& define) {
  std::shared_ptr<EnginePrototype> prototype(new EnginePrototype());
  Engine& engine = *prototype->engine_;
  AddRuntimeLibrary(engine);
  if (define) define(engine);
  engine.rt_->seal();
  return prototype;
}

const std::shared_ptr<const EnginePrototype>& EnginePrototype::RuntimeLibrary() {
  static const std::shared_ptr<const EnginePrototype> library = Build({});
  return library;
}

const Runtime& EnginePrototype::runtime() const { return *engine_->rt_; }

}  // namespace vx::script
