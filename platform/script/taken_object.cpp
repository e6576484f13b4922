#include "platform/script/taken_object.h"

#include "platform/script/host_object.h"
#include "platform/script/runtime.h"

namespace vx::script {

TakenObject::TakenObject(std::shared_ptr<HostObject> wrapper, std::weak_ptr<Runtime*> runtime)
    : wrapper_(std::move(wrapper)), runtime_(std::move(runtime)) {}

TakenObject::~TakenObject() {
  if (wrapper_->state() != HostObject::State::Transferred || !wrapper_->alive()) return;
  const std::shared_ptr<Runtime*> runtime = runtime_.lock();
  if (runtime && *runtime)
    (*runtime)->give_back(wrapper_);
  else
    Destroy();
}

Variant TakenObject::value() const { return make_object_value(wrapper_); }

void TakenObject::Destroy() {
  if (wrapper_->state() != HostObject::State::Transferred || !wrapper_->alive()) return;
  wrapper_->set_state(HostObject::State::Owned);
  wrapper_->destroy();
}

}  // namespace vx::script
