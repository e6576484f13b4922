// TakenObject: a script object that a host object took over and keeps (the
// list a script stored in a cell of a column table), and the way back from
// that state. While it is held the script may still use the object but not
// free it, and the engine does not destroy it. The holder ends it either
// with Destroy (the object goes; the script's references then raise the
// freed-object error) or by dropping the handle, which returns the object
// to the script: owned again, freed by Free or with the engine. When the
// engine is gone first, returning destroys the object.
// Made by CallContext::TakeObject; used on the engine's thread.
#pragma once

#include <memory>

#include "platform/variant/variant.h"

namespace vx::script {

class HostObject;
class Runtime;

class TakenObject {
 public:
  TakenObject(std::shared_ptr<HostObject> wrapper, std::weak_ptr<Runtime*> runtime);
  // Returns the object to the script unless it was destroyed.
  ~TakenObject();
  TakenObject(const TakenObject&) = delete;
  TakenObject& operator=(const TakenObject&) = delete;

  // The script's value of the object: usable, but Free raises the
  // not-owned error while it is held.
  Variant value() const;
  // Destroys the object now.
  void Destroy();

 private:
  std::shared_ptr<HostObject> wrapper_;
  std::weak_ptr<Runtime*> runtime_;
};

}  // namespace vx::script
