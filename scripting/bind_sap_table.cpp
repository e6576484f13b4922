// Script binding of TvxSapTable: made by the script, or borrowed from the
// function data and the table reader; Columns is the table's own, borrowed.
#include <cstdint>
#include <string>

#include "data/sap/sap_table.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using T = TvxSapTable;

// A negative count would become a count of some four thousand million rows.
void set_row_count(CallContext& c) {
  const int64_t count = c.GetInputArgAsInt64(0);
  if (count < 0 || count > UINT32_MAX) throw EScriptError("invalid row count (" + std::to_string(count) + ")");
  c.CurrentObject<T>()->SetRowCount(static_cast<uint32_t>(count));
}

void bind(ClassBinder<T>& c) {
  c.Constructor()
      .Method(u"Clear", &T::Clear)
      .Property(u"Columns", &T::Columns)
      .Property(u"ColCount", &T::ColCount)
      .Custom([](ClassEntry& entry) {
        entry.DefineProp(
            u"RowCount", ResultKind::Integer,
            [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(int64_t(ctx.CurrentObject<T>()->RowCount()))); },
            set_row_count);
      })
      .Default(u"Cells", &T::Cells, &T::SetCells)
      .Method(u"LoadFromFile", &T::LoadFromFile)
      .Method(u"LoadFromFileExt", &T::LoadFromFileExt);
}

}  // namespace

void RegisterTvxSapTableClass(Engine& engine) {
  static const auto table = MakeClassTable<T>(u"TvxSapTable", {}, bind);
  table->DefineIn(engine);
}
