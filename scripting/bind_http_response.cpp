// Script binding of TvxHTTPResponse: methods, and its getter/setter pairs as
// properties (Header indexed by the item name). ContentStream is not bound:
// scripts have no stream classes here.
#include "config/http_response.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using Response = TvxHTTPResponse;

void bind_http_response(ClassBinder<Response>& c) {
  c.Constructor()
      .Method(u"Clear", &Response::Clear)
      .Method(u"GetHeaderList", &Response::GetHeaderList)
      .Property(u"Header", &Response::Header, &Response::SetHeader)
      .Property(u"Code", &Response::Code, &Response::SetCode)
      .Property(u"ContentType", &Response::ContentType, &Response::SetContentType)
      .Property(u"ContentLength", &Response::ContentLength)
      .Property(u"ContentEncoding", &Response::ContentEncoding)
      .Property(u"ContentText", &Response::ContentText, &Response::SetContentText)
      .Property(u"CharSet", &Response::CharSet, &Response::SetCharSet)
      .Property(u"RawHeader", &Response::RawHeader)
      .NotSupported(u"ContentStream", false);
}

}  // namespace

void RegisterTvxHTTPResponseClass(Engine& engine) {
  static const auto table = MakeClassTable<Response>(u"TvxHTTPResponse", {}, bind_http_response);
  table->DefineIn(engine);
}
