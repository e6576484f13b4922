// Script binding of TvxSapParameters: the scalar parameters of a request or
// response by name, with the RFC library's parameter description record.
#include "data/sap/sap_parameters.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using Parameters = TvxSapParameters;

void bind_sap_parameters(ClassBinder<Parameters>& c) {
  auto description = c.Record<RFC_PARAMETER_DESC>(u"Rfc_Parameter_Desc");
  vx::sap_binding::bind_parameter_desc(description);
  c.Constructor()
      .Method(u"Clear", &Parameters::Clear)
      .Method(u"Add", &Parameters::Add)
      .Method(u"SetDescription", &Parameters::SetDescription)
      .Default(u"Items", &Parameters::Items, &Parameters::SetItems);
}

}  // namespace

void RegisterTvxSapParametersClass(Engine& engine) {
  static const auto table = MakeClassTable<Parameters>(u"TvxSapParameters", {}, bind_sap_parameters);
  table->DefineIn(engine);
}
