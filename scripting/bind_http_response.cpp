// Script binding of TvxHTTPResponse: methods, and its getter/setter pairs as
// properties (Header indexed by the item name). ContentStream is not bound:
// scripts have no stream classes here.
#include "config/http_response.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using R = TvxHTTPResponse;

void bind(ClassBinder<R>& c) {
  c.Constructor()
      .Method(u"Clear", &R::Clear)
      .Method(u"GetHeaderList", &R::GetHeaderList)
      .Property(u"Header", &R::Header, &R::SetHeader)
      .Property(u"Code", &R::Code, &R::SetCode)
      .Property(u"ContentType", &R::ContentType, &R::SetContentType)
      .Property(u"ContentLength", &R::ContentLength)
      .Property(u"ContentEncoding", &R::ContentEncoding)
      .Property(u"ContentText", &R::ContentText, &R::SetContentText)
      .Property(u"CharSet", &R::CharSet, &R::SetCharSet)
      .Property(u"RawHeader", &R::RawHeader)
      .NotSupported(u"ContentStream", false);
}

}  // namespace

void RegisterTvxHTTPResponseClass(Engine& engine) {
  static const auto table = MakeClassTable<R>(u"TvxHTTPResponse", {}, bind);
  table->DefineIn(engine);
}
