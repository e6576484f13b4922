/*
 * Picks out held objects by dynamic_cast, which yields null for plain objects and null pointers,
 * so those skip the held-object calls.
 */
#include "data/held_object.h"

namespace vx {

std::shared_ptr<TObject> live_stored_object(const std::shared_ptr<TObject>& object) {
  const auto* held = dynamic_cast<const TvxHeldObject*>(object.get());
  return held && !held->Alive() ? nullptr : object;
}

void free_stored_object(std::shared_ptr<TObject> object) {
  if (auto* held = dynamic_cast<TvxHeldObject*>(object.get())) held->FreeObject();
}

}  // namespace vx
