// Objects scripts hold: the class record (name and parent) and the object
// base the engine dispatches member access to, with the built-in exception
// classes. An object belongs to the engine whose script made it and is used
// on that engine's thread; class records are immutable.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/variant/variant.h"

namespace vx::script {

struct ClassInfo {
  std::u16string name;
  std::u16string key;  // lower case
  const ClassInfo* parent = nullptr;
  bool is_exception = false;

  bool inherits_from(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent)
      if (c == &other) return true;
    return false;
  }
};

class ScriptObject {
 public:
  virtual ~ScriptObject() = default;
  virtual const ClassInfo& Class() const = 0;
  // Member access by lower-case name; false when the object has no such member.
  virtual bool get_member(const std::u16string& key, Variant& out);
  virtual bool set_member(const std::u16string& key, const Variant& value);
  virtual bool call_method(const std::u16string& key, std::span<const Variant> args, Variant& out);
};

// An exception object: Message, ClassName.
class ExceptionObject : public ScriptObject {
 public:
  ExceptionObject(const ClassInfo& cls, std::u16string message) : class_(&cls), Message(std::move(message)) {}
  const ClassInfo& Class() const override { return *class_; }
  bool get_member(const std::u16string& key, Variant& out) override;
  bool set_member(const std::u16string& key, const Variant& value) override;

 private:
  const ClassInfo* class_;

 public:
  std::u16string Message;
};

// The object a Variant refers to when the engine made it; nullptr for nil,
// values that are no objects and objects the engine did not make.
ScriptObject* script_object(const Variant& v);
Variant make_object_value(std::shared_ptr<ScriptObject> object);

// The built-in exception classes: Exception, EConvertError,
// EVariantTypeCastError, EDivByZero, EIntOverflow, EStackOverflow,
// EScriptError and the other classes the class library raises.
const ClassInfo* builtin_class(const std::u16string& key);
const ClassInfo& exception_class();

}  // namespace vx::script
