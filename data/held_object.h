// TvxHeldObject: the base of what the data containers (TvxDataObject,
// TvxObjectContainer) keep for an object that lives elsewhere, a script's
// object. The object may go away on its own (the entry then reads as nil),
// a container frees it with FreeObject, and dropping the holder without
// FreeObject lets go of the object: it goes back to whoever gave it. Any
// other object a container frees by dropping its share. Used by the data
// containers and their script bindings; one thread at a time.
#pragma once

#include <memory>

#include "platform/classes/object.h"

class TvxHeldObject : public TObject {
 public:
  // The object was neither freed nor destroyed by its owner.
  virtual bool Alive() const = 0;
  // Frees the object; nothing for one that is gone.
  virtual void FreeObject() = 0;
};

namespace vx {

// The object as an entry shows it: nullptr for a held object that is gone.
std::shared_ptr<TObject> live_stored_object(const std::shared_ptr<TObject>& object);
// Frees a stored object: a held one through FreeObject; then the
// container's share goes.
void free_stored_object(std::shared_ptr<TObject> object);

}  // namespace vx
