/*
 * Stores the members of script classes in layers and finds them again by key. Definitions go into
 * an entry's own editable layer; beneath it lie read-only layers that several entries may share,
 * and a shared name is copied up before it is altered. Lookups try the own layer, the shared
 * layers and then the parent entries. Sealing turns the own layer into one more shared layer.
 */
#include "platform/script/script_class.h"

#include <type_traits>

#include "platform/rtl/exception.h"
#include "platform/script/lexer.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"

namespace vx::script {

// Positions count from 0 and negative ones are ignored. ByRef grows only as far as needed: {2} on
// an empty list gives false, false, true, so it may be shorter than the argument list.
MethodEntry& MethodEntry::SetVarArgs(std::initializer_list<int> positions) {
  for (int p : positions) {
    if (p < 0) continue;
    if (ByRef.size() <= static_cast<size_t>(p)) ByRef.resize(static_cast<size_t>(p) + 1);
    ByRef[static_cast<size_t>(p)] = true;
  }
  return *this;
}

// As in the constructors below, the lambdas capture the host variable by reference, so it must
// outlive the binding. Reads see its current value.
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

// The key is taken before name is moved away. info_ points into the parent's info_, so the parent
// must outlive this entry and stay at its address.
ClassEntry::ClassEntry(std::u16string name, ClassEntry* parent) : parent_(parent) {
  info_.key = name_key(name);
  info_.name = std::move(name);
  info_.parent = parent ? &parent->info_ : nullptr;
}

// Definitions call this before touching any member, so a refused change leaves them as they were.
// An entry without a registry passes unchecked; otherwise each accepted change raises generation.
void ClassEntry::changed() {
  if (!registry_) return;
  if (registry_->sealed) throw EScriptError("class " + vx::utf16_to_utf8(info_.name) + " is shared and cannot change");
  if (registry_->running) throw EScriptError("cannot register while the engine runs");
  ++registry_->generation;
}

void ClassEntry::adopt(std::shared_ptr<const ClassMembers> members) {
  changed();
  if (!empty()) throw EScriptError("class " + vx::utf16_to_utf8(info_.name) + " has members already");
  shared_.push_back(std::move(members));
}

// Copies handles, not members. The other entry must have nothing in its own layer, because that
// part would be left behind.
void ClassEntry::share_from(const ClassEntry& other) {
  if (!empty() || !other.own_.empty() || !other.own_keys_.empty() || other.own_default_)
    throw EScriptError("class " + vx::utf16_to_utf8(info_.name) + " cannot share these members");
  shared_ = other.shared_;
}

// Returns false with nothing altered when the layer cannot simply lie on top. A higher layer hides
// a name as a whole, whereas DefineProp merges property overloads by index count, so layers with
// properties are turned down.
bool ClassEntry::stack(std::shared_ptr<const ClassMembers> members) {
  if (!own_.empty() || !own_keys_.empty() || own_default_ || !members->props.empty() ||
      !members->default_key.empty())
    return false;
  changed();
  shared_.push_back(std::move(members));
  return true;
}

void ClassEntry::seal() {
  if (own_.empty() && !own_default_) return;
  const auto shared_default = [&] {
    for (const auto& layer : shared_)
      if (!layer->default_key.empty()) return true;
    return false;
  };
  // default_key() skips shared layers with an empty key, so a default that was emptied here would
  // come back from a lower layer once own_default_ is reset.
  if (own_default_ && own_.default_key.empty() && shared_default())
    throw EScriptError("class " + vx::utf16_to_utf8(info_.name) + " cannot share an emptied default property");
  // ResultClass points at one particular entry, while the sealed layer may serve other entries
  // through share_from.
  for (auto& [key, list] : own_.methods)
    for (MethodEntry& m : list) m.ResultClass = nullptr;
  shared_.push_back(std::make_shared<const ClassMembers>(std::move(own_)));
  own_ = ClassMembers();
  // The new layer needs no list of hidden names: stacked_of picks the topmost layer that holds a
  // key, which hides those beneath.
  own_keys_.clear();
  own_default_ = false;
}

ClassMembers ClassEntry::take_members() {
  if (!shared_.empty()) throw EScriptError("class " + vx::utf16_to_utf8(info_.name) + " shares its members");
  ClassMembers members = std::move(own_);
  own_ = ClassMembers();
  own_default_ = false;
  return members;
}

namespace {

// Most entries hold names of one kind only: the other maps are skipped
// without hashing the key.
template <class Map>
void erase_key(Map& map, const std::u16string& key) {
  if (!map.empty()) map.erase(key);
}

template <class Map>
auto find_key(const Map& map, const std::u16string& key) {
  return map.empty() ? map.end() : map.find(key);
}

// Whether `members` define `key` in any kind.
bool holds(const ClassMembers& members, const std::u16string& key) {
  return find_key(members.methods, key) != members.methods.end() ||
         find_key(members.props, key) != members.props.end() ||
         find_key(members.constants, key) != members.constants.end() ||
         find_key(members.variables, key) != members.variables.end();
}

template <class Map>
void copy_key(const Map& from, Map& to, const std::u16string& key) {
  if (auto it = find_key(from, key); it != from.end()) to.emplace(key, it->second);
}

}  // namespace

// Needs at least one shared layer. With three layers, 2 and 1 are tested and 0 is returned
// untested, so the caller must still check that the result holds the key.
const ClassMembers* ClassEntry::stacked_of(const std::u16string& key) const {
  for (size_t i = shared_.size(); i-- > 1;)
    if (holds(*shared_[i], key)) return shared_[i].get();
  return shared_.front().get();
}

// own_default_ separates a default set to an empty key, which ends the search, from one not set
// here, which lets the topmost shared default apply.
const std::u16string& ClassEntry::default_key() const {
  if (own_default_) return own_.default_key;
  for (size_t i = shared_.size(); i-- > 0;)
    if (!shared_[i]->default_key.empty()) return shared_[i]->default_key;
  return own_.default_key;
}

// Must run before own_ is edited for the key. All kinds of the name are copied up together, so an
// overload added by DefineProp joins the shared ones instead of hiding them.
void ClassEntry::own_key(const std::u16string& key) {
  if (shared_.empty() || (!own_keys_.empty() && own_keys_.contains(key))) return;
  // Names the shared members do not have need no hiding.
  const ClassMembers* shared = stacked_of(key);
  if (!holds(*shared, key)) return;
  own_keys_.insert(key);
  copy_key(shared->methods, own_.methods, key);
  copy_key(shared->props, own_.props, key);
  copy_key(shared->constants, own_.constants, key);
  copy_key(shared->variables, own_.variables, key);
}

void ClassEntry::forget(const std::u16string& key) {
  erase_key(own_.methods, key);
  erase_key(own_.props, key);
  erase_key(own_.constants, key);
  erase_key(own_.variables, key);
}

// The list ends with exactly one entry. The returned reference allows further setup, such as
// SetVarArgs, and lasts until the name is defined again.
MethodEntry& ClassEntry::DefineMethod(const std::u16string& name, int argCount, ResultKind result,
                                      ClassEntry* resultClass, RoutineHandler handler, bool isClassMethod) {
  changed();
  std::u16string key = name_key(name);
  own_key(key);
  // A name defined again replaces the earlier entry (the later library wins).
  erase_key(own_.constants, key);
  erase_key(own_.variables, key);
  erase_key(own_.props, key);
  auto& list = own_.methods.try_emplace(std::move(key)).first->second;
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
  own_key(key);
  erase_key(own_.methods, key);
  auto& list = own_.props.try_emplace(std::move(key)).first->second;
  // Overloads by index count; the same count replaces.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->IndexCount == indexCount) {
      // With index counts 0 and 1 present, defining 1 again leaves 0 and the new 1. The loop must
      // end here because erase invalidates the iterator.
      list.erase(it);
      break;
    }
  list.push_back(PropEntry{name, kind, std::move(getter), std::move(setter), indexCount});
  return list.back();
}

void ClassEntry::SetDefaultProperty(const std::u16string& name) {
  changed();
  own_.default_key = name_key(name);
  own_default_ = true;
}

void ClassEntry::AddConstant(const std::u16string& name, Variant value) {
  changed();
  std::u16string key = name_key(name);
  own_key(key);
  // emplace does not overwrite an existing key, so without this step the old value would stay.
  forget(key);
  own_.constants.emplace(std::move(key), std::move(value));
}

void ClassEntry::AddVariable(const std::u16string& name, VariableBinding binding) {
  changed();
  std::u16string key = name_key(name);
  own_key(key);
  forget(key);
  own_.variables.emplace(std::move(key), std::move(binding));
}

// A lookup along the parent chain: per entry its own layer, then its shared
// layer unless the own layer hides the name. `Pick` gives the map of one
// kind of a layer; `counts` tells whether an entry found counts.
template <class Pick, class Counts>
auto ClassEntry::find_along(const std::u16string& key, Pick pick, Counts counts) const {
  using Found = const typename std::remove_cvref_t<decltype(pick(own_))>::mapped_type*;
  // The nearer class wins. A list rejected by counts does not end the search, so an emptied one
  // lets a shared or inherited list through. The result points into the maps and lasts only while
  // they stay unchanged.
  for (const ClassEntry* c = this; c; c = c->parent_) {
    const auto& own = pick(c->own_);
    if (auto it = find_key(own, key); it != own.end() && counts(it->second)) return Found(&it->second);
    if (const ClassMembers* shared = c->shared_of(key)) {
      const auto& map = pick(*shared);
      if (auto it = find_key(map, key); it != map.end() && counts(it->second)) return Found(&it->second);
    }
  }
  return Found(nullptr);
}

namespace {
constexpr auto any_entry = [](const auto&) { return true; };
constexpr auto not_empty = [](const auto& list) { return !list.empty(); };
}  // namespace

const std::vector<MethodEntry>* ClassEntry::find_methods(const std::u16string& key) const {
  // The explicit reference return matters: a map returned by value would leave the found pointer
  // dangling.
  return find_along(key, [](const ClassMembers& m) -> const auto& { return m.methods; }, not_empty);
}

const std::vector<PropEntry>* ClassEntry::find_props(const std::u16string& key) const {
  return find_along(key, [](const ClassMembers& m) -> const auto& { return m.props; }, not_empty);
}

// The nearest class with a default key names the property, but the search for it starts again at
// this entry, so a derived class that redefines the property supplies the list.
const std::vector<PropEntry>* ClassEntry::default_props() const {
  for (const ClassEntry* c = this; c; c = c->parent_)
    if (const std::u16string& key = c->default_key(); !key.empty()) return find_props(key);
  return nullptr;
}

const Variant* ClassEntry::find_constant(const std::u16string& key) const {
  return find_along(key, [](const ClassMembers& m) -> const auto& { return m.constants; }, any_entry);
}

const VariableBinding* ClassEntry::find_variable(const std::u16string& key) const {
  return find_along(key, [](const ClassMembers& m) -> const auto& { return m.variables; }, any_entry);
}

}  // namespace vx::script
