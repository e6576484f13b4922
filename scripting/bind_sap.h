// The script bindings of the SAP connector (rows 31 to 39 of the script
// runner's registration list): one registration function per class and one
// for the logon record, each defining its class (with the records its
// members use) from a member table built once per process. TvxSapReadTable
// is defined with TvxSAP, unpublished: scripts reach it only through
// ReadTables. Also the parts the binding files share. Used by the
// registration list and those files; safe to call from any thread, each with
// its own engine.
#pragma once

#include "data/sap/sap_connection_parameter.h"
#include "data/sap/sap_rfc_api.h"
#include "platform/script/engine.h"

namespace vx::script {
template <class T>
class RecordBinder;
}

void RegisterTvxSAPClass(vx::script::Engine& engine);
void RegisterTvxSapTableClass(vx::script::Engine& engine);
void RegisterTvxSapFunctionClass(vx::script::Engine& engine);
void RegisterTvxSapConnectionClass(vx::script::Engine& engine);
void RegisterTvxSapFunctionDataClass(vx::script::Engine& engine);
void RegisterTvxSapParametersClass(vx::script::Engine& engine);
void RegisterTvxSapTableColumnsClass(vx::script::Engine& engine);
void RegisterTvxSapTableColumnClass(vx::script::Engine& engine);
void RegisterTvxSAPConnectionParameterRecord(vx::script::Engine& engine);

namespace vx::sap_binding {

// The fields of the records that the classes' members take and give.
void bind_connection_parameter(script::RecordBinder<TvxSAPConnectionParameter>& r);
void bind_field_desc(script::RecordBinder<RFC_FIELD_DESC>& r);
void bind_parameter_desc(script::RecordBinder<RFC_PARAMETER_DESC>& r);

// The write of a place that owns its object (a table of function data, a
// column of a column list): the object the place holds already changes
// nothing; any other is handed over, refused when the script does not own
// it, and then stored, which frees the one held before. nil is refused.
// `held` gives the place's object (and raises for a place that cannot be
// written), `store` keeps the new one.
template <class T, class Held, class Store>
void store_handed_over(script::CallContext& c, int value_index, Held held, Store store) {
  T* object = c.GetInputArgAsObject<T>(value_index);
  if (!object) throw EScriptError("object expected, not nil");
  if (held() == object) return;
  c.HandOverObject(value_index);
  store(object);
}

}  // namespace vx::sap_binding
