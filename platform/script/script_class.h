// The host registry of an engine: class entries with methods, properties,
// constants and variables, the library interface and variable bindings
// (Trackable, for host objects whose owner may drop them, is in
// trackable.h). Entries belong to one engine and are filled before a run;
// used on the engine's thread. An entry may start from members built once
// per process (ClassMembers, shared read-only between engines on any
// threads): what the engine defines on it afterwards goes into its own
// layer, which hides the shared members of the names it defines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/script/script_object.h"
#include "platform/script/trackable.h"
#include "platform/variant/variant.h"

namespace vx::script {

class CallContext;
class Engine;
using RoutineHandler = std::function<void(CallContext&)>;

// What a method declares it returns; the engine never converts by it.
enum class ResultKind : uint8_t { None, Variant, Boolean, Integer, Float, String, Object, DateTime, Record };

class ClassEntry;
struct BoundOverload;

struct MethodEntry {
  std::u16string Name;
  int ArgCount = 0;
  ResultKind Result = ResultKind::None;
  ClassEntry* ResultClass = nullptr;  // null in members shared between engines
  RoutineHandler Handler;
  bool IsClassMethod = false;
  int DefArgCount = 0;            // trailing arguments that may be left out
  std::vector<bool> ByRef;        // by-reference positions
  // The C++ functions a binder bound under the name, one per overload
  // (script_binder.h); null for an entry defined by hand.
  std::shared_ptr<const std::vector<BoundOverload>> Overloads;

  // Positions (counted from 0) that take a variable.
  MethodEntry& SetVarArgs(std::initializer_list<int> positions);
  bool by_ref(size_t i) const { return i < ByRef.size() && ByRef[i]; }
  int min_args() const { return ArgCount < 0 ? 0 : ArgCount - DefArgCount; }
};

struct PropEntry {
  std::u16string Name;
  ResultKind Kind = ResultKind::Variant;
  RoutineHandler Getter;  // gets the indexes as arguments
  RoutineHandler Setter;  // gets the indexes, then the value
  int IndexCount = 0;
  // The C++ class of the object the getter gives, when the binder knows
  // it: linking checks "Obj.Prop[i]" against that class's default property.
  const std::type_info* ResultType = nullptr;
};

// A host variable: read and written through a getter/setter pair.
struct VariableBinding {
  std::function<Variant()> get;
  std::function<void(const Variant&)> set;

  VariableBinding(std::function<Variant()> getter, std::function<void(const Variant&)> setter)
      : get(std::move(getter)), set(std::move(setter)) {}
  VariableBinding(Variant& v);
  VariableBinding(std::u16string& v);
  VariableBinding(std::string& v);
  VariableBinding(bool& v);
  VariableBinding(int32_t& v);
  VariableBinding(int64_t& v);
  VariableBinding(double& v);
  VariableBinding(std::atomic<int32_t>& v);
};

// The members of a class entry under their keys (lower-case names).
struct ClassMembers {
  std::unordered_map<std::u16string, std::vector<MethodEntry>> methods;
  std::unordered_map<std::u16string, std::vector<PropEntry>> props;
  std::unordered_map<std::u16string, Variant> constants;
  std::unordered_map<std::u16string, VariableBinding> variables;
  std::u16string default_key;

  bool empty() const {
    return methods.empty() && props.empty() && constants.empty() && variables.empty() && default_key.empty();
  }
};

class ClassEntry {
 public:
  ClassEntry(std::u16string name, ClassEntry* parent);

  MethodEntry& DefineMethod(const std::u16string& name, int argCount, ResultKind result, ClassEntry* resultClass,
                            RoutineHandler handler, bool isClassMethod = false);
  PropEntry& DefineProp(const std::u16string& name, ResultKind kind, RoutineHandler getter, RoutineHandler setter,
                        int indexCount = 0);
  void SetDefaultProperty(const std::u16string& name);
  // Constants and variables; on the global entry they are global names.
  void AddConstant(const std::u16string& name, Variant value);
  void AddVariable(const std::u16string& name, VariableBinding binding);

  const std::u16string& Name() const { return info_.name; }
  // The C++ type the binder tied to this entry (null for none).
  const std::type_info* bound_type() const { return bound_type_; }
  void set_bound_type(const std::type_info* type) { bound_type_ = type; }
  ClassEntry* Parent() const { return parent_; }
  const ClassInfo& info() const { return info_; }

  // Lookups along the parent chain; null when there is none.
  const std::vector<MethodEntry>* find_methods(const std::u16string& key) const;
  const std::vector<PropEntry>* find_props(const std::u16string& key) const;
  const std::vector<PropEntry>* default_props() const;
  const Variant* find_constant(const std::u16string& key) const;
  const VariableBinding* find_variable(const std::u16string& key) const;

  // The engine's registry state: definitions bump `generation` (the engine
  // relinks) and are refused while `running`.
  // A sealed registry refuses every definition (a prototype's: engines
  // share its members).
  struct Registry {
    uint64_t generation = 0;
    bool running = false;
    bool sealed = false;
  };
  void attach(Registry* registry) { registry_ = registry; }
  const Registry* registry() const { return registry_; }

  // Whether nothing is defined on the entry (shared members count).
  bool empty() const { return shared_.empty() && own_.empty(); }
  // Starts an empty entry from members built once (not copied: they stay
  // shared, read-only). Their handlers must not depend on the entry or the
  // engine they were built on. Counts as one definition.
  void adopt(std::shared_ptr<const ClassMembers> members);
  // Starts an empty entry from the shared members of `other`, which has no
  // definitions of its own. Adds no names (the entry stands for `other`):
  // allowed while the engine runs.
  void share_from(const ClassEntry& other);
  // Makes what was defined on the entry one more shared layer, as it
  // hides the layers below; result classes are dropped (they name entries
  // of this engine).
  void seal();
  // Adds members built from DefineMethod, AddConstant and AddVariable lines
  // only (no properties) on top of the shared ones, as if those lines ran
  // now: each of their names hides what the entry shared under it. False,
  // and nothing done, when the entry has definitions of its own or the
  // members have properties.
  bool stack(std::shared_ptr<const ClassMembers> members);
  // Takes what was defined on an entry that shares nothing, for adopt.
  ClassMembers take_members();

 private:
  // The shared members that hold `key` (the lowest when none does); null
  // when nothing is shared or the entry defined the name itself.
  const ClassMembers* shared_of(const std::u16string& key) const {
    if (shared_.empty() || (!own_keys_.empty() && own_keys_.contains(key))) return nullptr;
    return shared_.size() == 1 ? shared_.front().get() : stacked_of(key);
  }
  const ClassMembers* stacked_of(const std::u16string& key) const;
  const std::u16string& default_key() const;
  // A lookup along the parent chain (script_class.cpp).
  template <class Pick, class Counts>
  auto find_along(const std::u16string& key, Pick pick, Counts counts) const;
  // Copies the shared members of `key` into the own layer before the
  // entry changes them (names the shared layer lacks need nothing).
  void own_key(const std::u16string& key);
  void forget(const std::u16string& key);
  void changed();

  Registry* registry_ = nullptr;
  ClassInfo info_;
  ClassEntry* parent_;
  // Members shared with other engines, the lowest first; each hides the
  // ones below it under its names.
  std::vector<std::shared_ptr<const ClassMembers>> shared_;
  ClassMembers own_;
  std::unordered_set<std::u16string> own_keys_;  // shared names the own layer holds instead of shared_
  bool own_default_ = false;                      // SetDefaultProperty since adopt
  const std::type_info* bound_type_ = nullptr;
};

// A library of host names: Init registers them into the engine.
class ScriptLibrary {
 public:
  virtual ~ScriptLibrary() = default;
  virtual void Init(Engine& engine) = 0;
};

}  // namespace vx::script
