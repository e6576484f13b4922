// Script binding of TvxSapTableColumns: the columns of a table, borrowed
// from it with the columns Add and Items give; writing Items[...] hands the
// script's column over to the list (bind_sap.h, store_handed_over).
#include "data/sap/sap_table_columns.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using L = TvxSapTableColumns;
using Column = TvxSapTableColumn;

void get_item(CallContext& c) { c.ReturnOutputArg(ToVariant(c.CurrentObject<L>()->Items(c.GetInputArg(0)), c)); }

void set_item(CallContext& c) {
  L* list = c.CurrentObject<L>();
  const Variant item = c.GetInputArg(0);
  vx::sap_binding::store_handed_over<Column>(
      c, 1, [&] { return list->Items(item); },
      [&](Column* column) { list->SetItems(item, std::unique_ptr<Column>(column)); });
}

void bind_sap_table_columns(ClassBinder<L>& c) {
  auto description = c.Record<RFC_FIELD_DESC>(u"Rfc_Field_Desc");
  vx::sap_binding::bind_field_desc(description);
  c.Constructor()
      .Method(u"Clear", &L::Clear)
      .Method(u"Count", &L::Count)
      .Method(u"Add", static_cast<Column* (L::*)(const std::u16string&, const RFC_FIELD_DESC&)>(&L::Add))
      .Method(u"Add", static_cast<Column* (L::*)(const std::u16string&, uint16_t)>(&L::Add))
      .Method(u"Delete", &L::Delete)
      .Method(u"ContainsColumn", &L::ContainsColumn)
      .Custom([](ClassEntry& entry) {
        entry.DefineProp(u"Items", ResultKind::Object, get_item, set_item, 1);
        entry.SetDefaultProperty(u"Items");
      });
}

}  // namespace

void RegisterTvxSapTableColumnsClass(Engine& engine) {
  static const auto table = MakeClassTable<L>(u"TvxSapTableColumns", {}, bind_sap_table_columns);
  table->DefineIn(engine);
}
