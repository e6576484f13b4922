// Script binding of TvxSapTable: made by the script, or borrowed from the
// function data and the table reader; Columns is the table's own, borrowed.
#include <cstdint>
#include <string>

#include "data/sap/sap_table.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using Table = TvxSapTable;

// A negative count would become a count of some four thousand million rows.
void set_row_count(CallContext& c) {
  const int64_t count = c.GetInputArgAsInt64(0);
  if (count < 0 || count > UINT32_MAX) throw EScriptError("invalid row count (" + std::to_string(count) + ")");
  c.CurrentObject<Table>()->SetRowCount(static_cast<uint32_t>(count));
}

void bind_sap_table(ClassBinder<Table>& c) {
  c.Constructor()
      .Method(u"Clear", &Table::Clear)
      .Property(u"Columns", &Table::Columns)
      .Property(u"ColCount", &Table::ColCount)
      .Custom([](ClassEntry& entry) {
        entry.DefineProp(
            u"RowCount", ResultKind::Integer,
            [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(int64_t(ctx.CurrentObject<Table>()->RowCount()))); },
            set_row_count);
      })
      .Default(u"Cells", &Table::Cells, &Table::SetCells)
      .Method(u"LoadFromFile", &Table::LoadFromFile)
      .Method(u"LoadFromFileExt", &Table::LoadFromFileExt);
}

}  // namespace

void RegisterTvxSapTableClass(Engine& engine) {
  static const auto table = MakeClassTable<Table>(u"TvxSapTable", {}, bind_sap_table);
  table->DefineIn(engine);
}
