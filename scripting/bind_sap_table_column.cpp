// Script binding of TvxSapTableColumn: made by the script (by variant type
// or by the RFC library's field description), or borrowed from a column
// list.
#include "data/sap/sap_table_column.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using Column = TvxSapTableColumn;

Column* create_typed(const std::u16string& AName, uint16_t AVarType) { return new Column(AName, AVarType); }
Column* create_described(const std::u16string& AName, const RFC_FIELD_DESC& AFieldDesc) {
  return new Column(AName, AFieldDesc);
}

void bind_sap_table_column(ClassBinder<Column>& c) {
  auto description = c.Record<RFC_FIELD_DESC>(u"Rfc_Field_Desc");
  vx::sap_binding::bind_field_desc(description);
  c.Method(u"Create", &create_typed)
      .ReturnsOwned()
      .Method(u"Create", &create_described)
      .ReturnsOwned()
      .Property(u"Name", &Column::Name, &Column::SetName)
      .Property(u"VarType", &Column::VarType, &Column::SetVarType)
      .Property(u"FieldDesc", &Column::FieldDesc, &Column::SetFieldDesc);
}

}  // namespace

void RegisterTvxSapTableColumnClass(Engine& engine) {
  static const auto table = MakeClassTable<Column>(u"TvxSapTableColumn", {}, bind_sap_table_column);
  table->DefineIn(engine);
}
