// The script class TvxScriptingDocumentHandler ("vxDocument"): its member
// table and its publication (see scripting_document_handler.h). Every
// member is a handler over the call context, since the keys are raw script
// values (an integer is an index, anything else a name). The table is
// built once per process and defined from there in every engine; the
// entries of the document operations and engine calls come from
// AddDocumentOperationMembers.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "daemon/scripting_document_handler.h"
#include "daemon/scripting_document_internal.h"
#include "engines/vx_engine_manager.h"
#include "platform/rtl/exception.h"
#include "platform/script/script_binder.h"
#include "platform/text/text_convert.h"

using namespace vx::script;

namespace {

using D = TvxScriptingDocumentHandler;
using Ctx = CallContext;

using vx::daemon_internal::self;

// Reads the pointer anew on every access, so a manager attached after the class was registered is
// still found. A null pointer becomes an exception, which the script sees as an error, so callers
// may use the reference without checking.
TvxEngineManager& engine_manager(Ctx& c) {
  TvxEngineManager* manager = self(c).EngineManager;
  if (!manager) throw Exception("no engine manager");
  return *manager;
}

// Takes its argument by value and moves it on, so a temporary costs no copy. A member of the
// document passed in is copied, and the script never holds a reference into the document.
Variant text(std::u16string value) { return Variant(std::move(value)); }

// The handlers stay in a table shared by all engines and documents, so none may capture a
// document. Each finds its own through self(c) when it is called.
void define_methods(ClassEntry& cls) {
  // Captures the class entry by reference, which is fine only because it is used while this
  // function runs. The returned entry lets a call add settings behind it, such as DefArgCount or
  // SetVarArgs.
  auto method = [&](const char16_t* name, int args, ResultKind kind, RoutineHandler handler) -> MethodEntry& {
    return cls.DefineMethod(name, args, kind, nullptr, std::move(handler));
  };
  // Has no captures of its own, so handlers can copy it. They must take it by value, as they
  // outlive this function.
  auto result = [](Ctx& c, bool ok) { c.ReturnOutputArg(Variant(ok)); };

  // Fields.
  method(u"AddBlob", 3, ResultKind::Boolean, [result](Ctx& c) {
    result(c, self(c).AddBlob(c.GetInputArgAsString(0), c.GetInputArgAsString(1), c.GetInputArgAsString(2)));
  });
  // The argument is read as text, so an integer passed here is a field name and not an index:
  // GetFieldId(3) looks for a field called "3".
  method(u"GetFieldId", 1, ResultKind::Integer,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetFieldId(c.GetInputArgAsString(0)))); });
  method(u"GetFieldName", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(text(self(c).GetFieldName(c.GetInputArgAsInteger(0)))); });
  // The default is the second argument when the call passes one, else Null.
  method(u"GetFieldValue", 2, ResultKind::Variant, [](Ctx& c) {
    // DefArgCount below lets a script leave one argument out, so argument 1 may be read only after
    // the count has been checked.
    const Variant fallback = c.InputArgCount() >= 2 ? c.GetInputArg(1) : Variant::Null();
    c.ReturnOutputArg(self(c).GetFieldValue(c.GetInputArg(0), fallback));
  }).DefArgCount = 1;
  // Both arguments go through as raw values. Reading the key as text would turn every index into a
  // name, and reading the value as text would lose the type the field records.
  method(u"SetFieldValue", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).SetFieldValue(c.GetInputArg(0), c.GetInputArg(1))); });
  method(u"GetFieldConfidence", 1, ResultKind::Float,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetFieldConfidence(c.GetInputArg(0)))); });
  method(u"SetFieldConfidence", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).SetFieldConfidence(c.GetInputArg(0), c.GetInputArg(1))); });

  // Blobs.
  method(u"GetFileName", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(text(self(c).GetFileName(c.GetInputArgAsInteger(0)))); });
  method(u"GetBlobName", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(text(self(c).GetBlobName(c.GetInputArgAsInteger(0)))); });
  method(u"SetBlobName", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).SetBlobName(c.GetInputArgAsInteger(0), c.GetInputArgAsString(1))); });
  method(u"GetBlobDocType", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(text(self(c).GetBlobDocType(c.GetInputArgAsInteger(0)))); });
  method(u"SetBlobDocType", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).SetBlobDocType(c.GetInputArgAsInteger(0), c.GetInputArgAsString(1))); });
  // The bytes go into the result as they are, without the text helper, because a blob may hold
  // binary content that a conversion to UTF-16 would change.
  method(u"GetBlobData", 1, ResultKind::String,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetBlobData(c.GetInputArgAsInteger(0)))); });
  method(u"GetBlobSize", 1, ResultKind::Integer,
         [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).GetBlobSize(c.GetInputArgAsInteger(0)))); });
  // Takes a raw key like the field members do, whereas the blob getters and setters above accept
  // an index only.
  method(u"DeleteBlob", 1, ResultKind::Boolean, [result](Ctx& c) { result(c, self(c).DeleteBlob(c.GetInputArg(0))); });
  method(u"DeleteBlob2", 1, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).DeleteBlob2(c.GetInputArg(0))); });
  method(u"ClearBlobs", 0, ResultKind::Boolean, [result](Ctx& c) { result(c, self(c).ClearBlobs()); });
  method(u"DeleteField", 1, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).DeleteField(c.GetInputArg(0))); });
  method(u"DeleteField2", 1, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).DeleteField2(c.GetInputArg(0))); });
  method(u"ClearFields", 0, ResultKind::Boolean, [result](Ctx& c) { result(c, self(c).ClearFields()); });

  // The table.
  method(u"GetTableFieldValue", 2, ResultKind::String, [](Ctx& c) {
    // The column is a raw key, number or name, but the row is always a number. The setter below
    // follows the same split.
    c.ReturnOutputArg(text(self(c).GetTableFieldValue(c.GetInputArg(0), c.GetInputArgAsInteger(1))));
  });
  method(u"SetTableFieldValue", 3, ResultKind::Boolean, [result](Ctx& c) {
    result(c, self(c).SetTableFieldValue(c.GetInputArg(0), c.GetInputArgAsInteger(1), c.GetInputArg(2)));
  });
  method(u"ClearTable", 0, ResultKind::Boolean, [result](Ctx& c) { result(c, self(c).ClearTable()); });
  method(u"PrepareTable", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).PrepareTable(c.GetInputArgAsInteger(0), c.GetInputArgAsInteger(1))); });
  method(u"Clear", 0, ResultKind::Boolean, [result](Ctx& c) { result(c, self(c).Clear()); });

  // Remote Dreva processing and the TULM upload. Form and accuracy go back
  // into arguments 3 and 4 whatever the outcome.
  method(u"ExecuteDreva", 5, ResultKind::Boolean, [result](Ctx& c) {
    // These initial values are what the script gets back when the call fails without setting them:
    // an empty form and an accuracy of 0.
    std::u16string form;
    double accuracy = 0;
    const bool ok = self(c).ExecuteDreva(c.GetInputArgAsString(0), c.GetInputArgAsString(1), c.GetInputArgAsString(2),
                                         form, accuracy);
    // Arguments 3 and 4 are declared as var arguments below, which is what carries these values
    // into the script's own variables. If ExecuteDreva throws, neither is written.
    c.SetInputArg(3, text(form));
    c.SetInputArg(4, Variant(accuracy));
    result(c, ok);
  }).SetVarArgs({3, 4});
  method(u"ExecuteDreva2", 2, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).ExecuteDreva2(c.GetInputArgAsString(0), c.GetInputArgAsString(1))); });
  method(u"UploadToTULM", 1, ResultKind::Boolean,
         [result](Ctx& c) { result(c, self(c).UploadToTULM(c.GetInputArgAsString(0))); });
}

// The helpers below build getters and setters from member pointers or small functions. Like the
// methods, the handlers they produce look up the document at call time.
void define_properties(ClassEntry& cls) {
  // A property without a setter is read-only, and a script that assigns to it gets an error.
  // Leaving out the last argument is therefore a decision about access.
  auto prop = [&](const char16_t* name, ResultKind kind, RoutineHandler get, RoutineHandler set = {}) {
    cls.DefineProp(name, kind, std::move(get), std::move(set));
  };
  // The member pointer is captured by value, so the handlers stay valid after this function
  // returns, and one pair of lambdas serves any bool member of the document.
  auto flag = [&](const char16_t* name, bool D::*field) {
    prop(
        name, ResultKind::Boolean, [field](Ctx& c) { c.ReturnOutputArg(Variant(self(c).*field)); },
        [field](Ctx& c) { self(c).*field = c.GetInputArgAsBoolean(0); });
  };
  using R = TDocumentQueueRecord;
  // A text of the record; writable when `writable`.
  auto record_text = [&](const char16_t* name, std::u16string R::*field, bool writable) {
    // Stays empty unless the text is writable, which makes prop define a read-only property.
    RoutineHandler set;
    if (writable) set = [field](Ctx& c) { self(c).Document.*field = c.GetInputArgAsString(0); };
    prop(
        name, ResultKind::String, [field](Ctx& c) { c.ReturnOutputArg(text(self(c).Document.*field)); }, set);
  };
  // The getter receives a const document, so the compiler rejects one that would change it. It is
  // moved into the handler because the parameter ends with this call.
  auto read_only = [&](const char16_t* name, ResultKind kind, std::function<Variant(const D&)> get) {
    prop(name, kind, [get = std::move(get)](Ctx& c) { c.ReturnOutputArg(get(self(c))); });
  };

  flag(u"AllowProcessing", &D::AllowProcessing);
  flag(u"DeleteFromQueue", &D::DeleteFromQueue);
  prop(
      u"Message", ResultKind::String, [](Ctx& c) { c.ReturnOutputArg(text(self(c).ProcessingMessage)); },
      [](Ctx& c) { self(c).ProcessingMessage = c.GetInputArgAsString(0); });
  // Messages belongs to the queue record, while Message above is the separate ProcessingMessage of
  // the document object. The two do not share storage.
  record_text(u"Messages", &R::Messages, true);
  read_only(u"Id", ResultKind::String, [](const D& d) { return text(d.Document.Id.text()); });
  read_only(u"StackId", ResultKind::String, [](const D& d) { return text(d.Document.StackId.text()); });
  // The job id is kept in the ANSI code page and needs converting, unlike the ids of the record,
  // which supply their own text.
  read_only(u"JobId", ResultKind::String, [](const D& d) { return text(vx::ansi_to_utf16(d.JobId)); });
  read_only(u"JobDocCount", ResultKind::Integer, [](const D& d) { return Variant(d.JobDocCount); });
  read_only(u"JobDocStep", ResultKind::Integer, [](const D& d) { return Variant(d.JobDocStep); });
  prop(
      u"Retries", ResultKind::Integer, [](Ctx& c) { c.ReturnOutputArg(Variant(self(c).Document.Retries)); },
      [](Ctx& c) {
        D& d = self(c);
        // The value is converted before the flag is set, so a value whose conversion throws leaves
        // both unchanged. The flag is also set when the new number equals the old one: it records
        // the assignment, not a difference. HandBack passes it on to the caller.
        d.Document.Retries = c.GetInputArgAsInteger(0);
        d.RetriesChanged = true;
      });
  prop(
      u"RetryDate", ResultKind::Variant,
      [](Ctx& c) { c.ReturnOutputArg(Variant::FromDate(self(c).Document.RetryDate)); },
      [](Ctx& c) {
        D& d = self(c);
        // The raw value is converted to a date here, because the property is declared as a
        // variant. As with Retries, the flag follows only after the conversion has succeeded.
        d.Document.RetryDate = c.GetInputArg(0).to_date();
        d.RetryDateChanged = true;
      });
  record_text(u"Destination", &R::Destination, true);
  record_text(u"Subject", &R::Subject, true);
  record_text(u"Title", &R::ExportTitle, true);
  // Mind the names: this is the scheme given to HandOver, while the record's own ScriptScheme
  // appears under PreScriptScheme on the next line.
  read_only(u"ScriptScheme", ResultKind::String, [](const D& d) { return text(d.CurrentScriptScheme); });
  record_text(u"PreScriptScheme", &R::ScriptScheme, false);
  record_text(u"PostScriptScheme", &R::PostScriptScheme, false);
  record_text(u"ConversionScheme", &R::ConvertScheme, true);
  record_text(u"ExportService", &R::ExportService, true);
  record_text(u"ExportScheme", &R::ExportScheme, true);
  record_text(u"ScriptBuffer", &R::ScriptBuffer, true);
  record_text(u"EngineBuffer", &R::EngineBuffer, true);
  // Counts list entries, so a field emptied by DeleteField is still included. The same holds for
  // BlobCount and DeleteBlob. A script looping up to these counts has to expect empty entries.
  read_only(u"FieldCount", ResultKind::Integer,
            [](const D& d) { return Variant(static_cast<int32_t>(d.ProcIndexList.size())); });
  read_only(u"RowCount", ResultKind::Integer,
            [](const D& d) { return Variant(static_cast<int32_t>(d.Document.MetaTableData.Rows.size())); });
  read_only(u"BlobCount", ResultKind::Integer,
            [](const D& d) { return Variant(static_cast<int32_t>(d.ProcBlobList.size())); });
  // FromDate marks the value as a date. A plain number would make VarType in a script report a
  // real instead.
  read_only(u"CreationDate", ResultKind::Variant,
            [](const D& d) { return Variant::FromDate(d.Document.CreationDate); });
  read_only(u"ChangeDate", ResultKind::Variant, [](const D& d) { return Variant::FromDate(d.Document.ChangeDate); });
  record_text(u"Project", &R::Project, true);
  record_text(u"UserName", &R::UserName, false);
  record_text(u"Application", &R::Application, false);
  record_text(u"ProcessLog", &R::ProcessLog, false);
  read_only(u"Priority", ResultKind::Integer, [](const D& d) { return Variant(d.Document.Priority); });
  record_text(u"Client", &R::Client, false);
  // The shared engine manager's default templates: a write holds for every
  // later engine call of the process, in any thread.
  prop(
      u"BlobNameTemplate", ResultKind::String,
      [](Ctx& c) { c.ReturnOutputArg(text(engine_manager(c).GetDefaultBlobNameTemplate())); },
      [](Ctx& c) { engine_manager(c).SetDefaultBlobNameTemplate(c.GetInputArgAsString(0)); });
  prop(
      u"BlobViewNameTemplate", ResultKind::String,
      [](Ctx& c) { c.ReturnOutputArg(text(engine_manager(c).GetDefaultBlobViewNameTemplate())); },
      [](Ctx& c) { engine_manager(c).SetDefaultBlobViewNameTemplate(c.GetInputArgAsString(0)); });
  record_text(u"OriginPath", &R::Origin, true);
}

// The static local is built on the first call, and the language makes later or concurrent callers
// wait for it and reuse it. Nothing in the table may depend on one engine or document, as both
// differ from call to call.
const ClassTable& member_table() {
  static const auto table = MakeClassTable<D>(u"TvxScriptingDocumentHandler", {}, [](ClassBinder<D>& binder) {
    binder.Custom(define_methods);
    binder.Custom(define_properties);
    AddDocumentOperationMembers(binder);
  });
  return *table;
}

}  // namespace

// Defines the class in one engine without creating an object. Each engine needs its own call, but
// the member table behind it is built only once.
void RegisterTvxScriptingDocumentHandlerClass(Engine& engine) { member_table().DefineIn(engine); }

// The class must be registered first, since the next step looks it up by name and dereferences the
// result. The engine receives the address of the caller's document, so script changes show up
// there directly, and the document has to live as long as scripts can use it.
void PublishScriptingDocument(Engine& engine, TvxScriptingDocumentHandler& document) {
  RegisterTvxScriptingDocumentHandlerClass(engine);
  engine.AddObject(u"vxDocument", &document, *engine.FindClass(member_table().Name()));
}
