// The host registry of a Runtime over its prototype: the lookups that fall
// back on the prototype's sealed registry, the entries made of its classes,
// and sealing (see runtime.h and engine_prototype.h).
#include "platform/script/runtime.h"

#include "platform/script/script_error.h"

namespace vx::script {

// base_ is a plain pointer into the prototype, so prototype_ must hold its share for as long as
// base_ is used. Only the global class and TObject are linked here; entries for other classes are
// made when a lookup first needs them.
void Runtime::start_from(std::shared_ptr<const EnginePrototype> prototype) {
  prototype_ = std::move(prototype);
  base_ = &prototype_->runtime();
  global->share_from(*base_->global);
  global->set_bound_type(base_->global->bound_type());
  tobject->share_from(*base_->tobject);
  tobject->set_bound_type(base_->tobject->bound_type());
  ++registry.generation;
}

// The three checks come before the first seal call, so a refused registry is left wholly unsealed.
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

// Maps a prototype entry to this runtime's own, creating it on first use. The two roots map to the
// members linked by start_from, and a null parent ends the recursion. base_ must be set.
ClassEntry* Runtime::entry_of_base(const ClassEntry* from) {
  if (!from) return nullptr;
  if (from == base_->global.get()) return global.get();
  if (from == base_->tobject.get()) return tobject.get();
  const std::u16string& key = from->info().key;
  // Comparing the pointer as well as the key matters, because an unpublished class may have the
  // same key as a published one.
  auto published = base_->classes.find(key);
  const bool is_published = published != base_->classes.end() && published->second.get() == from;
  auto& own = is_published ? classes : unpublished_classes;
  if (auto it = own.find(key); it != own.end() && it->second) return it->second.get();
  // The parent is mapped first, so that the new entry inherits from this runtime's class and not
  // from the sealed one.
  ClassEntry* parent = entry_of_base(from->Parent());
  std::unique_ptr<ClassEntry>& slot = own[key];
  slot = std::make_unique<ClassEntry>(from->Name(), parent);
  slot->attach(&registry);
  slot->share_from(*from);
  slot->set_bound_type(from->bound_type());
  return slot.get();
}

namespace {

// The value under `key` in `map`, or null.
template <typename Map, typename Key>
auto* value_in(Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// An own entry wins over the prototype's, even when the pointer stored under the key is null.
ClassEntry* Runtime::find_class(const std::u16string& key) {
  if (const auto* own = value_in(classes, key)) return own->get();
  const auto* base = base_ ? value_in(base_->classes, key) : nullptr;
  return base ? entry_of_base(base->get()) : nullptr;
}

ClassEntry* Runtime::find_unpublished_class(const std::u16string& key) {
  if (const auto* own = value_in(unpublished_classes, key)) return own->get();
  const auto* base = base_ ? value_in(base_->unpublished_classes, key) : nullptr;
  return base ? entry_of_base(base->get()) : nullptr;
}

// A type found through the prototype is stored in class_types, so the next lookup ends at the
// first test.
ClassEntry* Runtime::class_of(const std::type_info& type) {
  const std::type_index index(type);
  if (ClassEntry* const* own = value_in(class_types, index)) return *own;
  ClassEntry* const* base = base_ ? value_in(base_->class_types, index) : nullptr;
  if (!base) return nullptr;
  ClassEntry* entry = entry_of_base(*base);
  class_types.emplace(index, entry);
  return entry;
}

// Record types are immutable, so the prototype's pointer is handed out directly and no local entry
// is made.
const std::shared_ptr<const RecordType>* Runtime::find_record(const std::u16string& key) const {
  if (const auto* own = value_in(records, key)) return own;
  return base_ ? value_in(base_->records, key) : nullptr;
}

const std::shared_ptr<const RecordType>* Runtime::find_record_type(const std::type_info& type) const {
  const std::type_index index(type);
  if (const auto* own = value_in(record_types, index)) return own;
  return base_ ? value_in(base_->record_types, index) : nullptr;
}

// Swaps an entry of the prototype's registry for the local one, which callers can change. Entries
// of other registries, and calls without a prototype, return cls itself.
ClassEntry& Runtime::local_entry(ClassEntry& cls) {
  if (!base_ || cls.registry() != &base_->registry) return cls;
  return *entry_of_base(&cls);
}

}  // namespace vx::script
