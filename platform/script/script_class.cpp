#include "platform/script/script_class.h"

#include "platform/rtl/exception.h"
#include "platform/script/lexer.h"
#include "platform/script/script_error.h"

namespace vx::script {

MethodEntry& MethodEntry::SetVarArgs(std::initializer_list<int> positions) {
  for (int p : positions) {
    if (p < 0) continue;
    if (ByRef.size() <= static_cast<size_t>(p)) ByRef.resize(static_cast<size_t>(p) + 1);
    ByRef[static_cast<size_t>(p)] = true;
  }
  return *this;
}

VariableBinding::VariableBinding(Variant& v)
    : get([&v] { return v.deref(); }), set([&v](const Variant& x) { v = x.deref(); }) {}
VariableBinding::VariableBinding(std::u16string& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_string(); }) {}
VariableBinding::VariableBinding(std::string& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_ansi_string(); }) {}
VariableBinding::VariableBinding(bool& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_bool(); }) {}
VariableBinding::VariableBinding(int32_t& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_int32(); }) {}
VariableBinding::VariableBinding(int64_t& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_int64(); }) {}
VariableBinding::VariableBinding(double& v)
    : get([&v] { return Variant(v); }), set([&v](const Variant& x) { v = x.to_double(); }) {}
VariableBinding::VariableBinding(std::atomic<int32_t>& v)
    : get([&v] { return Variant(v.load()); }), set([&v](const Variant& x) { v.store(x.to_int32()); }) {}

ClassEntry::ClassEntry(std::u16string name, ClassEntry* parent) : parent_(parent) {
  info_.key = name_key(name);
  info_.name = std::move(name);
  info_.parent = parent ? &parent->info_ : nullptr;
}

void ClassEntry::changed() {
  if (!registry_) return;
  if (registry_->running) throw EScriptError("cannot register while the engine runs");
  ++registry_->generation;
}

namespace {

// Most entries hold names of one kind only: the other maps are skipped
// without hashing the key.
template <class Map>
void erase_key(Map& map, const std::u16string& key) {
  if (!map.empty()) map.erase(key);
}

}  // namespace

void ClassEntry::forget(const std::u16string& key) {
  erase_key(methods_, key);
  erase_key(props_, key);
  erase_key(constants_, key);
  erase_key(variables_, key);
}

MethodEntry& ClassEntry::DefineMethod(const std::u16string& name, int argCount, ResultKind result,
                                      ClassEntry* resultClass, RoutineHandler handler, bool isClassMethod) {
  changed();
  std::u16string key = name_key(name);
  // A name defined again replaces the earlier entry (the later library wins).
  erase_key(constants_, key);
  erase_key(variables_, key);
  erase_key(props_, key);
  auto& list = methods_.try_emplace(std::move(key)).first->second;
  list.clear();
  MethodEntry m;
  m.Name = name;
  m.ArgCount = argCount;
  m.Result = result;
  m.ResultClass = resultClass;
  m.Handler = std::move(handler);
  m.IsClassMethod = isClassMethod;
  list.push_back(std::move(m));
  return list.back();
}

PropEntry& ClassEntry::DefineProp(const std::u16string& name, ResultKind kind, RoutineHandler getter,
                                  RoutineHandler setter, int indexCount) {
  changed();
  std::u16string key = name_key(name);
  erase_key(methods_, key);
  auto& list = props_.try_emplace(std::move(key)).first->second;
  // Overloads by index count; the same count replaces.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->IndexCount == indexCount) {
      list.erase(it);
      break;
    }
  list.push_back(PropEntry{name, kind, std::move(getter), std::move(setter), indexCount});
  return list.back();
}

void ClassEntry::SetDefaultProperty(const std::u16string& name) {
  changed();
  default_key_ = name_key(name);
}

void ClassEntry::AddConstant(const std::u16string& name, Variant value) {
  changed();
  std::u16string key = name_key(name);
  forget(key);
  constants_.emplace(std::move(key), std::move(value));
}

void ClassEntry::AddVariable(const std::u16string& name, VariableBinding binding) {
  changed();
  std::u16string key = name_key(name);
  forget(key);
  variables_.emplace(std::move(key), std::move(binding));
}

const std::vector<MethodEntry>* ClassEntry::find_methods(const std::u16string& key) const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (auto it = c->methods_.find(key); it != c->methods_.end() && !it->second.empty()) return &it->second;
  return nullptr;
}

const std::vector<PropEntry>* ClassEntry::find_props(const std::u16string& key) const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (auto it = c->props_.find(key); it != c->props_.end() && !it->second.empty()) return &it->second;
  return nullptr;
}

const std::vector<PropEntry>* ClassEntry::default_props() const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (!c->default_key_.empty()) return find_props(c->default_key_);
  return nullptr;
}

const Variant* ClassEntry::find_constant(const std::u16string& key) const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (auto it = c->constants_.find(key); it != c->constants_.end()) return &it->second;
  return nullptr;
}

const VariableBinding* ClassEntry::find_variable(const std::u16string& key) const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (auto it = c->variables_.find(key); it != c->variables_.end()) return &it->second;
  return nullptr;
}

}  // namespace vx::script
