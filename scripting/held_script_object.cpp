/*
 * Wraps an object argument of a script call so that it can be stored, and turns it back into a
 * script value.
 */
#include "scripting/held_script_object.h"

namespace vx {

std::shared_ptr<TObject> hold_script_object(script::CallContext& ctx, int index, const std::shared_ptr<TObject>& current,
                                            bool take) {
  if (const auto* held = dynamic_cast<const HeldScriptObject*>(current.get())) {
    // The wrapper is reused for the same object unless take is set and it only watches; then a
    // holding one replaces it.
    if (held->handle().refers_to(ctx.GetInputArg(index)) && (held->handle().holds() || !take)) return current;
  }
  std::unique_ptr<script::TakenObject> handle = take ? ctx.TakeObject(index) : ctx.WatchObject(index);
  if (!handle) return nullptr;
  return std::make_shared<HeldScriptObject>(std::move(handle));
}

Variant script_value_of(const std::shared_ptr<TObject>& object) {
  if (const auto* held = dynamic_cast<const HeldScriptObject*>(object.get())) return held->handle().value();
  return Variant::FromObject(nullptr, varDispatch);
}

}  // namespace vx
