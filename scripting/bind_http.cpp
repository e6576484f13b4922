// Script binding of TvxHTTP: the calls, Perform, and Engine, Request,
// Response and Duration as properties.
#include "config/vx_http.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

// Lets scripts create a TvxHTTP object, call its request methods and reach its parts as
// properties. The registration function builds the table from this binding once and defines it in
// each engine it is given.
void bind_http(ClassBinder<TvxHTTP>& c) {
  // Engine is the one property with a setter; Response, Request and Duration have a getter alone,
  // so scripts cannot assign them.
  c.Constructor()
      .Method(u"Clear", &TvxHTTP::Clear)
      .Method(u"Get", &TvxHTTP::Get)
      .Method(u"Put", &TvxHTTP::Put)
      .Method(u"Post", &TvxHTTP::Post)
      .Method(u"Delete", &TvxHTTP::Delete)
      .Method(u"Options", &TvxHTTP::Options)
      .Method(u"Head", &TvxHTTP::Head)
      .Method(u"Trace", &TvxHTTP::Trace)
      .Method(u"Patch", &TvxHTTP::Patch)
      .Method(u"Execute", &TvxHTTP::Execute)
      .Method(u"Perform", &TvxHTTP::Perform)
      .Property(u"Engine", &TvxHTTP::Engine, &TvxHTTP::SetEngine)
      .Property(u"Response", &TvxHTTP::Response)
      .Property(u"Request", &TvxHTTP::Request)
      .Property(u"Duration", &TvxHTTP::Duration);
}

}  // namespace

// Call once per engine; only the first call builds the table.
void RegisterTvxHTTPClass(Engine& engine) {
  static const auto table = MakeClassTable<TvxHTTP>(u"TvxHTTP", {}, bind_http);
  table->DefineIn(engine);
}
