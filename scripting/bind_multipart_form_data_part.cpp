// Script binding of TvxMultipartFormDataPart: LoadFromFile, and its
// getter/setter pairs as properties.
#include "config/multipart_form_data.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using P = TvxMultipartFormDataPart;

// LoadFromFile is the one call here; the rest are getter and setter pairs, so a script can read
// and write each of them with plain assignment.
void bind_multipart_form_data_part(ClassBinder<P>& c) {
  c.Constructor()
      .Method(u"LoadFromFile", &P::LoadFromFile)
      .Property(u"AsString", &P::AsString, &P::SetAsString)
      .Property(u"Name", &P::Name, &P::SetName)
      .Property(u"FileName", &P::FileName, &P::SetFileName)
      .Property(u"ContentType", &P::ContentType, &P::SetContentType)
      .Property(u"Value", &P::Value, &P::SetValue);
}

}  // namespace

void RegisterTvxMultipartFormDataPartClass(Engine& engine) {
  // The static table is built on the first call and reused for each later engine, so only DefineIn
  // runs per engine.
  static const auto table = MakeClassTable<P>(u"TvxMultipartFormDataPart", {}, bind_multipart_form_data_part);
  table->DefineIn(engine);
}
