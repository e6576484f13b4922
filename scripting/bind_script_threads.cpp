// The script-thread library: the class TvxScriptThreads in the engine.
#include "foundation/vx_tools.h"
#include "platform/script/engine.h"
#include "scripting/library_constructor.h"
#include "scripting/script_thread_library.h"
#include "scripting/vx_script_threads.h"

using vx::script::CallContext;
using vx::script::ClassEntry;
using vx::script::ResultKind;

namespace {

// The script's priority numbers: 0 idle, 1 lowest, 2 lower, 4 higher,
// 5 highest, 6 time-critical; 3 and every other value normal.
TThreadPriority priority_of(int32_t value) {
  // No number is refused: 3, 9 and -1 all end in the default branch as tpNormal.
  switch (value) {
    case 0: return tpIdle;
    case 1: return tpLowest;
    case 2: return tpLower;
    case 4: return tpHigher;
    case 5: return tpHighest;
    case 6: return tpTimeCritical;
    default: return tpNormal;
  }
}

// Defines a method whose body gets the call and the TvxScriptThreads object it was made on, and
// whose returned Variant becomes the script's result. The entry is returned so that the caller can
// still adjust it, as Add does with DefArgCount.
template <class Body>
vx::script::MethodEntry& threads_method(ClassEntry& cls, const char16_t* name, int args, ResultKind kind, Body body) {
  return cls.DefineMethod(name, args, kind, nullptr, [body](CallContext& c) {
    c.ReturnOutputArg(body(c, *c.CurrentObject<TvxScriptThreads>()));
  });
}

}  // namespace

// Defines the class with its constructor, methods and properties directly in the given engine,
// without the shared class table the SAP bindings use, so the entries are made anew for each
// engine.
void RegisterTvxScriptThreadScriptLibrary(vx::script::Engine& engine) {
  ClassEntry& cls = engine.DefineClass(u"TvxScriptThreads");
  engine.SetClassType(cls, typeid(TvxScriptThreads));
  vx::define_library_constructor<TvxScriptThreads>(cls);
  // Two of the three arguments may be left out, so the body checks the count before it reads them.
  // With one argument the priority is tpNormal and the last text empty; with a second argument of
  // 5 the priority is tpHighest.
  threads_method(cls, u"Add", 3, ResultKind::Integer, [](CallContext& c, TvxScriptThreads& s) {
    const int given = c.InputArgCount();
    const TThreadPriority priority = given >= 2 ? priority_of(c.GetInputArgAsInteger(1)) : tpNormal;
    return Variant(s.Add(c.GetInputArgAsString(0), priority, given >= 3 ? c.GetInputArgAsString(2) : u""));
  }).DefArgCount = 2;
  // The first argument stays a Variant here and below, so TvxScriptThreads itself works out which
  // thread is meant.
  threads_method(cls, u"AddParameter", 3, ResultKind::Integer, [](CallContext& c, TvxScriptThreads& s) {
    return Variant(s.AddThreadParameter(c.GetInputArg(0), c.GetInputArgAsString(1), c.GetInputArg(2)));
  });
  threads_method(cls, u"GetParameter", 3, ResultKind::Variant, [](CallContext& c, TvxScriptThreads& s) {
    return s.GetThreadParameter(c.GetInputArg(0), c.GetInputArgAsString(1), c.GetInputArg(2));
  });
  threads_method(cls, u"GetErrorMessage", 1, ResultKind::Variant,
                 [](CallContext& c, TvxScriptThreads& s) { return Variant(s.GetErrorMessage(c.GetInputArg(0))); });
  // The thread's result is passed on as the Variant it already is, while GetErrorMessage has to
  // wrap its value in one.
  threads_method(cls, u"GetResult", 1, ResultKind::Variant,
                 [](CallContext& c, TvxScriptThreads& s) { return s.GetThreadResult(c.GetInputArg(0)); });
  threads_method(cls, u"Start", 0, ResultKind::Boolean,
                 [](CallContext&, TvxScriptThreads& s) { return Variant(s.Start()); });
  // Declared with one index, which neither uses.
  cls.DefineProp(
      u"Count", ResultKind::Integer,
      [](CallContext& c) { c.ReturnOutputArg(Variant(c.CurrentObject<TvxScriptThreads>()->Count())); }, nullptr, 1);
  // Read-only, like Count, because the write handler is null.
  cls.DefineProp(
      u"NumberOfProcessors", ResultKind::Integer,
      [](CallContext& c) {
        // The object plays no part in the value: the number comes from TvxTools and is the same
        // for every TvxScriptThreads.
        c.CurrentObject<TvxScriptThreads>();
        c.ReturnOutputArg(Variant(TvxTools::GetNumberOfProcessors()));
      },
      nullptr, 1);
}
