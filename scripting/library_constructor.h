// The class-method constructor of the script libraries' classes: Create
// makes an object of the class the script names (the library's class or a
// script class derived from it), owned by the script, which frees it.
// Used by the libraries of script threads, the configuration store and the
// data classes, in the .cpp files that register them. Defined while a
// library registers into an engine, on the engine's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/script/engine.h"

namespace vx {

// Defines Create (no arguments) on `cls`; `make` gives the new object and
// `destroy` frees it (plain delete when none is given).
template <class T>
void define_library_constructor(script::ClassEntry& cls, std::function<std::unique_ptr<T>()> make,
                                std::function<void(void*)> destroy = {}) {
  if (!destroy) destroy = [](void* p) { delete static_cast<T*>(p); };
  script::ClassEntry* self = &cls;
  cls.DefineMethod(
      u"Create", 0, script::ResultKind::Object, self,
      [self, make = std::move(make), destroy](script::CallContext& c) {
        script::ClassEntry* target = c.CurrentClass() ? c.CurrentClass() : self;
        std::unique_ptr<T> object = make();
        c.ReturnOutputArg(c.ObjectValue(object.get(), *target, true, destroy));
        object.release();
      },
      true);
}

// The same for a class made by its default constructor.
template <class T>
void define_library_constructor(script::ClassEntry& cls, std::function<void(void*)> destroy = {}) {
  define_library_constructor<T>(cls, [] { return std::make_unique<T>(); }, std::move(destroy));
}

}  // namespace vx
