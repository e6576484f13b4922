// The host registry of a Runtime over its prototype: the lookups that fall
// back on the prototype's sealed registry, the entries made of its classes,
// and sealing (see runtime.h and engine_prototype.h).
#include "platform/script/runtime.h"

#include "platform/script/script_error.h"

namespace vx::script {

void Runtime::start_from(std::shared_ptr<const EnginePrototype> prototype) {
  prototype_ = std::move(prototype);
  base_ = &prototype_->runtime();
  global->share_from(*base_->global);
  global->set_bound_type(base_->global->bound_type());
  tobject->share_from(*base_->tobject);
  tobject->set_bound_type(base_->tobject->bound_type());
  ++registry.generation;
}

void Runtime::seal() {
  if (!objects.empty()) throw EScriptError("a prototype registry cannot publish objects");
  if (!kept.empty()) throw EScriptError("a prototype registry cannot keep state with the engine");
  if (base_) throw EScriptError("a prototype registry cannot start from another");
  global->seal();
  tobject->seal();
  for (auto& [key, entry] : classes)
    if (entry) entry->seal();
  for (auto& [key, entry] : unpublished_classes)
    if (entry) entry->seal();
  registry.sealed = true;
}

ClassEntry* Runtime::entry_of_base(const ClassEntry* from) {
  if (!from) return nullptr;
  if (from == base_->global.get()) return global.get();
  if (from == base_->tobject.get()) return tobject.get();
  const std::u16string& key = from->info().key;
  auto published = base_->classes.find(key);
  const bool is_published = published != base_->classes.end() && published->second.get() == from;
  auto& own = is_published ? classes : unpublished_classes;
  if (auto it = own.find(key); it != own.end() && it->second) return it->second.get();
  ClassEntry* parent = entry_of_base(from->Parent());
  std::unique_ptr<ClassEntry>& slot = own[key];
  slot = std::make_unique<ClassEntry>(from->Name(), parent);
  slot->attach(&registry);
  slot->share_from(*from);
  slot->set_bound_type(from->bound_type());
  return slot.get();
}

ClassEntry* Runtime::find_class(const std::u16string& key) {
  if (auto it = classes.find(key); it != classes.end()) return it->second.get();
  if (!base_) return nullptr;
  auto it = base_->classes.find(key);
  return it == base_->classes.end() ? nullptr : entry_of_base(it->second.get());
}

ClassEntry* Runtime::find_unpublished_class(const std::u16string& key) {
  if (auto it = unpublished_classes.find(key); it != unpublished_classes.end()) return it->second.get();
  if (!base_) return nullptr;
  auto it = base_->unpublished_classes.find(key);
  return it == base_->unpublished_classes.end() ? nullptr : entry_of_base(it->second.get());
}

ClassEntry* Runtime::class_of(const std::type_info& type) {
  const std::type_index index(type);
  if (auto it = class_types.find(index); it != class_types.end()) return it->second;
  if (!base_) return nullptr;
  auto it = base_->class_types.find(index);
  if (it == base_->class_types.end()) return nullptr;
  ClassEntry* entry = entry_of_base(it->second);
  class_types.emplace(index, entry);
  return entry;
}

const std::shared_ptr<const RecordType>* Runtime::find_record(const std::u16string& key) const {
  if (auto it = records.find(key); it != records.end()) return &it->second;
  if (!base_) return nullptr;
  auto it = base_->records.find(key);
  return it == base_->records.end() ? nullptr : &it->second;
}

const std::shared_ptr<const RecordType>* Runtime::find_record_type(const std::type_info& type) const {
  const std::type_index index(type);
  if (auto it = record_types.find(index); it != record_types.end()) return &it->second;
  if (!base_) return nullptr;
  auto it = base_->record_types.find(index);
  return it == base_->record_types.end() ? nullptr : &it->second;
}

ClassEntry& Runtime::local_entry(ClassEntry& cls) {
  if (!base_ || cls.registry() != &base_->registry) return cls;
  return *entry_of_base(&cls);
}

}  // namespace vx::script
