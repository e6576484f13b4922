// Script binding of TvxHTTPAuthentication: its public fields as properties.
#include "config/http_authentication.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

// Gives scripts a TvxHTTPAuthentication object they can construct, with its data bound by member
// pointer, so no accessor of the class runs on a read or write. One shared table serves each
// engine registered.
void bind_http_authentication(ClassBinder<TvxHTTPAuthentication>& c) {
  c.Constructor()
      .Field(u"AuthType", &TvxHTTPAuthentication::AuthType)
      .Field(u"UserName", &TvxHTTPAuthentication::UserName)
      .Field(u"Password", &TvxHTTPAuthentication::Password)
      .Field(u"Token", &TvxHTTPAuthentication::Token);
}

}  // namespace

// Needed once for each engine.
void RegisterTvxHTTPAuthenticationClass(Engine& engine) {
  static const auto table =
      MakeClassTable<TvxHTTPAuthentication>(u"TvxHTTPAuthentication", {}, bind_http_authentication);
  table->DefineIn(engine);
}
