// The member-table entries of "vxDocument" for the document operations and
// engine calls (see scripting_document_handler.h): Clone, Export, Log and
// the eight Execute... members. Each is a handler over the call context
// that converts the arguments with the engine's conversions, calls the
// member and writes by-reference arguments back into the script's
// variables, also when the member failed. All return a Boolean.
#include <cstdint>
#include <string>

#include "daemon/scripting_document_handler.h"
#include "daemon/scripting_document_internal.h"
#include "platform/script/script_binder.h"

using namespace vx::script;

namespace {

using D = TvxScriptingDocumentHandler;
using Ctx = CallContext;

using vx::daemon_internal::self;

void define_members(ClassEntry& cls) {
  auto method = [&](const char16_t* name, int args, RoutineHandler handler) -> MethodEntry& {
    return cls.DefineMethod(name, args, ResultKind::Boolean, nullptr, std::move(handler));
  };
  auto text = [](Ctx& c, int index) { return c.GetInputArgAsString(index); };
  auto result = [](Ctx& c, bool ok) { c.ReturnOutputArg(Variant(ok)); };

  method(u"Export", 3,
         [=](Ctx& c) { result(c, self(c).Export(text(c, 0), c.GetInputArgAsBoolean(1), c.GetInputArgAsBoolean(2))); });
  // The id (cut, or new when blank) goes back into argument 0.
  method(u"Clone", 2, [=](Ctx& c) {
    std::u16string id = text(c, 0);
    const bool ok = self(c).Clone(id, text(c, 1));
    c.SetInputArg(0, Variant(id));
    result(c, ok);
  }).SetVarArgs({0});
  method(u"Log", 1, [=](Ctx& c) { result(c, self(c).Log(text(c, 0))); });

  method(u"ExecuteConversion", 2,
         [=](Ctx& c) { result(c, self(c).ExecuteConversion(text(c, 0), c.GetInputArgAsBoolean(1))); });
  method(u"ExecuteConversionScheme", 1, [=](Ctx& c) { result(c, self(c).ExecuteConversionScheme(text(c, 0))); });
  method(u"ExecuteExport", 1, [=](Ctx& c) { result(c, self(c).ExecuteExport(text(c, 0))); });
  method(u"ExecuteExport2", 3, [=](Ctx& c) { result(c, self(c).ExecuteExport2(text(c, 0), text(c, 1), text(c, 2))); });
  // The step reached goes back into the step argument, whatever the outcome;
  // its value on entry names the step to start with.
  method(u"ExecuteExportScheme", 2, [=](Ctx& c) {
    std::u16string step = text(c, 1);
    const bool ok = self(c).ExecuteExportScheme(text(c, 0), step);
    c.SetInputArg(1, Variant(step));
    result(c, ok);
  }).SetVarArgs({1});
  method(u"ExecuteExportScheme2", 4, [=](Ctx& c) {
    std::u16string step = text(c, 3);
    const bool ok = self(c).ExecuteExportScheme2(text(c, 0), text(c, 1), text(c, 2), step);
    c.SetInputArg(3, Variant(step));
    result(c, ok);
  }).SetVarArgs({3});
  // The length unit (an ordinal of TvxLengthUnit) may be left out: pixels.
  MethodEntry& recognition = method(u"ExecuteRecognition", 8, [=](Ctx& c) {
    const TvxLengthUnit unit =
        c.InputArgCount() >= 8 ? static_cast<TvxLengthUnit>(c.GetInputArgAsInteger(7)) : vxLU_Pixel;
    std::u16string recognised;
    const bool ok =
        self(c).ExecuteRecognition(text(c, 0), text(c, 1), c.GetInputArgAsInteger(2), c.GetInputArgAsInteger(3),
                                   c.GetInputArgAsInteger(4), c.GetInputArgAsInteger(5), recognised, unit);
    c.SetInputArg(6, Variant(recognised));
    result(c, ok);
  });
  recognition.SetVarArgs({6});
  recognition.DefArgCount = 1;
  method(u"ExecuteRecognition2", 3, [=](Ctx& c) {
    std::u16string recognised;
    const bool ok = self(c).ExecuteRecognition2(text(c, 0), text(c, 1), recognised);
    c.SetInputArg(2, Variant(recognised));
    result(c, ok);
  }).SetVarArgs({2});
}

}  // namespace

void AddDocumentOperationMembers(ClassBinder<TvxScriptingDocumentHandler>& binder) { binder.Custom(define_members); }
