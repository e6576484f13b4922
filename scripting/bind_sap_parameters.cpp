// Script binding of TvxSapParameters: the scalar parameters of a request or
// response by name, with the RFC library's parameter description record.
#include "data/sap/sap_parameters.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using P = TvxSapParameters;

void bind(ClassBinder<P>& c) {
  auto description = c.Record<RFC_PARAMETER_DESC>(u"Rfc_Parameter_Desc");
  vx::sap_binding::bind_parameter_desc(description);
  c.Constructor()
      .Method(u"Clear", &P::Clear)
      .Method(u"Add", &P::Add)
      .Method(u"SetDescription", &P::SetDescription)
      .Default(u"Items", &P::Items, &P::SetItems);
}

}  // namespace

void RegisterTvxSapParametersClass(Engine& engine) {
  static const auto table = MakeClassTable<P>(u"TvxSapParameters", {}, bind);
  table->DefineIn(engine);
}
