// Script binding of TvxDataObject: every public member, one line each. The
// members that take or give a script's object are handlers of their own:
// an object entry keeps the engine's handle of the object
// (scripting/held_script_object.h).
#include "data/data_object.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"
#include "scripting/held_script_object.h"

using namespace vx::script;

namespace {

using D = TvxDataObject;

D& this_data_object(CallContext& c) { return *c.CurrentObject<D>(); }

void bind_data_object(ClassBinder<D>& c) {
  c.Constructor()
      .Method(u"PropertyExists", &D::PropertyExists)
      .Method(u"GetValue", &D::GetValue)
      .Method(u"GetPropertyList", &D::GetPropertyList)
      .Method(u"RemoveProperty", &D::RemoveProperty)
      .Method(u"Clear", &D::Clear)
      .Method(u"IsObjectAssigned", &D::IsObjectAssigned)
      .Property(u"Count", &D::Count)
      .Property(u"OwnObjects", &D::OwnObjects, &D::SetOwnObjects)
      .Property(u"Properties", &D::Properties, &D::SetProperties);
}

// An owned entry may free its object, so it takes the object over; one
// that is not owned only watches it.
void define_object_members(ClassEntry& cls) {
  cls.DefineMethod(u"AddObject", 3, ResultKind::None, nullptr, [](CallContext& c) {
    D& d = this_data_object(c);
    const std::u16string item = c.GetInputArgAsString(0);
    const bool owned = c.GetInputArgAsBoolean(2);
    d.AddObject(item, vx::hold_script_object(c, 1, d.Objects(item), owned), owned);
  });
  cls.DefineProp(
      u"Objects", ResultKind::Object,
      [](CallContext& c) {
        c.ReturnOutputArg(vx::script_value_of(this_data_object(c).Objects(c.GetInputArgAsString(0))));
      },
      [](CallContext& c) {
        D& d = this_data_object(c);
        const std::u16string item = c.GetInputArgAsString(0);
        d.SetObjects(item, vx::hold_script_object(c, 1, d.Objects(item), true));
      },
      1);
}

}  // namespace

void RegisterTvxDataObjectClass(Engine& engine) {
  static const auto table = MakeClassTable<D>(u"TvxDataObject", {}, bind_data_object);
  if (engine.FindClass(table->Name())) return;
  table->DefineIn(engine);
  define_object_members(*engine.FindClass(table->Name()));
}
