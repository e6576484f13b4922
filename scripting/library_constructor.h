// The class-method constructor of a script library's class: makes an
// object of the class the script names (CurrentClass), which the script
// owns and frees. Used by the libraries of script threads and of the
// configuration store, in the .cpp files that register them. Definitions
// are made before a run, on the engine's thread.
#pragma once

#include "platform/script/engine.h"

namespace vx {

// Defines "Create" (no arguments) on cls; `make` gives a new T*.
template <class T, class Make>
void define_owned_constructor(vx::script::ClassEntry& cls, Make make) {
  vx::script::ClassEntry* self = &cls;
  cls.DefineMethod(
      u"Create", 0, vx::script::ResultKind::Object, self,
      [self, make](vx::script::CallContext& c) {
        vx::script::ClassEntry* target = c.CurrentClass() ? c.CurrentClass() : self;
        T* object = make();
        c.ReturnOutputArg(c.ObjectValue(object, *target, true, [](void* p) { delete static_cast<T*>(p); }));
      },
      true);
}

}  // namespace vx
