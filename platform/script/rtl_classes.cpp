// The run-time library's classes (TObject, TStrings/TStringList, TList), the
// object and exception helpers, and the stubs of what this platform lacks.
#include <memory>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/script/rtl_internal.h"
#include "platform/script/runtime_library.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"

namespace vx::script::rtl {

namespace {

using Ctx = CallContext;

// A script value stored in a list's Objects: the list takes TObject
// pointers, so script objects travel in a box the engine keeps.
struct ValueBox : TObject {
  // Holds the dereferenced value rather than a reference to the script's variable, so a later
  // assignment to that variable leaves the list entry as it was.
  Variant value;
};

// The list object scripts make with TList.Create: object references, owns none.
class ScriptList : public TObject {
 public:
  std::vector<Variant> items;
  // The index is signed and 64 bits wide so that a negative script index, or the -1 that Last
  // computes for an empty list, raises here instead of wrapping to a huge unsigned position. The
  // returned reference holds only until items next changes size.
  Variant& at(int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(items.size()))
      throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return items[static_cast<size_t>(i)];
  }
  // Scans from the front with Variant equality and gives the zero-based position of the first
  // match, or -1. A duplicate further back is not seen.
  int32_t index_of(const Variant& v) const {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == v) return static_cast<int32_t>(i);
    return -1;
  }
};

// Reverses value_to_object when a script reads Objects: a null pointer becomes a nil object value,
// and a box gives back the value that was put into it. A TObject that is no box was stored by
// other code, so it is wrapped as a plain TObject without taking ownership, hence the false and
// the absent deleter.
Variant object_to_value(Ctx& c, TObject* obj) {
  if (!obj) return Variant::FromObject(nullptr, varDispatch);
  if (auto* box = dynamic_cast<ValueBox*>(obj)) return box->value;
  ClassEntry* cls = c.ClassOf(typeid(TObject));
  return cls ? c.ObjectValue(obj, *cls, false) : Variant::FromObject(obj, varDispatch);
}

// Empty, Null and a nil object become nullptr, which reads back as nil. Other values, numbers and
// strings included, get a new box on each call. Storing one script object twice therefore gives
// two different pointers, and comparing pointers does not tell whether two entries hold the same
// object.
TObject* value_to_object(Ctx& c, const Variant& v) {
  const Variant& d = v.deref();
  if (d.is_empty() || d.is_null() || ((d.VarType() == varDispatch || d.VarType() == varUnknown) && !d.object()))
    return nullptr;
  auto box = std::make_shared<ValueBox>();
  box->value = d;
  // The raw pointer is taken before the move, which leaves box empty. The engine then keeps the
  // box alive, since the list is handed just a raw pointer.
  ValueBox* kept = box.get();
  c.engine().KeepWithEngine(std::move(box));
  return kept;
}

// An empty string gives the null character, so assigning '' to Delimiter, QuoteChar or
// NameValueSeparator passes U+0000 on to the list.
char16_t first_char(const std::u16string& s) { return s.empty() ? u'\0' : s[0]; }

void not_supported(const std::u16string& name) {
  throw EScriptError(vx::utf16_to_utf8(name) + " is not supported on this platform");
}

// Puts the methods and properties on TStrings, so TStringList gets them as its descendant and
// itself adds just Create. The entry for TStrings is still used after TStringList is defined, so
// references from DefineClass must survive later definitions.
void add_string_lists(Engine& e) {
  ClassEntry& strings = e.DefineClass(u"TStrings");
  e.SetClassType(strings, typeid(TStrings));
  ClassEntry& list = e.DefineClass(u"TStringList", u"TStrings");
  e.SetClassType(list, typeid(TStringList));
  list.DefineMethod(u"Create", 0, ResultKind::Object, &list, [](Ctx& c) {
    // Prefers the class the constructor was called on, so that the new object carries that class;
    // with none given, the entry linked to the C++ type above is used.
    ClassEntry* cls = c.CurrentClass() ? c.CurrentClass() : c.ClassOf(typeid(TStringList));
    auto* object = new TStringList();
    // The object is handed over as a TStrings pointer because the handlers below fetch it as one.
    // The deleter must undo the casts in the same order, from void* to TStrings* and then to
    // TStringList*, or the address could be wrong where the two types differ in layout.
    ret(c, c.ObjectValue(static_cast<TStrings*>(object), *cls, true,
                         [](void* p) { delete static_cast<TStringList*>(static_cast<TStrings*>(p)); }));
  }, true);

  auto self = [](Ctx& c) { return c.CurrentObject<TStrings>(); };
  // Guards the members that need a real TStringList (Sort, Find, Sorted, Duplicates,
  // CaseSensitive). They are registered on TStrings, so a script can call them on another kind of
  // string list, which raises here.
  auto sorted_list = [](Ctx& c) -> TStringList* {
    auto* l = dynamic_cast<TStringList*>(c.CurrentObject<TStrings>());
    if (!l) throw EScriptError("the list is no TStringList");
    return l;
  };
  // Returns the entry so that a registration can go on to mark var parameters, as Find does. The
  // reference captures are fine because this helper runs only during registration.
  auto method = [&](const char16_t* name, int args, RoutineHandler h) -> MethodEntry& {
    return strings.DefineMethod(name, args, ResultKind::Variant, nullptr, std::move(h));
  };
  // A null setter makes the property read-only. Index arguments come before the assigned value: a
  // setter with one index finds the value at argument 1, a setter without an index finds it at
  // argument 0.
  auto prop = [&](const char16_t* name, int indexes, RoutineHandler get, RoutineHandler set) {
    strings.DefineProp(name, ResultKind::Variant, std::move(get), std::move(set), indexes);
  };
  auto str = [](Ctx& c, int i) { return c.GetInputArgAsString(i); };
  auto idx = [](Ctx& c, int i) { return c.GetInputArgAsInteger(i); };

  // The handlers below capture by value because the engine calls them long after this function,
  // and the local helpers self, str and idx, are gone.
  method(u"Add", 1, [=](Ctx& c) { ret(c, Variant(self(c)->Add(str(c, 0)))); });
  method(u"AddObject", 2, [=](Ctx& c) { ret(c, Variant(self(c)->AddObject(str(c, 0), value_to_object(c, c.GetInputArg(1))))); });
  method(u"Append", 1, [=](Ctx& c) { self(c)->Append(str(c, 0)); });
  method(u"Insert", 2, [=](Ctx& c) { self(c)->Insert(idx(c, 0), str(c, 1)); });
  method(u"Delete", 1, [=](Ctx& c) { self(c)->Delete(idx(c, 0)); });
  method(u"Clear", 0, [=](Ctx& c) { self(c)->Clear(); });
  method(u"Exchange", 2, [=](Ctx& c) { self(c)->Exchange(idx(c, 0), idx(c, 1)); });
  method(u"Move", 2, [=](Ctx& c) { self(c)->Move(idx(c, 0), idx(c, 1)); });
  method(u"IndexOf", 1, [=](Ctx& c) { ret(c, Variant(self(c)->IndexOf(str(c, 0)))); });
  method(u"IndexOfName", 1, [=](Ctx& c) { ret(c, Variant(self(c)->IndexOfName(str(c, 0)))); });
  method(u"Sort", 0, [=](Ctx& c) { sorted_list(c)->Sort(); });
  method(u"Find", 2, [=](Ctx& c) {
    int32_t index = 0;
    bool found = sorted_list(c)->Find(str(c, 0), index);
    // Written back whether or not the string was found, so the script's variable changes in both
    // cases. This relies on argument 1 being marked as a var parameter below.
    c.SetInputArg(1, Variant(index));
    ret(c, Variant(found));
  }).SetVarArgs({1});
  method(u"AddStrings", 1, [=](Ctx& c) { self(c)->AddStrings(*c.GetInputArgAsObject<TStrings>(0)); });
  method(u"Assign", 1, [=](Ctx& c) { self(c)->Assign(*c.GetInputArgAsObject<TStrings>(0)); });
  method(u"LoadFromFile", 1, [=](Ctx& c) { self(c)->LoadFromFile(str(c, 0)); });
  method(u"SaveToFile", 1, [=](Ctx& c) { self(c)->SaveToFile(str(c, 0)); });
  method(u"BeginUpdate", 0, [=](Ctx& c) { self(c)->BeginUpdate(); });
  method(u"EndUpdate", 0, [=](Ctx& c) { self(c)->EndUpdate(); });

  prop(u"Count", 0, [=](Ctx& c) { ret(c, Variant(self(c)->Count())); }, nullptr);
  prop(u"Strings", 1, [=](Ctx& c) { ret(c, Variant(self(c)->Get(idx(c, 0)))); },
       [=](Ctx& c) { self(c)->Put(idx(c, 0), str(c, 1)); });
  // Lets a script write list[i] for list.Strings[i].
  strings.SetDefaultProperty(u"Strings");
  // Both directions go through the box helpers, so what a script stores comes back as the same
  // value: after Objects[0] := 5, reading Objects[0] gives 5.
  prop(u"Objects", 1, [=](Ctx& c) { ret(c, object_to_value(c, self(c)->GetObject(idx(c, 0)))); },
       [=](Ctx& c) { self(c)->PutObject(idx(c, 0), value_to_object(c, c.GetInputArg(1))); });
  prop(u"Names", 1, [=](Ctx& c) { ret(c, Variant(self(c)->Names(idx(c, 0)))); }, nullptr);
  prop(u"Values", 1, [=](Ctx& c) { ret(c, Variant(self(c)->Values(str(c, 0)))); },
       [=](Ctx& c) { self(c)->SetValues(str(c, 0), str(c, 1)); });
  prop(u"ValueFromIndex", 1, [=](Ctx& c) { ret(c, Variant(self(c)->ValueFromIndex(idx(c, 0)))); },
       [=](Ctx& c) { self(c)->SetValueFromIndex(idx(c, 0), str(c, 1)); });
  prop(u"Text", 0, [=](Ctx& c) { ret(c, Variant(self(c)->Text())); }, [=](Ctx& c) { self(c)->SetText(str(c, 0)); });
  prop(u"CommaText", 0, [=](Ctx& c) { ret(c, Variant(self(c)->CommaText())); },
       [=](Ctx& c) { self(c)->SetCommaText(str(c, 0)); });
  prop(u"DelimitedText", 0, [=](Ctx& c) { ret(c, Variant(self(c)->DelimitedText())); },
       [=](Ctx& c) { self(c)->SetDelimitedText(str(c, 0)); });
  // Characters travel as one-character strings. The setter keeps the first character and drops the
  // rest, so ';,' sets ';'.
  prop(u"Delimiter", 0, [=](Ctx& c) { ret(c, Variant(std::u16string(1, self(c)->Delimiter()))); },
       [=](Ctx& c) { self(c)->SetDelimiter(first_char(str(c, 0))); });
  prop(u"QuoteChar", 0, [=](Ctx& c) { ret(c, Variant(std::u16string(1, self(c)->QuoteChar()))); },
       [=](Ctx& c) { self(c)->SetQuoteChar(first_char(str(c, 0))); });
  prop(u"NameValueSeparator", 0, [=](Ctx& c) { ret(c, Variant(std::u16string(1, self(c)->NameValueSeparator()))); },
       [=](Ctx& c) { self(c)->SetNameValueSeparator(first_char(str(c, 0))); });
  prop(u"StrictDelimiter", 0, [=](Ctx& c) { ret(c, Variant(self(c)->StrictDelimiter())); },
       [=](Ctx& c) { self(c)->SetStrictDelimiter(c.GetInputArgAsBoolean(0)); });
  prop(u"Sorted", 0, [=](Ctx& c) { ret(c, Variant(sorted_list(c)->Sorted())); },
       [=](Ctx& c) { sorted_list(c)->SetSorted(c.GetInputArgAsBoolean(0)); });
  // Travels as the ordinal of TDuplicates. The dup constants below are taken from the same enum,
  // so script names and C++ values cannot drift apart.
  prop(u"Duplicates", 0, [=](Ctx& c) { ret(c, Variant(static_cast<int32_t>(sorted_list(c)->Duplicates()))); },
       [=](Ctx& c) { sorted_list(c)->SetDuplicates(static_cast<TDuplicates>(c.GetInputArgAsInteger(0))); });
  prop(u"CaseSensitive", 0, [=](Ctx& c) { ret(c, Variant(sorted_list(c)->CaseSensitive())); },
       [=](Ctx& c) { sorted_list(c)->SetCaseSensitive(c.GetInputArgAsBoolean(0)); });
  e.AddConstant(u"dupIgnore", Variant(static_cast<int32_t>(dupIgnore)));
  e.AddConstant(u"dupAccept", Variant(static_cast<int32_t>(dupAccept)));
  e.AddConstant(u"dupError", Variant(static_cast<int32_t>(dupError)));
}

// Unlike the string lists, this list keeps script values directly, so nothing is boxed and items
// may be of mixed kinds. Positions are zero-based throughout.
void add_list(Engine& e) {
  ClassEntry& cls = e.DefineClass(u"TList");
  e.SetClassType(cls, typeid(ScriptList));
  cls.DefineMethod(u"Create", 0, ResultKind::Object, &cls, [](Ctx& c) {
    ClassEntry* target = c.CurrentClass() ? c.CurrentClass() : c.ClassOf(typeid(ScriptList));
    ret(c, c.ObjectValue(new ScriptList(), *target, true, [](void* p) { delete static_cast<ScriptList*>(p); }));
  }, true);
  auto self = [](Ctx& c) { return c.CurrentObject<ScriptList>(); };
  auto method = [&](const char16_t* name, int args, RoutineHandler h) {
    cls.DefineMethod(name, args, ResultKind::Variant, nullptr, std::move(h));
  };
  method(u"Add", 1, [=](Ctx& c) {
    self(c)->items.push_back(c.GetInputArg(0));
    // The index of the item just added is the new size less one: 0 for the first item, 1 for the
    // second.
    ret(c, Variant(static_cast<int32_t>(self(c)->items.size() - 1)));
  });
  method(u"Insert", 2, [=](Ctx& c) {
    ScriptList* l = self(c);
    int64_t i = c.GetInputArgAsInt64(0);
    // Inserting at the position just past the end is allowed and appends, which is why at() is not
    // used for the check. With three items, 3 appends and 4 raises.
    if (i < 0 || i > static_cast<int64_t>(l->items.size()))
      throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    l->items.insert(l->items.begin() + i, c.GetInputArg(1));
  });
  method(u"Delete", 1, [=](Ctx& c) {
    ScriptList* l = self(c);
    // Called for its range check alone; erasing at an iterator outside the vector would be
    // undefined behaviour.
    l->at(c.GetInputArgAsInt64(0));
    l->items.erase(l->items.begin() + c.GetInputArgAsInt64(0));
  });
  method(u"Remove", 1, [=](Ctx& c) {
    ScriptList* l = self(c);
    int32_t i = l->index_of(c.GetInputArg(0));
    // Removes the first match only. The result is the position it had, or -1 with the list
    // unchanged.
    if (i >= 0) l->items.erase(l->items.begin() + i);
    ret(c, Variant(i));
  });
  method(u"IndexOf", 1, [=](Ctx& c) { ret(c, Variant(self(c)->index_of(c.GetInputArg(0)))); });
  method(u"Clear", 0, [=](Ctx& c) { self(c)->items.clear(); });
  method(u"Exchange", 2, [=](Ctx& c) {
    ScriptList* l = self(c);
    // Both positions are checked before the swap starts, so a bad index raises with the list
    // unchanged.
    std::swap(l->at(c.GetInputArgAsInt64(0)), l->at(c.GetInputArgAsInt64(1)));
  });
  method(u"First", 0, [=](Ctx& c) { ret(c, self(c)->at(0)); });
  method(u"Last", 0, [=](Ctx& c) { ret(c, self(c)->at(static_cast<int64_t>(self(c)->items.size()) - 1)); });
  cls.DefineProp(u"Count", ResultKind::Integer, [=](Ctx& c) { ret(c, Variant(static_cast<int32_t>(self(c)->items.size()))); },
                 nullptr);
  cls.DefineProp(u"Items", ResultKind::Variant, [=](Ctx& c) { ret(c, self(c)->at(c.GetInputArgAsInt64(0))); },
                 [=](Ctx& c) { self(c)->at(c.GetInputArgAsInt64(0)) = c.GetInputArg(1); }, 1);
  cls.SetDefaultProperty(u"Items");
}

}  // namespace

// TObject is linked to its C++ type here because object_to_value looks that link up when it wraps
// an object that is no box.
void add_classes(Engine& e) {
  ClassEntry& object = e.DefineClass(u"TObject");
  e.SetClassType(object, typeid(TObject));
  object.DefineMethod(u"Create", 0, ResultKind::Object, &object, [](Ctx& c) {
    ClassEntry* target = c.CurrentClass() ? c.CurrentClass() : c.ClassOf(typeid(TObject));
    ret(c, c.ObjectValue(new TObject(), *target, true, [](void* p) { delete static_cast<TObject*>(p); }));
  }, true);
  add_string_lists(e);
  add_list(e);

  def(e, u"Assigned", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    uint16_t t = v.VarType();
    // False for Empty, Null and a nil object reference. Other values count as assigned, even 0 or
    // an empty string.
    ret(c, Variant(!(v.is_empty() || v.is_null() || ((t == varDispatch || t == varUnknown) && !v.object()))));
  });
  def(e, u"FreeAndNil", 1, 0, [](Ctx& c) {
    // A copy, not a reference: the next line overwrites the argument. The variable is nil before
    // the object is freed, so code that runs during the free no longer finds the object through
    // it.
    Variant value = c.GetInputArg(0);
    c.SetInputArg(0, Variant::FromObject(nullptr, varDispatch));
    c.FreeObject(value);
  }).SetVarArgs({0});
  def(e, u"Abort", 0, 0, [](Ctx&) { throw EAbort("Operation aborted"); });

  // What this platform does not have: scripts that name these compile, and
  // using them raises.
  for (const char16_t* name : {u"MessageDlg", u"InputBox", u"InputQuery", u"ShowMessageFmt", u"CreateOleObject",
                               u"Application", u"Screen"}) {
    std::u16string n = name;
    def(e, name, -1, 0, [n](Ctx&) { not_supported(n); });
  }
  for (const char16_t* name : {u"TForm", u"TStream", u"TMemoryStream", u"TFileStream", u"TStringStream"}) {
    std::u16string n = name;
    // The class name itself is known to scripts; it is the call to Create that raises.
    e.DefineClass(name).DefineMethod(u"Create", -1, ResultKind::Object, nullptr, [n](Ctx&) { not_supported(n); }, true);
  }
  add_dialog_constants(e);
}

// The dialog types, buttons, button sets and modal results of the class
// library, so that dialog calls compile (and then raise as above).
void add_dialog_constants(Engine& e) {
  struct Named {
    const char16_t* name;
    int32_t value;
  };
  // The three families number independently and overlap, so a button is not interchangeable with
  // its modal result: mbYes is 0 while mrYes is 6.
  static constexpr Named kValues[] = {
      {u"mtWarning", 0},  {u"mtError", 1},     {u"mtInformation", 2}, {u"mtConfirmation", 3}, {u"mtCustom", 4},
      {u"mbYes", 0},      {u"mbNo", 1},        {u"mbOK", 2},          {u"mbCancel", 3},       {u"mbAbort", 4},
      {u"mbRetry", 5},    {u"mbIgnore", 6},    {u"mbAll", 7},         {u"mbNoToAll", 8},      {u"mbYesToAll", 9},
      {u"mbHelp", 10},    {u"mbClose", 11},    {u"mrNone", 0},        {u"mrOk", 1},           {u"mrCancel", 2},
      {u"mrAbort", 3},    {u"mrRetry", 4},     {u"mrIgnore", 5},      {u"mrYes", 6},          {u"mrNo", 7},
      {u"mrClose", 8},    {u"mrHelp", 9},      {u"mrTryAgain", 10},   {u"mrContinue", 11},    {u"mrAll", 12},
      {u"mrNoToAll", 13}, {u"mrYesToAll", 14},
  };
  for (const Named& n : kValues) e.AddConstant(n.name, Variant(n.value));
  struct Set {
    const char16_t* name;
    std::initializer_list<int32_t> buttons;
  };
  // The numbers are the mb ordinals from kValues and must change together with them. For example
  // {0, 9, 1, 8, 3} reads as mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel.
  const Set kSets[] = {
      {u"mbYesNo", {0, 1}},          {u"mbYesNoCancel", {0, 1, 3}},       {u"mbYesAllNoAllCancel", {0, 9, 1, 8, 3}},
      {u"mbOKCancel", {2, 3}},       {u"mbAbortRetryIgnore", {4, 5, 6}},  {u"mbAbortIgnore", {4, 6}},
  };
  for (const Set& set : kSets) {
    // Set values are arrays of ordinals, the form set_has expects. The ordinals are copied because
    // the lists in kSets live only until this function returns.
    std::vector<Variant> items;
    for (int32_t b : set.buttons) items.emplace_back(b);
    e.AddConstant(set.name, Variant::FromArray(std::move(items)));
  }
}

}  // namespace vx::script::rtl
