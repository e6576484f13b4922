/*
 * Answers a script's member access on objects and turns such objects into Variants and back. A
 * read goes to the most derived class first: ExceptionObject takes "message" and hands the rest to
 * ScriptObject, which knows just "classname"; false tells the caller that neither took it. The
 * built-in exception classes are constant records linked by parent pointers, and a record's
 * address is its identity.
 */
#include "platform/script/script_object.h"

#include <array>

namespace vx::script {

bool ScriptObject::get_member(const std::u16string& key, Variant& out) {
  if (key == u"classname") {
    out = Variant(Class().name);
    return true;
  }
  return false;
}

bool ScriptObject::set_member(const std::u16string&, const Variant&) { return false; }

// A call without arguments is tried as a read, so E.Message() gives the same as E.Message;
// get_member is virtual, so the members of the derived class count too.
bool ScriptObject::call_method(const std::u16string& key, std::span<const Variant> args, Variant& out) {
  if (args.empty()) return get_member(key, out);
  return false;
}

bool ExceptionObject::get_member(const std::u16string& key, Variant& out) {
  if (key == u"message") {
    out = Variant(Message);
    return true;
  }
  return ScriptObject::get_member(key, out);
}

bool ExceptionObject::set_member(const std::u16string& key, const Variant& value) {
  if (key != u"message") return false;
  Message = value.to_string();
  return true;
}

ScriptObject* script_object(const Variant& value) {
  const Variant& v = value.deref();
  if (!v.handle()) return nullptr;
  // Right just for pointers stored as ScriptObject*, which is why make_object_value casts to void
  // from that type and no other.
  return static_cast<ScriptObject*>(v.object());
}

Variant make_object_value(std::shared_ptr<ScriptObject> object) {
  return Variant::FromHandle(std::static_pointer_cast<void>(std::move(object)), varDispatch);
}

namespace {

const ClassInfo kException{u"Exception", u"exception", nullptr, true};
const ClassInfo kConvert{u"EConvertError", u"econverterror", &kException, true};
const ClassInfo kVariant{u"EVariantError", u"evarianterror", &kException, true};
const ClassInfo kTypeCast{u"EVariantTypeCastError", u"evarianttypecasterror", &kVariant, true};
const ClassInfo kOverflow{u"EVariantOverflowError", u"evariantoverflowerror", &kVariant, true};
const ClassInfo kInvalidOp{u"EVariantInvalidOpError", u"evariantinvalidoperror", &kVariant, true};
const ClassInfo kBadIndex{u"EVariantBadIndexError", u"evariantbadindexerror", &kVariant, true};
const ClassInfo kArrayCreate{u"EVariantArrayCreateError", u"evariantarraycreateerror", &kVariant, true};
const ClassInfo kDivByZero{u"EDivByZero", u"edivbyzero", &kException, true};
const ClassInfo kIntOverflow{u"EIntOverflow", u"eintoverflow", &kException, true};
const ClassInfo kStack{u"EStackOverflow", u"estackoverflow", &kException, true};
const ClassInfo kScript{u"EScriptError", u"escripterror", &kException, true};
const ClassInfo kInvalidCast{u"EInvalidCast", u"einvalidcast", &kException, true};
const ClassInfo kList{u"EListError", u"elisterror", &kException, true};
const ClassInfo kInOut{u"EInOutError", u"einouterror", &kException, true};
const ClassInfo kAbort{u"EAbort", u"eabort", &kException, true};

// A class must stand here too for builtin_class to find it. The size has to equal the number of
// entries: a spare slot would be null, and the lookup dereferences each one it reaches.
constexpr std::array<const ClassInfo*, 16> kBuiltins = {&kException, &kConvert,    &kVariant,    &kTypeCast,
                                                        &kOverflow,  &kInvalidOp,  &kBadIndex,   &kArrayCreate,
                                                        &kDivByZero, &kIntOverflow, &kStack,      &kScript,
                                                        &kInvalidCast, &kList,     &kInOut,      &kAbort};

}  // namespace

// Keys match exactly, so "edivbyzero" is found and "EDivByZero" is not.
const ClassInfo* builtin_class(const std::u16string& key) {
  for (const ClassInfo* c : kBuiltins)
    if (c->key == key) return c;
  return nullptr;
}

const ClassInfo& exception_class() { return kException; }

}  // namespace vx::script
