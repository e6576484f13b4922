// Script binding of TvxHTTPRequest: methods, and its getter/setter pairs as
// properties (Header and Query indexed by the item name). ContentStream is
// not bound: scripts have no stream classes here.
#include "config/http_request.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

using R = TvxHTTPRequest;

// Exposes TvxHTTPRequest to scripts as a class they can construct, with methods for whole-request
// work and properties for its parts. Properties bound with a getter alone, such as ContentLength,
// URIPathSegments, IP and Host, cannot be assigned by a script. The registration function builds
// the table once and defines it in each engine it receives.
void bind_http_request(ClassBinder<R>& c) {
  // GetHeaderList, GetQueryList and RawHeader are bound as methods, so they are not properties
  // like Header and Query. ContentStream is still entered by name, through NotSupported, rather
  // than left out.
  c.Constructor()
      .Method(u"Clear", &R::Clear)
      .Method(u"GetHeaderList", &R::GetHeaderList)
      .Method(u"GetQueryList", &R::GetQueryList)
      .Method(u"LoadFromFile", &R::LoadFromFile)
      .Method(u"RawHeader", &R::RawHeader)
      .Property(u"Header", &R::Header, &R::SetHeader)
      .Property(u"Query", &R::Query, &R::SetQuery)
      .Property(u"Command", &R::Command, &R::SetCommand)
      .Property(u"CommandStr", &R::CommandStr, &R::SetCommandStr)
      .Property(u"ContentLength", &R::ContentLength)
      .Property(u"Authentication", &R::Authentication)
      .Property(u"ContentType", &R::ContentType, &R::SetContentType)
      .Property(u"ContentEncoding", &R::ContentEncoding, &R::SetContentEncoding)
      .Property(u"ContentText", &R::ContentText, &R::SetContentText)
      .NotSupported(u"ContentStream", false)
      .Property(u"URI", &R::URI, &R::SetURI)
      .Property(u"URIPath", &R::URIPath, &R::SetURIPath)
      .Property(u"URIQueryUnparsed", &R::URIQueryUnparsed, &R::SetURIQueryUnparsed)
      .Property(u"URIPathSegments", &R::URIPathSegments)
      .Property(u"URIQueryEncoding", &R::URIQueryEncoding, &R::SetURIQueryEncoding)
      .Property(u"IP", &R::IP)
      .Property(u"Host", &R::Host);
}

}  // namespace

void RegisterTvxHTTPRequestClass(Engine& engine) {
  // Built on the first call and reused afterwards, whichever engine is passed.
  static const auto table = MakeClassTable<R>(u"TvxHTTPRequest", {}, bind_http_request);
  table->DefineIn(engine);
}
