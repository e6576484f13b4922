// Records published to scripts: the record type (its name and fields,
// type-erased over the C++ struct) and the record value scripts hold. A
// record value is copied on assignment and when passed by value, so each
// variable has its own; host parameters of the record type get the struct.
// Types are immutable once defined; values belong to one engine's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/script/script_object.h"

namespace vx::script {

struct RecordType {
  struct Field {
    std::u16string name, key;
    std::function<Variant(const void*)> get;
    std::function<void(void*, const Variant&)> set;
  };
  ClassInfo info;
  const std::type_info* type = nullptr;
  std::function<std::shared_ptr<void>()> make;
  std::function<std::shared_ptr<void>(const void*)> copy;
  std::vector<Field> fields;

  const Field* find(const std::u16string& key) const {
    for (const Field& f : fields)
      if (f.key == key) return &f;
    return nullptr;
  }
};

class RecordObject : public ScriptObject {
 public:
  RecordObject(std::shared_ptr<const RecordType> type, std::shared_ptr<void> data)
      : type_(std::move(type)), data_(std::move(data)) {}

  const ClassInfo& Class() const override { return type_->info; }
  bool get_member(const std::u16string& key, Variant& out) override {
    const RecordType::Field* f = type_->find(key);
    if (!f) return false;
    out = f->get(data_.get());
    return true;
  }
  bool set_member(const std::u16string& key, const Variant& value) override {
    const RecordType::Field* f = type_->find(key);
    if (!f) return false;
    f->set(data_.get(), value);
    return true;
  }
  const RecordType& type() const { return *type_; }
  const void* data() const { return data_.get(); }
  Variant copy() const { return make_object_value(std::make_shared<RecordObject>(type_, type_->copy(data_.get()))); }

  // A fresh record of `type`, every field at its default.
  static Variant fresh(const std::shared_ptr<const RecordType>& type) {
    return make_object_value(std::make_shared<RecordObject>(type, type->make()));
  }

 private:
  std::shared_ptr<const RecordType> type_;
  std::shared_ptr<void> data_;
};

// The record a value holds; nullptr for any other value.
inline RecordObject* record_of(const Variant& v) {
  const Variant& d = v.deref();
  if (d.VarType() != varDispatch || !d.handle()) return nullptr;
  return dynamic_cast<RecordObject*>(script_object(d));
}

}  // namespace vx::script
