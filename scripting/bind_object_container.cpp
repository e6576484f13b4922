// Script binding of TvxObjectContainer: every public member, one line each.
// The members that take or give a script's object are handlers of their
// own: the container keeps the engine's handle of each object
// (scripting/held_script_object.h), and a data object it makes is kept for
// it and shown to the script, which gets it as its own when the container
// lets go of it without freeing it.
#include "data/object_container.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"
#include "scripting/held_script_object.h"

using namespace vx::script;

namespace {

using C = TvxObjectContainer;

C& this_container(CallContext& c) { return *c.CurrentObject<C>(); }

void bind_object_container(ClassBinder<C>& c) {
  c.Constructor()
      .Method(u"Remove", &C::Remove)
      .Method(u"Exists", &C::Exists)
      .Method(u"Clear", &C::Clear)
      .Method(u"GetItemList", &C::GetItemList)
      .Property(u"Count", &C::Count)
      .Property(u"OwnObjects", &C::OwnObjects, &C::SetOwnObjects);
}

// Everything stored may be freed by the container, so it is taken over.
// The name is checked before the object is taken.
void define_container_members(ClassEntry& cls) {
  cls.DefineMethod(u"Add", 2, ResultKind::String, nullptr, [](CallContext& c) {
    C& container = this_container(c);
    const std::u16string name = container.NameForAdd(c.GetInputArgAsString(0));
    c.ReturnOutputArg(Variant(container.Add(name, vx::hold_script_object(c, 1, nullptr, true))));
  });
  cls.DefineMethod(u"AddDataObject", 1, ResultKind::Object, nullptr, [](CallContext& c) {
    ClassEntry* data_class = c.ClassOf(typeid(TvxDataObject));
    if (!data_class) throw EScriptError("class TvxDataObject is not registered");
    Variant value;
    this_container(c).AddDataObject(c.GetInputArgAsString(0), [&](std::unique_ptr<TvxDataObject> object) {
      TvxDataObject* made = object.get();
      auto handle = c.KeepObject(made, *data_class, [](void* p) { delete static_cast<TvxDataObject*>(p); }, made);
      static_cast<void>(object.release());  // the handle's now
      value = handle->value();
      return std::static_pointer_cast<TObject>(std::make_shared<HeldScriptObject>(std::move(handle)));
    });
    c.ReturnOutputArg(std::move(value));
  });
  cls.DefineProp(
      u"Items", ResultKind::Object,
      [](CallContext& c) { c.ReturnOutputArg(vx::script_value_of(this_container(c).Items(c.GetInputArgAsString(0)))); },
      [](CallContext& c) {
        // For a missing name the object taken goes back when SetItems raises.
        C& container = this_container(c);
        const std::u16string item = c.GetInputArgAsString(0);
        container.SetItems(item, vx::hold_script_object(c, 1, container.Items(item), true));
      },
      1);
}

}  // namespace

void RegisterTvxObjectContainerClass(Engine& engine) {
  static const auto table = MakeClassTable<C>(u"TvxObjectContainer", {}, bind_object_container);
  if (engine.FindClass(table->Name())) return;
  table->DefineIn(engine);
  define_container_members(*engine.FindClass(table->Name()));
}
