/*
 * Turns script calls into calls on a TvxJSON document. Init registers the rows of kMethods with
 * the engine, and from then on a script call reaches the row's handler with a CallContext. The
 * handler fetches the document with self, reads its arguments by position, calls the C++ method
 * and hands the result back through ret. Values of the tree go out through tree_value, which
 * depends on Init having registered TJSONValue. Node kinds are translated between JSON_TYPES and
 * the script's own numbers on the way.
 */
#include "data/json_script_library.h"

#include <string>
#include <typeinfo>

#include "platform/classes/string_list.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/library_constructor.h"

using vx::script::CallContext;
using vx::script::ResultKind;

namespace {

using Ctx = CallContext;

// Scripts see these numbers, so an added constant must not shift an existing one; kConstants and
// both translation functions use them.
constexpr int32_t vxJS_STRING = 0;
constexpr int32_t vxJS_NUMBER = 1;
constexpr int32_t vxJS_BOOLEAN = 2;
constexpr int32_t vxJS_ARRAY = 3;
constexpr int32_t vxJS_OBJECT = 4;
constexpr int32_t vxJS_ERROR = 5;
constexpr int32_t vxJS_NULL = 6;

TvxJSON& self(Ctx& c) { return *c.CurrentObject<TvxJSON>(); }

// Arguments by position; a left-out trailing one is the empty text or false.
std::u16string text(Ctx& c, int i) { return i < c.InputArgCount() ? c.GetInputArgAsString(i) : std::u16string(); }
// The count test lets an optional argument be missing: GetValueAsBoolean called with two arguments
// has no index 2, so its last flag reads as false.
bool flag(Ctx& c, int i) { return i < c.InputArgCount() && c.GetInputArgAsBoolean(i); }
// integer and real have no such test, so they may only read positions below the row's MinArgs;
// OpenNodeInArray, for one, reads index 1 and demands at least two arguments.
int32_t integer(Ctx& c, int i) { return c.GetInputArgAsInteger(i); }
double real(Ctx& c, int i) { return c.GetInputArgAsFloat(i); }

// Takes a Variant, so that the Booleans, numbers and texts the document's methods return convert
// at the call.
void ret(Ctx& c, Variant value) { c.ReturnOutputArg(std::move(value)); }

// A value of the document as a script object the document keeps; nil as
// an empty value.
Variant tree_value(Ctx& c, TJSONValue* value) {
  // An index past the end of an array thus gives the script a value it can test with VarIsEmpty.
  if (!value) return Variant();
  // The class is looked up by the base type and not by the node's real one, so a script sees the
  // class name TJSONValue for an object element as well.
  return c.ObjectValue(value, *c.ClassOf(typeid(TJSONValue)), false, {}, value);
}

// Handlers, one per published method.
void LoadFromFile(Ctx& c) { ret(c, self(c).LoadFromFile(text(c, 0))); }
void LoadFromUTF8File(Ctx& c) { ret(c, self(c).LoadFromUTF8File(text(c, 0))); }
void LoadFromString(Ctx& c) { ret(c, self(c).LoadFromString(text(c, 0))); }
// Script text is UTF-16 while this method takes UTF-8, so the text is encoded first.
void LoadFromUTF8String(Ctx& c) { ret(c, self(c).LoadFromUTF8String(vx::utf16_to_utf8(text(c, 0)))); }
void Clear(Ctx& c) { ret(c, self(c).Clear()); }
void OpenNode(Ctx& c) { ret(c, self(c).OpenNode(text(c, 0))); }
void OpenNodeInArray(Ctx& c) { ret(c, self(c).OpenNodeInArray(text(c, 0), integer(c, 1), text(c, 2))); }
void OpenNodeByIndex(Ctx& c) { ret(c, self(c).OpenNodeByIndex(integer(c, 0))); }
void GetNodeCount(Ctx& c) { ret(c, self(c).GetNodeCount()); }
void GetNodeType(Ctx& c) { ret(c, vx::json::script_type_of(self(c).GetNodeType())); }
void GetNodeTypeOfChild(Ctx& c) { ret(c, vx::json::script_type_of(self(c).GetNodeTypeOfChild(integer(c, 0)))); }
void GetNodeNameByIndex(Ctx& c) { ret(c, self(c).GetNodeNameByIndex(integer(c, 0))); }
void GetNodeValueByIndex(Ctx& c) { ret(c, self(c).GetNodeValueByIndex(integer(c, 0))); }
void GetNodeValueByName(Ctx& c) { ret(c, self(c).GetNodeValueByName(text(c, 0))); }
void ClearStartElement(Ctx& c) { ret(c, self(c).ClearStartElement()); }
void GetValueCount(Ctx& c) { ret(c, self(c).GetValueCount(text(c, 0))); }
void GetObjectCount(Ctx& c) { ret(c, self(c).GetObjectCount(text(c, 0))); }
// The default is passed on as the Variant the script gave, without a conversion to text or number.
void GetValue(Ctx& c) { ret(c, self(c).GetValue(text(c, 0), c.GetInputArg(1))); }
void GetValueAsString(Ctx& c) { ret(c, self(c).GetValueAsString(text(c, 0), text(c, 1))); }
void GetValueAsNumber(Ctx& c) { ret(c, self(c).GetValueAsNumber(text(c, 0), real(c, 1))); }
void GetValueAsBoolean(Ctx& c) { ret(c, self(c).GetValueAsBoolean(text(c, 0), flag(c, 1), flag(c, 2))); }
void IsValueNull(Ctx& c) { ret(c, self(c).IsValueNull(text(c, 0))); }
void HasValueWithName(Ctx& c) { ret(c, self(c).HasValueWithName(text(c, 0))); }
void GetValueFromArray(Ctx& c) {
  ret(c, tree_value(c, self(c).GetValueFromArray(text(c, 0), integer(c, 1), text(c, 2))));
}
void GetValueFromArrayAsString(Ctx& c) {
  ret(c, self(c).GetValueFromArrayAsString(text(c, 0), integer(c, 1), text(c, 2), text(c, 3)));
}
void GetValueFromArrayAsBoolean(Ctx& c) {
  ret(c, self(c).GetValueFromArrayAsBoolean(text(c, 0), integer(c, 1), text(c, 2), flag(c, 3)));
}
void GetValueFromArrayAsFloat(Ctx& c) {
  ret(c, self(c).GetValueFromArrayAsFloat(text(c, 0), integer(c, 1), text(c, 2), real(c, 3)));
}
void IsValueFromArrayNull(Ctx& c) { ret(c, self(c).IsValueFromArrayNull(text(c, 0), integer(c, 1), text(c, 2))); }
// The value keeps its script type, so AddValue('v', True) writes true and not a quoted text.
void AddValue(Ctx& c) { ret(c, self(c).AddValue(Variant(text(c, 0)), c.GetInputArg(1), text(c, 2))); }
void AddValueAsString(Ctx& c) { ret(c, self(c).AddValueAsString(text(c, 0), text(c, 1), text(c, 2))); }
void AddSimpleArray(Ctx& c) {
  // The list stays the script's: the same one can fill several arrays and is freed by the script
  // afterwards.
  TStrings* list = c.GetInputArgAsObject<TStrings>(1);
  ret(c, self(c).AddSimpleArray(text(c, 0), list, vx::json::array_type_of(integer(c, 2)), text(c, 3)));
}
void AddValueAsNull(Ctx& c) { ret(c, self(c).AddValueAsNull(text(c, 0), text(c, 1))); }
void AddValueAsBool(Ctx& c) { ret(c, self(c).AddValueAsBool(text(c, 0), flag(c, 1), text(c, 2))); }
void AddValueAsNumber(Ctx& c) { ret(c, self(c).AddValueAsNumber(text(c, 0), real(c, 1), text(c, 2))); }
void AddJsonObjValue(Ctx& c) {
  // Only a TvxJSON is accepted; a TJSONValue from GetValueFromArray ends in an error. The other
  // document stays the script's, which can add it again and free it afterwards.
  TvxJSON* other = c.GetInputArgAsObject<TvxJSON>(0);
  ret(c, self(c).AddJsonObjValue(other, text(c, 1), text(c, 2), text(c, 3)));
}
void RemoveValue(Ctx& c) { ret(c, self(c).RemoveValue(text(c, 0), text(c, 1))); }
void ChangeValue(Ctx& c) { ret(c, self(c).ChangeValue(text(c, 0), text(c, 1), text(c, 2))); }
void ChangeValueAsBool(Ctx& c) { ret(c, self(c).ChangeValueAsBool(text(c, 0), flag(c, 1), text(c, 2))); }
void ChangeValueAsNumber(Ctx& c) { ret(c, self(c).ChangeValueAsNumber(text(c, 0), real(c, 1), text(c, 2))); }
void GetSource(Ctx& c) { ret(c, self(c).GetSource()); }
// Each published method has a name of its own, so the overload with a path cannot share the name
// GetSource.
void GetSourceFromPath(Ctx& c) { ret(c, self(c).GetSource(text(c, 0))); }
void GetSourceAsUTF8(Ctx& c) { ret(c, self(c).GetSourceAsUTF8()); }
void GetSourceFromPathAsUTF8(Ctx& c) { ret(c, self(c).GetSourceAsUTF8(text(c, 0))); }
void SaveToFile(Ctx& c) { ret(c, self(c).SaveToFile(text(c, 0))); }

// The declared kind does not limit what ret hands back: GetSource and GetValueFromArray are
// declared with it and still give the script a text and an object.
constexpr ResultKind kEnum = ResultKind::Boolean;

// AddJsonObjValue, with 1 and 4, accepts one to four arguments, and its handler reads the left-out
// ones as empty texts. A change to a count must go together with the positions the handler reads.
constexpr vx::json::ScriptMethodRow kMethods[] = {
    {u"Create", 0, 0, ResultKind::Object, nullptr},
    {u"LoadFromFile", 1, 1, kEnum, LoadFromFile},
    {u"LoadFromUTF8File", 1, 1, kEnum, LoadFromUTF8File},
    {u"LoadFromString", 1, 1, kEnum, LoadFromString},
    {u"LoadFromUTF8String", 1, 1, kEnum, LoadFromUTF8String},
    {u"Clear", 0, 0, kEnum, Clear},
    {u"OpenNode", 1, 1, kEnum, OpenNode},
    {u"OpenNodeInArray", 2, 3, kEnum, OpenNodeInArray},
    {u"OpenNodeByIndex", 1, 1, kEnum, OpenNodeByIndex},
    {u"GetNodeCount", 0, 0, ResultKind::Integer, GetNodeCount},
    {u"GetNodeType", 0, 0, ResultKind::Integer, GetNodeType},
    {u"GetNodeTypeOfChild", 1, 1, ResultKind::Integer, GetNodeTypeOfChild},
    {u"GetNodeNameByIndex", 1, 1, ResultKind::String, GetNodeNameByIndex},
    {u"GetNodeValueByIndex", 1, 1, kEnum, GetNodeValueByIndex},
    {u"GetNodeValueByName", 1, 1, kEnum, GetNodeValueByName},
    {u"ClearStartElement", 0, 0, kEnum, ClearStartElement},
    {u"GetValueCount", 0, 1, ResultKind::Integer, GetValueCount},
    {u"GetObjectCount", 0, 1, ResultKind::Integer, GetObjectCount},
    {u"GetValue", 2, 2, ResultKind::Variant, GetValue},
    {u"GetValueAsString", 2, 2, ResultKind::String, GetValueAsString},
    {u"GetValueAsNumber", 2, 2, ResultKind::Float, GetValueAsNumber},
    {u"GetValueAsBoolean", 2, 3, kEnum, GetValueAsBoolean},
    {u"IsValueNull", 1, 1, kEnum, IsValueNull},
    {u"HasValueWithName", 1, 1, kEnum, HasValueWithName},
    {u"GetValueFromArray", 3, 3, kEnum, GetValueFromArray},
    {u"GetValueFromArrayAsString", 4, 4, kEnum, GetValueFromArrayAsString},
    {u"GetValueFromArrayAsBoolean", 4, 4, kEnum, GetValueFromArrayAsBoolean},
    {u"GetValueFromArrayAsFloat", 4, 4, kEnum, GetValueFromArrayAsFloat},
    {u"IsValueFromArrayNull", 3, 3, kEnum, IsValueFromArrayNull},
    {u"AddValue", 2, 3, kEnum, AddValue},
    {u"AddValueAsString", 2, 3, kEnum, AddValueAsString},
    {u"AddSimpleArray", 3, 4, kEnum, AddSimpleArray},
    {u"AddValueAsNull", 1, 2, kEnum, AddValueAsNull},
    {u"AddValueAsBool", 2, 3, kEnum, AddValueAsBool},
    {u"AddValueAsNumber", 2, 3, kEnum, AddValueAsNumber},
    {u"AddJsonObjValue", 1, 4, kEnum, AddJsonObjValue},
    {u"RemoveValue", 1, 2, kEnum, RemoveValue},
    {u"ChangeValue", 2, 3, kEnum, ChangeValue},
    {u"ChangeValueAsBool", 2, 3, kEnum, ChangeValueAsBool},
    {u"ChangeValueAsNumber", 2, 3, kEnum, ChangeValueAsNumber},
    {u"GetSource", 0, 0, kEnum, GetSource},
    {u"GetSourceFromPath", 1, 1, kEnum, GetSourceFromPath},
    {u"GetSourceAsUTF8", 0, 0, kEnum, GetSourceAsUTF8},
    {u"GetSourceFromPathAsUTF8", 1, 1, kEnum, GetSourceFromPathAsUTF8},
    {u"SaveToFile", 1, 1, kEnum, SaveToFile},
};

constexpr struct {
  const char16_t* Name;
  int32_t Value;
} kConstants[] = {
    {u"vxJS_STRING", vxJS_STRING}, {u"vxJS_NUMBER", vxJS_NUMBER}, {u"vxJS_BOOLEAN", vxJS_BOOLEAN},
    {u"vxJS_ARRAY", vxJS_ARRAY},   {u"vxJS_OBJECT", vxJS_OBJECT}, {u"vxJS_ERROR", vxJS_ERROR},
    {u"vxJS_NULL", vxJS_NULL},
};

}  // namespace

namespace vx::json {

// The table has static storage, so the span stays valid for the whole run.
std::span<const ScriptMethodRow> json_script_methods() { return kMethods; }

int32_t script_type_of(JSON_TYPES type) {
  switch (type) {
    case JSON_NULL:
      return vxJS_NULL;
    case JSON_STRING:
      return vxJS_STRING;
    case JSON_BOOL:
      return vxJS_BOOLEAN;
    case JSON_ARRAY:
      return vxJS_ARRAY;
    case JSON_NUMBER:
      return vxJS_NUMBER;
    case JSON_OBJ:
      return vxJS_OBJECT;
    case JSON_ERROR:
      break;
  }
  // JSON_ERROR and a value outside the enumeration both end here, so a script always gets one of
  // the seven constants.
  return vxJS_ERROR;
}

// A request for vxJS_ARRAY or an unknown number such as 99 falls back to strings and raises
// nothing.
JSON_TYPES array_type_of(int32_t script_type) {
  if (script_type == vxJS_NUMBER) return JSON_NUMBER;
  if (script_type == vxJS_BOOLEAN) return JSON_BOOL;
  return JSON_STRING;
}

}  // namespace vx::json

void TvxJsonScriptLibrary::Init(vx::script::Engine& engine) {
  // cls is used again after the second DefineClass below, so class entries have to keep their
  // address while others are added.
  vx::script::ClassEntry& cls = engine.DefineClass(u"TvxJSON");
  engine.SetClassType(cls, typeid(TvxJSON));
  // The class of the values GetValueFromArray hands out: no members of its
  // own, so a value can only be held, compared and passed on.
  engine.SetClassType(engine.DefineClass(u"TJSONValue"), typeid(TJSONValue));
  for (const vx::json::ScriptMethodRow& row : kMethods) {
    // Only the Create row has no handler; its constructor is built from the C++ type instead.
    if (!row.Handle) {
      vx::define_library_constructor<TvxJSON>(cls);
      continue;
    }
    vx::script::MethodEntry& method = cls.DefineMethod(row.Name, row.MaxArgs, row.Result, nullptr, row.Handle, true);
    // The engine gets the maximum as the count and the number of trailing optional arguments
    // apart: for AddJsonObjValue that is 4 - 1 = 3, so one argument is enough.
    method.DefArgCount = row.MaxArgs - row.MinArgs;
  }
  // The setter finds the new value as argument 0 and returns nothing. The separator applies to
  // later paths: with '.' the path a.b reaches b inside a.
  cls.DefineProp(
      u"JPathSeparator", ResultKind::String, [](Ctx& c) { ret(c, self(c).GetJPathSeparator()); },
      [](Ctx& c) { self(c).SetJPathSeparator(c.GetInputArgAsString(0)); });
  for (const auto& constant : kConstants) engine.AddConstant(constant.Name, Variant(constant.Value));
}

void AddJsonScriptLibrary(vx::script::Engine& engine) {
  // The library object lives only for this call. Init leaves nothing in the engine that points to
  // it: the handlers are plain functions and lambdas without captures.
  TvxJsonScriptLibrary library;
  engine.AddLibrary(library);
}
