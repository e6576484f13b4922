// HeldScriptObject: a script's object as the data containers keep it
// (data/held_object.h), through the engine's handle of the object
// (platform/script/taken_object.h): freeing destroys the object, dropping
// the holder gives an object the container held back to the script, and an
// object freed elsewhere reads as nil. With the helpers the bindings of
// TvxDataObject and TvxObjectContainer share. Used on the engine's thread.
#pragma once

#include <memory>

#include "data/held_object.h"
#include "platform/script/engine.h"
#include "platform/script/taken_object.h"

class HeldScriptObject : public TvxHeldObject {
 public:
  explicit HeldScriptObject(std::unique_ptr<vx::script::TakenObject> handle) : handle_(std::move(handle)) {}
  bool Alive() const override { return handle_->alive(); }
  void FreeObject() override { handle_->Destroy(); }
  const vx::script::TakenObject& handle() const { return *handle_; }

 private:
  std::unique_ptr<vx::script::TakenObject> handle_;
};

namespace vx {

// What an entry keeps of the object argument at `index` (nil gives
// nullptr). `take`: the entry may free it, so it is taken over from the
// script, which must own it ("cannot hand over <Class>: the object is not
// owned by the script" otherwise); else the entry only watches it.
// `current` is what the entry holds now: the same object stays as it is
// held, neither taken again nor given back.
std::shared_ptr<TObject> hold_script_object(script::CallContext& ctx, int index, const std::shared_ptr<TObject>& current,
                                            bool take);
// The script's value of an entry's object: nil for none and for one that
// is gone.
Variant script_value_of(const std::shared_ptr<TObject>& object);

}  // namespace vx
