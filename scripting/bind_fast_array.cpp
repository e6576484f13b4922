#include "scripting/bind_fast_array.h"

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/script/taken_object.h"
#include "queue/fast_array.h"
#include "scripting/library_constructor.h"

using namespace vx::script;

namespace {

using A = TvxFastArray;
using Ctx = CallContext;

A& this_array(Ctx& c) { return *c.CurrentObject<A>(); }

// A script's object in a cell. The cell's share keeps it; when the share
// goes, the object goes with it if the table was cleared or freed, and
// returns to the script otherwise.
class ScriptCellObject : public TObject {
 public:
  explicit ScriptCellObject(std::unique_ptr<TakenObject> taken) : taken_(std::move(taken)) {}
  ~ScriptCellObject() override {
    if (destroy_) taken_->Destroy();
  }
  Variant value() const { return taken_->value(); }
  void destroy_with_table() { destroy_ = true; }

 private:
  std::unique_ptr<TakenObject> taken_;
  bool destroy_ = false;
};

// Marks the table's script objects to go with the next drop of its cells.
void destroy_with(A& table) {
  for (TObject* object : table.CellObjects())
    if (auto* cell = dynamic_cast<ScriptCellObject*>(object)) cell->destroy_with_table();
}

int32_t as_index(const Variant& value) { return TvxTypes::VarToInteger(value); }

// Data[Column, Row]: an integer first index is the column's index, anything
// else its name. An object cell gives the object itself.
void get_data(Ctx& c) {
  A& table = this_array(c);
  const Variant& column = c.GetInputArg(0);
  const auto row = static_cast<uint32_t>(as_index(c.GetInputArg(1)));
  uint32_t index = 0;
  if (TvxTypes::IsNumericVariant(column)) {
    index = static_cast<uint32_t>(as_index(column));
    c.ReturnOutputArg(table.Get2(index, row));
  } else {
    const std::u16string name = TvxTypes::VarToStr(column);
    c.ReturnOutputArg(table.Get3(name, row));
    index = static_cast<uint32_t>(table.GetColumnId(Variant(name)));
  }
  if (auto* cell = dynamic_cast<ScriptCellObject*>(table.CellObject(index, row))) c.ReturnOutputArg(cell->value());
}

void put_data(Ctx& c) {
  A& table = this_array(c);
  const Variant& column = c.GetInputArg(0);
  const auto row = static_cast<uint32_t>(as_index(c.GetInputArg(1)));
  if (TvxTypes::IsNumericVariant(column))
    table.Put2(static_cast<uint32_t>(as_index(column)), row, c.GetInputArg(2));
  else
    table.Put3(TvxTypes::VarToStr(column), row, c.GetInputArg(2));
}

}  // namespace

void TvxFastArrayScriptLibrary::Init(Engine& engine) {
  ClassEntry& cls = engine.DefineClass(u"TvxFastArray");
  engine.SetClassType(cls, typeid(A));
  vx::define_library_constructor<A>(cls, [](void* p) {
    auto* table = static_cast<A*>(p);
    destroy_with(*table);
    delete table;
  });

  auto method = [&](const char16_t* name, int args, ResultKind kind, RoutineHandler handler) -> MethodEntry& {
    return cls.DefineMethod(name, args, kind, nullptr, std::move(handler));
  };
  // The sizes are 32-bit integers (the larger bits dropped, as the
  // class's parameters take them); a negative one would become a size of
  // some four thousand million, and 2^31 and more are refused with it.
  method(u"ReDim", 2, ResultKind::Boolean, [](Ctx& c) {
    const int64_t columns = c.GetInputArgAsInt64(0), rows = c.GetInputArgAsInt64(1);
    const auto low_bits = [](int64_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size)); };
    if (low_bits(columns) < 0 || low_bits(rows) < 0)
      throw Exception("invalid table size (" + std::to_string(columns) + ", " + std::to_string(rows) + ")");
    this_array(c).ReDim(static_cast<uint32_t>(low_bits(columns)), static_cast<uint32_t>(low_bits(rows)));
    c.ReturnOutputArg(Variant(true));
  });
  // The table keeps the object; a failure after the take returns it.
  method(u"AddObject", 3, ResultKind::Boolean, [](Ctx& c) {
    const int32_t column = c.GetInputArgAsInteger(0), row = c.GetInputArgAsInteger(1);
    std::shared_ptr<TObject> cell;
    if (std::unique_ptr<TakenObject> taken = c.TakeObject(2))
      cell = std::make_shared<ScriptCellObject>(std::move(taken));
    this_array(c).AddObject(static_cast<uint32_t>(column), static_cast<uint32_t>(row), std::move(cell));
    c.ReturnOutputArg(Variant(true));
  });
  // Declared Boolean, handed back as the integer it is.
  method(u"GetColumnId", 1, ResultKind::Boolean,
         [](Ctx& c) { c.ReturnOutputArg(Variant(this_array(c).GetColumnId(c.GetInputArg(0)))); });
  method(u"Sort", 2, ResultKind::Integer, [](Ctx& c) {
    const bool single = c.InputArgCount() == 2 && c.GetInputArgAsBoolean(1);
    c.ReturnOutputArg(Variant(this_array(c).Sort(c.GetInputArg(0), single)));
  }).DefArgCount = 1;
  method(u"Search", 2, ResultKind::Integer,
         [](Ctx& c) { c.ReturnOutputArg(Variant(this_array(c).Search(c.GetInputArg(0), c.GetInputArg(1)))); });
  method(u"Clear", 0, ResultKind::None, [](Ctx& c) {
    A& table = this_array(c);
    destroy_with(table);
    table.Clear();
  });

  cls.DefineProp(u"Data", ResultKind::Variant, get_data, put_data, 2);
  cls.SetDefaultProperty(u"Data");
  cls.DefineProp(
      u"ColumnName", ResultKind::String,
      [](Ctx& c) { c.ReturnOutputArg(Variant(this_array(c).GetColumnName(c.GetInputArgAsInteger(0)))); },
      [](Ctx& c) { this_array(c).SetColumnName(c.GetInputArgAsInteger(0), TvxTypes::VarToStr(c.GetInputArg(1))); }, 1);
  cls.DefineProp(u"Columns", ResultKind::Integer,
                 [](Ctx& c) { c.ReturnOutputArg(Variant(static_cast<int64_t>(this_array(c).Columns()))); }, {});
  cls.DefineProp(u"Rows", ResultKind::Integer,
                 [](Ctx& c) { c.ReturnOutputArg(Variant(static_cast<int64_t>(this_array(c).Rows()))); }, {});
  cls.DefineProp(
      u"AsOleVarArray", ResultKind::Variant, [](Ctx& c) { c.ReturnOutputArg(this_array(c).AsOleVarArray()); },
      [](Ctx& c) { this_array(c).SetAsOleVarArray(c.GetInputArg(0)); });
  cls.DefineProp(
      u"AsRawByteString", ResultKind::Variant,
      [](Ctx& c) { c.ReturnOutputArg(Variant(this_array(c).AsRawByteString())); },
      [](Ctx& c) { this_array(c).SetAsRawByteString(c.GetInputArgAsAnsiString(0)); });
}

void AddFastArrayScriptLibrary(Engine& engine) {
  TvxFastArrayScriptLibrary library;
  engine.AddLibrary(library);
}
