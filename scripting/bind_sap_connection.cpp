// Script binding of TvxSapConnection: made by the script with a logon
// record, or borrowed from TvxSAP.Connection; Test reports through its var
// parameter.
#include "data/sap/sap_connection.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

TvxSapConnection* create_connection(const TvxSAPConnectionParameter& ASAPConnectionParameter) {
  return new TvxSapConnection(ASAPConnectionParameter);
}

void bind_sap_connection(ClassBinder<TvxSapConnection>& c) {
  auto logon = c.Record<TvxSAPConnectionParameter>(u"TvxSAPConnectionParameter");
  vx::sap_binding::bind_connection_parameter(logon);
  c.Method(u"Create", &create_connection).ReturnsOwned().Method(u"Test", &TvxSapConnection::Test);
}

}  // namespace

void RegisterTvxSapConnectionClass(Engine& engine) {
  static const auto table = MakeClassTable<TvxSapConnection>(u"TvxSapConnection", {}, bind_sap_connection);
  table->DefineIn(engine);
}
