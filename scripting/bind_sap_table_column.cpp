// Script binding of TvxSapTableColumn: made by the script (by variant type
// or by the RFC library's field description), or borrowed from a column
// list.
#include "data/sap/sap_table_column.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using C = TvxSapTableColumn;

C* create_typed(const std::u16string& AName, uint16_t AVarType) { return new C(AName, AVarType); }
C* create_described(const std::u16string& AName, const RFC_FIELD_DESC& AFieldDesc) { return new C(AName, AFieldDesc); }

void bind(ClassBinder<C>& c) {
  auto description = c.Record<RFC_FIELD_DESC>(u"Rfc_Field_Desc");
  vx::sap_binding::bind_field_desc(description);
  c.Method(u"Create", &create_typed)
      .ReturnsOwned()
      .Method(u"Create", &create_described)
      .ReturnsOwned()
      .Property(u"Name", &C::Name, &C::SetName)
      .Property(u"VarType", &C::VarType, &C::SetVarType)
      .Property(u"FieldDesc", &C::FieldDesc, &C::SetFieldDesc);
}

}  // namespace

void RegisterTvxSapTableColumnClass(Engine& engine) {
  static const auto table = MakeClassTable<C>(u"TvxSapTableColumn", {}, bind);
  table->DefineIn(engine);
}
