// Script binding of TvxSapFunctionData: the request or response of a call.
// Parameters, Tables[...] and Structures[...] hand out the data's own
// objects, borrowed; writing Tables[...] or Structures[...] hands the
// script's table over to the data (bind_sap.h, store_handed_over). The
// default property Parameter has its three forms.
#include "data/sap/sap_function_data.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

using F = TvxSapFunctionData;
using Text = const std::u16string&;
using Find = TvxSapTable* (F::*)(const std::u16string&) const;
using Store = void (F::*)(const std::u16string&, std::unique_ptr<TvxSapTable>);
using Get = TvxSapTable* (F::*)(const std::u16string&);

// Tables[...] or Structures[...]: read gets or makes the table; write hands
// the script's table over.
void define_tables(ClassEntry& entry, const std::u16string& name, Get get, Find find, Store store) {
  entry.DefineProp(
      name, ResultKind::Object,
      [get](CallContext& c) {
        c.ReturnOutputArg(ToVariant((c.CurrentObject<F>()->*get)(c.GetInputArgAsString(0)), c));
      },
      [find, store](CallContext& c) {
        F* data = c.CurrentObject<F>();
        const std::u16string item = c.GetInputArgAsString(0);
        vx::sap_binding::store_handed_over<TvxSapTable>(
            c, 1, [&] { return (data->*find)(item); },
            [&](TvxSapTable* table) { (data->*store)(item, std::unique_ptr<TvxSapTable>(table)); });
      },
      1);
}

void bind_sap_function_data(ClassBinder<F>& c) {
  c.Constructor()
      .Method(u"Clear", &F::Clear)
      .Property(u"Parameters", &F::Parameters)
      .Custom([](ClassEntry& entry) {
        define_tables(entry, u"Tables", &F::Tables, &F::FindTable, &F::SetTables);
        define_tables(entry, u"Structures", &F::Structures, &F::FindStructure, &F::SetStructures);
      })
      .Default(u"Parameter", static_cast<Variant (F::*)(Text) const>(&F::Parameter),
               static_cast<void (F::*)(Text, const Variant&)>(&F::SetParameter))
      .Default(u"Parameter", static_cast<Variant (F::*)(Text, Text)>(&F::Parameter),
               static_cast<void (F::*)(Text, Text, const Variant&)>(&F::SetParameter))
      .Default(u"Parameter", static_cast<Variant (F::*)(Text, Text, int32_t)>(&F::Parameter),
               static_cast<void (F::*)(Text, Text, int32_t, const Variant&)>(&F::SetParameter));
}

}  // namespace

void RegisterTvxSapFunctionDataClass(Engine& engine) {
  static const auto table = MakeClassTable<F>(u"TvxSapFunctionData", {}, bind_sap_function_data);
  table->DefineIn(engine);
}
