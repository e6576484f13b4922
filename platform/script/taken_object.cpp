/*
 * Ends a holding handle in one of two ways, both gated on holds(): Destroy() destroys the object
 * at once, while the destructor gives it back through the runtime.
 */
#include "platform/script/taken_object.h"

#include "platform/script/host_object.h"
#include "platform/script/runtime.h"

namespace vx::script {

TakenObject::TakenObject(std::shared_ptr<HostObject> wrapper, std::weak_ptr<Runtime*> runtime, bool holds)
    : wrapper_(std::move(wrapper)), runtime_(std::move(runtime)), holds_(holds) {}

TakenObject::~TakenObject() {
  if (!holds()) return;
  const std::shared_ptr<Runtime*> runtime = runtime_.lock();
  // An expired slot and a null pointer inside it both count as the engine being gone.
  if (runtime && *runtime)
    (*runtime)->give_back(wrapper_);
  else
    Destroy();
}

bool TakenObject::alive() const { return wrapper_->alive(); }

bool TakenObject::holds() const { return holds_ && wrapper_->state() == HostObject::State::Transferred && alive(); }

Variant TakenObject::value() const {
  return alive() ? make_object_value(wrapper_) : Variant::FromObject(nullptr, varDispatch);
}

bool TakenObject::refers_to(const Variant& value) const { return script_object(value.deref()) == wrapper_.get(); }

void TakenObject::Destroy() {
  if (!holds()) return;
  // Leaving Transferred makes holds() false, so the destructor finds nothing to give back.
  wrapper_->set_state(HostObject::State::Owned);
  wrapper_->destroy();
}

}  // namespace vx::script
