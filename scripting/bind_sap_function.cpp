// Script binding of TvxSapFunction: made by the script on a connection
// object, or borrowed from TvxSAP.Functions.
#include "data/sap/sap_function.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

TvxSapFunction* create_function(TvxSapConnection* AConnection) { return new TvxSapFunction(AConnection); }

void bind_sap_function(ClassBinder<TvxSapFunction>& c) {
  c.Method(u"Create", &create_function).ReturnsOwned().Method(u"Execute", &TvxSapFunction::Execute);
}

}  // namespace

void RegisterTvxSapFunctionClass(Engine& engine) {
  static const auto table = MakeClassTable<TvxSapFunction>(u"TvxSapFunction", {}, bind_sap_function);
  table->DefineIn(engine);
}
