/*
 * Publishes the remote query client to scripts. Init defines the class in the engine, ties it to
 * the C++ type, installs the constructor and then adds methods and properties through small local
 * helpers. Each member is a handler that finds the client object with self, converts the script's
 * arguments and passes them to one operation or field; results go back through ReturnOutputArg.
 * The handlers keep no state of their own, so whatever lasts between calls lives in the client
 * object.
 */
#include "scripting/bind_remote_query.h"

#include "config/vx_remote_query.h"
#include "platform/script/engine.h"
#include "scripting/library_constructor.h"

using namespace vx::script;

namespace {

using Q = TvxRemoteQuery;
using Ctx = CallContext;

// The client the running member was called on. The pointer is dereferenced without a check, so
// call this only from handlers of this class's members.
Q& self(Ctx& c) { return *c.CurrentObject<Q>(); }

}  // namespace

void TvxRQScriptLibrary::Init(Engine& engine) {
  ClassEntry& cls = engine.DefineClass(u"TvxRemoteQuery");
  engine.SetClassType(cls, typeid(Q));
  vx::define_library_constructor<Q>(cls);

  auto method = [&](const char16_t* name, int args, ResultKind kind, RoutineHandler handler) {
    cls.DefineMethod(name, args, kind, nullptr, std::move(handler));
  };
  // The inner handler captures the member pointer by value because it runs long after Init has
  // returned; a reference to this helper's parameter would dangle by then.
  auto procedure = [&](const char16_t* name, void (Q::*operation)()) {
    method(name, 0, ResultKind::None, [operation](Ctx& c) { (self(c).*operation)(); });
  };
  procedure(u"CreateSession", &Q::CreateSession);
  procedure(u"CloseSession", &Q::CloseSession);
  procedure(u"Open", &Q::Open);
  procedure(u"Close", &Q::Close);
  // The second argument is the record index; the tests pass -1 to read the record the pointer is
  // on.
  method(u"GetFieldValueByName", 2, ResultKind::Variant, [](Ctx& c) {
    c.ReturnOutputArg(self(c).GetFieldValueByName(c.GetInputArgAsWideString(0), c.GetInputArgAsInteger(1)));
  });
  // The field argument is passed on as a Variant, unconverted, because its type matters: integer 0
  // means the first column, while the text '0' is looked up as a column name.
  method(u"GetFieldValue", 2, ResultKind::Variant,
         [](Ctx& c) { c.ReturnOutputArg(self(c).GetFieldValue(c.GetInputArg(0), c.GetInputArgAsInteger(1))); });
  method(u"GetFieldId", 1, ResultKind::Integer,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetFieldId(c.GetInputArgAsWideString(0)))); });
  method(u"GetFieldName", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetFieldName(c.GetInputArgAsInteger(0)))); });
  procedure(u"Next", &Q::Next);
  procedure(u"Prior", &Q::Prior);
  procedure(u"Last", &Q::Last);
  procedure(u"First", &Q::First);

  auto prop = [&](const char16_t* name, ResultKind kind, RoutineHandler get, RoutineHandler set) {
    cls.DefineProp(name, kind, std::move(get), std::move(set));
  };
  // A text field read and written as it is.
  auto text = [&](const char16_t* name, ResultKind kind, std::u16string Q::*field, bool writable) {
    // Both arms of the conditional need one type, hence the explicit RoutineHandler. The empty one
    // leaves the property without a setter, and a script that assigns to it gets an error.
    prop(
        name, kind, [field](Ctx& c) { c.ReturnOutputArg(Variant(self(c).*field)); },
        writable ? RoutineHandler([field](Ctx& c) { self(c).*field = c.GetInputArgAsWideString(0); })
                 : RoutineHandler());
  };
  text(u"Version", ResultKind::String, &Q::Version, false);
  text(u"Message", ResultKind::String, &Q::Message, false);
  text(u"User", ResultKind::String, &Q::User, true);
  text(u"Password", ResultKind::String, &Q::Password, true);
  prop(
      u"RootUrl", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).RootUrl())); },
      [](Ctx& c) { self(c).SetRootUrl(c.GetInputArgAsString(0)); });
  text(u"Connection", ResultKind::String, &Q::Connection, true);
  text(u"CommandText", ResultKind::String, &Q::CommandText, true);
  // Declared as text, held and handed back as an integer.
  prop(
      u"MaxRows", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).MaxRows)); },
      [](Ctx& c) { self(c).MaxRows = c.GetInputArgAsInteger(0); });
  // The empty braces stand for no setter, as for the read-only text fields.
  prop(u"RecordCount", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).RecordCount)); }, {});
  // The script's name differs from the client's here: ConnectionTimeout maps to ConnectTimeout.
  // The value goes through the setter, so what is read back follows the client's rules and may
  // differ from what was written.
  prop(
      u"ConnectionTimeout", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).ConnectTimeout())); },
      [](Ctx& c) { self(c).SetConnectTimeout(c.GetInputArgAsInteger(0)); });
  prop(
      u"ReadTimeout", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).ReadTimeout())); },
      [](Ctx& c) { self(c).SetReadTimeout(c.GetInputArgAsInteger(0)); });
  prop(
      u"ComClass", ResultKind::Integer,
      [](Ctx& c) { c.ReturnOutputArg(Variant(static_cast<int32_t>(self(c).ComClass))); },
      [](Ctx& c) {
        const int32_t value = c.GetInputArgAsInteger(0);
        // Other ordinals are ignored without an error and the current value stays. Without this
        // test the cast could store a value that names no member of the enumeration.
        if (value == vxCOM_HTTPIndy || value == vxCOM_HTTPWinInet) self(c).ComClass = static_cast<TvxComClass>(value);
      });
  // Set from the argument's Ansi form, where the text helper would store the wide one.
  prop(
      u"SessionId", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).SessionId)); },
      [](Ctx& c) { self(c).SessionId = c.GetInputArgAsAnsiString(0); });
  prop(u"FieldCount", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).FieldCount())); }, {});
  prop(
      u"AutoCloseSession", ResultKind::Boolean, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).AutoCloseSession())); },
      [](Ctx& c) { self(c).SetAutoCloseSession(c.GetInputArgAsBoolean(0)); });
}

// The library object is local and gone on return. That works because the handlers Init registers
// do not refer to it.
void AddRQScriptLibrary(Engine& engine) {
  TvxRQScriptLibrary library;
  engine.AddLibrary(library);
}
