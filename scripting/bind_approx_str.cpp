// Script binding of TvxApproxStr: every public class method, one line each.
#include "dreva/vx_approx_str.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

// Each call returns the binder, so the entries form one chain. The text is the name used for the
// script, the pointer the C++ method behind it.
void bind_approx_str(ClassBinder<TvxApproxStr>& c) {
  c.Method(u"GetMaxError", &TvxApproxStr::GetMaxError)
      .Method(u"Distance", &TvxApproxStr::Distance)
      .Method(u"ResemblesText", &TvxApproxStr::ResemblesText)
      .Method(u"ContainsStr", &TvxApproxStr::ContainsStr)
      .Method(u"ContainsText", &TvxApproxStr::ContainsText)
      .Method(u"PosEx", &TvxApproxStr::PosEx)
      .Method(u"Pos", &TvxApproxStr::Pos)
      .Method(u"BestAppearance", &TvxApproxStr::BestAppearance);
}

}  // namespace

void RegisterTvxApproxStrClass(Engine& engine) {
  // Built on the first call only; engines registered later are served from the same table.
  static const auto table = MakeClassTable<TvxApproxStr>(u"TvxApproxStr", {}, bind_approx_str);
  table->DefineIn(engine);
}
