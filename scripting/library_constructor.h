// The class-method constructor of the script libraries' classes: Create
// makes an object of the class the script names (the library's class or a
// script class derived from it), owned by the script, which frees it.
// Defined while a library registers into an engine, on the engine's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/script/engine.h"

namespace vx {

// Defines Create on `cls`; `destroy` frees the object (plain delete when
// none is given).
template <class T>
void define_library_constructor(script::ClassEntry& cls, std::function<void(void*)> destroy = {}) {
  if (!destroy) destroy = [](void* p) { delete static_cast<T*>(p); };
  script::ClassEntry* self = &cls;
  cls.DefineMethod(
      u"Create", 0, script::ResultKind::Object, self,
      [self, destroy](script::CallContext& c) {
        script::ClassEntry* target = c.CurrentClass() ? c.CurrentClass() : self;
        auto object = std::make_unique<T>();
        c.ReturnOutputArg(c.ObjectValue(object.get(), *target, true, destroy));
        object.release();
      },
      true);
}

}  // namespace vx
