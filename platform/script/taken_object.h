// TakenObject: the host's handle of a script object it keeps (the list a
// script stored in a cell of a column table, the objects of the data
// containers), and the way back. Three kinds, made by CallContext:
// - TakeObject: an object the script owned, taken over. While it is held
//   the script may still use the object but not free it, and the engine
//   does not destroy it.
// - KeepObject: an object the host made (or the script held borrowed),
//   held the same way.
// - WatchObject: an object the script keeps; the handle only watches it.
// A holding handle ends either with Destroy (the object goes; the script's
// references then raise the freed-object error) or by being dropped, which
// gives the object to the script: owned, freed by Free or with the engine.
// When the engine is gone first, dropping destroys the object. Every
// handle tells whether its object still lives; one freed elsewhere reads
// as nil. Used on the engine's thread.
#pragma once

#include <memory>

#include "platform/variant/variant.h"

namespace vx::script {

class HostObject;
class Runtime;

class TakenObject {
 public:
  // `holds`: the host holds the object (taken or kept), not only watches it.
  TakenObject(std::shared_ptr<HostObject> wrapper, std::weak_ptr<Runtime*> runtime, bool holds);
  // Gives a held object to the script unless it was destroyed.
  ~TakenObject();
  TakenObject(const TakenObject&) = delete;
  TakenObject& operator=(const TakenObject&) = delete;

  // The object is neither destroyed nor freed by its owner.
  bool alive() const;
  // The handle holds the object and it lives.
  bool holds() const;
  // The script's value of the object (usable, but Free raises the
  // not-owned error while it is held); nil once it is gone.
  Variant value() const;
  // Whether `value` is this handle's object.
  bool refers_to(const Variant& value) const;
  // Destroys a held object now; a watched one is left alone.
  void Destroy();

 private:
  std::shared_ptr<HostObject> wrapper_;
  std::weak_ptr<Runtime*> runtime_;
  bool holds_;
};

}  // namespace vx::script
