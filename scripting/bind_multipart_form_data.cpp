// Script binding of TvxMultipartFormData with the members of its dictionary
// base. Parts reach scripts as shares: a part the script holds lives on
// after the form let go of it. The members that take a part from the script
// (AddOrSetValue, SetItems, GetValue, TryGetValue) are not supported: a
// part a script made is not shared, so the form could not share it.
#include "config/multipart_form_data.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using F = TvxMultipartFormData;
using Base = TvxObjectDictionary<TvxMultipartFormDataPart>;

void bind(ClassBinder<F>& c) {
  c.Constructor()
      .Method(u"Clear", &F::Clear)
      .Method(u"Add", &F::Add)
      .Method(u"AddFile", &F::AddFile)
      .Property(u"ContentText", &F::ContentText, &F::SetContentText)
      .Property(u"ContentType", &F::ContentType)
      .Property(u"OwnObjects", &Base::OwnObjects, &Base::SetOwnObjects)
      .NotSupported(u"AddOrSetValue", false)
      .NotSupported(u"TryGetValue", false)
      .Method(u"ContainsKey", &Base::ContainsKey)
      .Property(u"Items", &Base::Items)
      .NotSupported(u"SetItems", false)
      .NotSupported(u"GetValue", false)
      .Method(u"RenameKey", &Base::RenameKey)
      .Method(u"Extract", &Base::Extract)
      .Method(u"Remove", &Base::Remove)
      .Property(u"Count", &Base::Count)
      .Method(u"Keys", &Base::Keys)
      .Method(u"Values", &Base::Values);
}

}  // namespace

void RegisterTvxMultipartFormDataClass(Engine& engine) {
  static const auto table = MakeClassTable<F>(u"TvxMultipartFormData", {}, bind);
  table->DefineIn(engine);
}
