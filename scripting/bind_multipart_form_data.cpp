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

using FormData = TvxMultipartFormData;
using Base = TvxObjectDictionary<TvxMultipartFormDataPart>;

void bind_multipart_form_data(ClassBinder<FormData>& c) {
  c.Constructor()
      .Method(u"Clear", &FormData::Clear)
      .Method(u"Add", &FormData::Add)
      .Method(u"AddFile", &FormData::AddFile)
      .Property(u"ContentText", &FormData::ContentText, &FormData::SetContentText)
      .Property(u"ContentType", &FormData::ContentType)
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
  static const auto table = MakeClassTable<FormData>(u"TvxMultipartFormData", {}, bind_multipart_form_data);
  table->DefineIn(engine);
}
