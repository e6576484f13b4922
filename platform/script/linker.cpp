// Linking: binds the free names of every loaded unit in one engine.
#include <array>

#include "platform/script/lexer.h"
#include "platform/script/runtime.h"
#include "platform/script/script_ops.h"
#include "platform/text/text_convert.h"

namespace vx::script {

namespace {

// Matches exact lower-case keys against a fixed list. link_unit accepts a used unit with one of
// these keys even when no loaded unit has it, so "uses SysUtils" links although there is no script
// of that name.
bool library_unit(const std::u16string& key) {
  static constexpr std::array<std::u16string_view, 9> kNames = {
      u"system", u"sysutils", u"classes", u"variants", u"windows", u"math", u"strutils", u"dateutils", u"types"};
  for (auto n : kNames)
    if (n == key) return true;
  return false;
}

}  // namespace

// Always throws, and the callers rely on it: check_member goes on to use a pointer after reporting
// that it was null, so this must never return.
void Runtime::link_error(const LoadedUnit& u, int line, int column, const std::u16string& message) {
  throw ScriptCompileError(message, u.code->UnitName, line, column);
}

// Linear search in load order, so of two units with the same key the first one wins. The main unit
// lives in main_, not in units_, and is therefore never found here; link_unit handles its own key
// separately. Returns null when there is no match.
LoadedUnit* Runtime::unit_by_key(const std::u16string& key) {
  for (auto& u : units_)
    if (u->code->UnitKey == key) return u.get();
  return nullptr;
}

// Binds a top-level name to a global slot or a routine of `u`; a missing name comes back as a
// default Binding, which callers test as Unbound.
Binding Runtime::lookup_in_unit(LoadedUnit& u, const std::u16string& key) {
  Binding b;
  auto it = u.code->top.find(key);
  if (it == u.code->top.end()) return b;
  if (it->second.kind == TopSymbol::Global) {
    b.kind = Binding::Var;
    // A raw pointer into the unit's globals: link() must have given the vector its final size
    // already, since a later resize would leave this binding dangling.
    b.var = &u.globals[static_cast<size_t>(it->second.index)];
    b.read_only = it->second.is_const;
  } else {
    b.kind = Binding::Routine;
    b.unit = &u;
    b.routine = u.code->routines[static_cast<size_t>(it->second.index)].get();
  }
  return b;
}

// Steps after the unit's own names: its uses, the other units, host names,
// built-in classes and typecasts.
Binding Runtime::resolve_external(LoadedUnit& u, const std::u16string& key) {
  // Holds the units already searched, starting with `u` itself, so the second loop neither repeats
  // them nor offers the unit's own names. Used units go first in the order written: with "uses A,
  // B" and Foo in both, Foo binds to A's.
  std::vector<const LoadedUnit*> seen{&u};
  for (const auto& use : u.code->uses) {
    LoadedUnit* other = unit_by_key(use.key);
    if (!other || other == &u) continue;
    seen.push_back(other);
    Binding b = lookup_in_unit(*other, key);
    if (b.kind != Binding::Unbound) return b;
  }
  for (auto& other : units_) {
    if (std::find(seen.begin(), seen.end(), other.get()) != seen.end()) continue;
    Binding b = lookup_in_unit(*other, key);
    if (b.kind != Binding::Unbound) return b;
  }
  Binding b;
  // The first match ends the search, so the order of these steps is the precedence: a name in
  // `objects` hides a host method, constant, variable or class with the same key.
  if (auto it = objects.find(key); it != objects.end()) {
    b.kind = Binding::Const;
    b.read_only = true;
    b.value = it->second;
    return b;
  }
  if (const auto* methods = global->find_methods(key)) {
    b.kind = Binding::Host;
    // Binds the first entry registered under the name; check_sites later checks the argument count
    // against this same entry.
    b.host = &methods->front();
    return b;
  }
  if (const Variant* value = global->find_constant(key)) {
    b.kind = Binding::Const;
    b.read_only = true;
    b.value = *value;
    return b;
  }
  if (const VariableBinding* variable = global->find_variable(key)) {
    b.kind = Binding::HostVar;
    b.variable = variable;
    return b;
  }
  if (ClassEntry* entry = find_class(key)) {
    b.kind = Binding::HostClass;
    b.entry = entry;
    b.cls = &entry->info();
    return b;
  }
  if (key == u"tobject") {
    b.kind = Binding::HostClass;
    b.entry = tobject.get();
    b.cls = &tobject->info();
    return b;
  }
  if (const ClassInfo* cls = builtin_class(key)) {
    b.kind = Binding::Class;
    b.cls = cls;
    return b;
  }
  // A negative id means no typecast. The binding then stays Unbound, and link_unit decides between
  // an error and an implicit variable.
  if (int id = typecast_id(key); id >= 0) {
    b.kind = Binding::Typecast;
    b.slot = id;
  }
  return b;
}

// Fills u.links, one binding per free name at the same index. Qualified names go first because
// they decide which qualifiers must be resolved as names of their own. Throws through link_error
// at the first problem, leaving the unit partly linked; link() then discards everything.
void Runtime::link_unit(LoadedUnit& u) {
  const CompiledUnit& code = *u.code;
  for (const auto& use : code.uses)
    if (!unit_by_key(use.key) && !library_unit(use.key))
      link_error(u, use.line, use.column, u"unit " + use.name + u" not found");

  // Either the engine option or the unit's own setting is enough to forbid implicit variables.
  bool explicit_decl = engine_.Options.OptionExplicit || code.option_explicit;
  std::vector<char> needed(code.free_names.size(), 0);
  for (size_t i = 0; i < code.free_names.size(); ++i) needed[i] = code.free_names[i].plain_use;
  // Qualified names first: "Unit.Name" binds to the unit's name, else the
  // qualifier is an ordinary name and the member is looked up at run time.
  for (size_t i = 0; i < code.free_names.size(); ++i) {
    const FreeName& f = code.free_names[i];
    if (f.qualifier_key.empty()) continue;
    LoadedUnit* target = unit_by_key(f.qualifier_key);
    // unit_by_key cannot find the main unit, so a main unit that qualifies a name with its own key
    // is matched here. The empty-key test keeps an unnamed unit from being a target.
    if (!target && f.qualifier_key == code.UnitKey && !code.UnitKey.empty()) target = &u;
    if (target) {
      u.links[i] = lookup_in_unit(*target, f.key);
      if (u.links[i].kind == Binding::Unbound)
        link_error(u, f.line, f.column, u"undeclared identifier: " + f.name);
    } else if (f.base >= 0) {
      // The qualifier is no unit, so its own entry has to be bound below. A name used solely as a
      // unit qualifier stays unneeded and never raises "undeclared identifier".
      needed[static_cast<size_t>(f.base)] = 1;
    }
  }
  // The main block's names, then the routines' (which may use the main
  // block's implicit globals).
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < code.free_names.size(); ++i) {
      const FreeName& f = code.free_names[i];
      // Pass 0 takes the names with routine < 0, pass 1 the rest. Qualified names were handled
      // above, and unneeded ones keep their default link.
      if (!f.qualifier_key.empty() || !needed[i] || (f.routine < 0) != (pass == 0)) continue;
      Binding b = resolve_external(u, f.key);
      if (b.kind == Binding::Unbound) {
        // Basic indexes a variable with parentheses: "A(1)" on an assigned name.
        bool basic_index = code.Language == ScriptLanguage::Basic && f.assigned;
        // An unknown name called with arguments is an error even without the explicit option,
        // since an implicit variable cannot be called.
        if (f.called_with_args && !basic_index)
          link_error(u, f.call_line, f.call_column, u"undeclared identifier: " + f.name);
        if (explicit_decl) link_error(u, f.line, f.column, u"undeclared identifier: " + f.name);
        if (f.routine < 0) {
          b.kind = Binding::Var;
          b.var = &u.globals[static_cast<size_t>(f.slot)];
          // Recorded so that pass 1 binds the same name inside a routine to this global instead of
          // giving the routine a local of its own.
          u.implicit_globals[f.key] = f.slot;
        } else if (auto it = u.implicit_globals.find(f.key); it != u.implicit_globals.end()) {
          b.kind = Binding::Var;
          b.var = &u.globals[static_cast<size_t>(it->second)];
        } else {
          // No global of that name exists in the main block, so the slot is bound as a local of
          // the routine.
          b.kind = Binding::ImplicitLocal;
          b.slot = f.slot;
        }
      }
      if (f.assigned && b.kind != Binding::Var && b.kind != Binding::ImplicitLocal && b.kind != Binding::HostVar)
        link_error(u, f.assign_line, f.assign_column,
                   b.kind == Binding::Const ? u"cannot assign to constant " + f.name : u"variable required");
      // Catches a script constant of another unit: lookup_in_unit binds it as Var with read_only
      // set, so the test above lets it through.
      if (f.assigned && b.read_only)
        link_error(u, f.assign_line, f.assign_column, u"cannot assign to constant " + f.name);
      u.links[i] = std::move(b);
    }
  }
}

// Checks calls against what link_unit bound, so the unit's links must be filled first.
void Runtime::check_sites(LoadedUnit& u) {
  for (const FreeCallSite& site : u.code->call_sites) {
    const Binding& b = u.links[static_cast<size_t>(site.free)];
    const std::u16string& name = u.code->free_names[static_cast<size_t>(site.free)].name;
    if (b.kind == Binding::Routine) {
      const Routine& r = *b.routine;
      // With one required and three declared parameters, one to three arguments pass; zero or four
      // fail.
      if (site.arg_count < r.required || site.arg_count > static_cast<int32_t>(r.params.size()))
        link_error(u, site.line, site.column, u"wrong number of arguments for " + r.name);
      for (size_t i = 0; i < site.arg_is_variable.size(); ++i)
        if (r.params[i].by_ref && !site.arg_is_variable[i])
          link_error(u, site.arg_positions[i].first, site.arg_positions[i].second, u"variable required");
    } else if (b.kind == Binding::Host) {
      const MethodEntry& m = *b.host;
      // A negative ArgCount means no upper limit; the minimum still applies.
      if (site.arg_count < m.min_args() || (m.ArgCount >= 0 && site.arg_count > m.ArgCount))
        link_error(u, site.line, site.column, u"wrong number of arguments for " + m.Name);
      for (size_t i = 0; i < site.arg_is_variable.size(); ++i)
        if (m.by_ref(i) && !site.arg_is_variable[i])
          link_error(u, site.arg_positions[i].first, site.arg_positions[i].second,
                     u"variable required for argument " + vx::utf8_to_utf16(std::to_string(i + 1)) + u" of " + m.Name);
    } else if (b.kind == Binding::Typecast) {
      if (site.bare || site.arg_count != 1) link_error(u, site.line, site.column, u"wrong number of arguments for " + name);
    } else if ((b.kind == Binding::Class || b.kind == Binding::HostClass) && site.bare) {
      // Both kinds of class name need an argument list here; the count of exactly one is enforced
      // below for built-in classes alone.
      link_error(u, site.line, site.column, u"a class name is not a value");
    } else if (b.kind == Binding::Class && site.arg_count != 1) {
      link_error(u, site.line, site.column, u"wrong number of arguments for " + name);
    }
  }
  for (const MemberSite& site : u.code->member_sites) check_member(u, site);
}

// A member of a variable or parameter declared with a host class: its name,
// argument count, by-reference positions and index count.
void Runtime::check_member(LoadedUnit& u, const MemberSite& site) {
  ClassEntry* entry = find_class(site.type_key);
  // Names that are no host class, and records, are left unchecked at link time.
  if (!entry || find_record(site.type_key)) return;
  ClassEntry& cls = *entry;
  auto text = [](int n) { return vx::utf8_to_utf16(std::to_string(n)); };
  if (site.kind == MemberSite::Default) {
    const auto* props = cls.default_props();
    if (!props) link_error(u, site.line, site.column, u"class " + cls.Name() + u" has no default property");
    // Entries of the same property may differ in index count; one exact match is enough.
    for (const PropEntry& p : *props)
      if (p.IndexCount == site.arg_count) return;
    int n = site.arg_count;
    link_error(u, site.line, site.column,
               u"property " + props->front().Name + u" takes no " + text(n) + (n == 1 ? u" index" : u" indexes"));
  }
  if (const auto* methods = cls.find_methods(site.key)) {
    if (site.kind == MemberSite::Indexed) return;  // indexes the method's result
    const MethodEntry& m = methods->front();
    // A use without an argument list counts as a call with no arguments, so it fails if the method
    // requires one.
    int n = site.kind == MemberSite::Call ? site.arg_count : 0;
    if (n < m.min_args() || (m.ArgCount >= 0 && n > m.ArgCount))
      link_error(u, site.line, site.column, u"wrong number of arguments for " + m.Name);
    for (size_t i = 0; i < site.arg_is_variable.size(); ++i)
      if (m.by_ref(i) && !site.arg_is_variable[i])
        link_error(u, site.arg_positions[i].first, site.arg_positions[i].second,
                   u"variable required for argument " + text(static_cast<int>(i) + 1) + u" of " + m.Name);
    return;
  }
  if (const auto* props = cls.find_props(site.key)) {
    int n = site.kind == MemberSite::Bare ? 0 : site.arg_count;
    for (const PropEntry& p : *props)
      if (p.IndexCount == n) return;
    // "T.Columns[0]": brackets after a property without indexes go to the
    // default property of the class of its value, checked when known.
    if (const PropEntry* whole = site.kind == MemberSite::Indexed ? prop_with(props, 0) : nullptr) {
      // Without a known class for the property's value nothing can be checked here, so the site is
      // accepted.
      ClassEntry* type = whole->ResultType ? class_of(*whole->ResultType) : nullptr;
      if (!type) return;
      const auto* defaults = type->default_props();
      if (!defaults) link_error(u, site.line, site.column, u"class " + type->Name() + u" has no default property");
      if (prop_with(defaults, static_cast<size_t>(n))) return;
      link_error(u, site.line, site.column,
                 u"property " + defaults->front().Name + u" takes no " + text(n) + (n == 1 ? u" index" : u" indexes"));
    }
    // Reached when no entry takes n indexes. A property with one index used bare gives "needs 1
    // index"; the same property with two gives "takes no 2 indexes".
    int need = props->front().IndexCount;
    if (n == 0)
      link_error(u, site.line, site.column,
                 u"property " + site.name + u" needs " + text(need) + (need == 1 ? u" index" : u" indexes"));
    link_error(u, site.line, site.column,
               u"property " + site.name + u" takes no " + text(n) + (n == 1 ? u" index" : u" indexes"));
  }
  // "free" and "classname" are accepted on every host class, registered or not.
  if (cls.find_constant(site.key) || site.key == u"free" || site.key == u"classname") return;
  link_error(u, site.line, site.column, u"unknown member " + cls.Name() + u"." + site.name);
}

// Replaces all loaded units: drop the old state, create the units, size their storage, bind,
// check, then initialise globals. Bindings keep raw pointers to units and their globals, so this
// order matters.
void Runtime::link(std::vector<CompiledUnitHandle> units, CompiledUnitHandle main) {
  {
    // The breakpoint flags of the old units go with them.
    std::lock_guard lock(debug.mutex);
    debug.live.clear();
    debug.live_code.clear();
  }
  position_unit_ = nullptr;
  // The linked_ records are dropped together with the units, so a link that fails midway is not
  // taken for a current one by prepare().
  units_.clear();
  main_.reset();
  linked_units_.clear();
  linked_main_.reset();
  for (auto& code : units) {
    // Held by pointer, so a LoadedUnit keeps its address while units_ grows.
    auto u = std::make_unique<LoadedUnit>();
    u->code = code;
    units_.push_back(std::move(u));
  }
  main_ = std::make_unique<LoadedUnit>();
  main_->code = main;
  auto size = [](LoadedUnit& u) {
    u.globals.resize(static_cast<size_t>(u.code->global_slot_count));
    u.links.resize(u.code->free_names.size());
  };
  // Every unit is sized before the first is linked, because linking one unit takes addresses of
  // globals in others.
  for (auto& u : units_) size(*u);
  size(*main_);
  try {
    for (auto& u : units_) link_unit(*u);
    link_unit(*main_);
    for (auto& u : units_) check_sites(*u);
    check_sites(*main_);
  } catch (...) {
    // Half-linked units must not be run. With main_ empty, the next prepare() links again.
    units_.clear();
    main_.reset();
    attach_breakpoints();
    throw;
  }
  attach_breakpoints();
  // Runs after all units are bound and checked; the main unit's globals come last.
  for (auto& u : units_) initialise_globals(*u);
  initialise_globals(*main_);
  // Recorded only once initialisation has succeeded: if an initialiser throws, these stay empty
  // and the next prepare() links afresh.
  linked_units_ = std::move(units);
  linked_main_ = std::move(main);
  linked_generation_ = registry.generation;
  linked_explicit_ = engine_.Options.OptionExplicit;
}

void Runtime::prepare() {
  // Every run starts here, on the thread that runs it (the globals'
  // initialisers of a new link included).
  stack_limit_ = native_stack_limit();
  std::vector<CompiledUnitHandle> units;
  for (Script& s : engine_.Scripts) units.push_back(s.Code());
  // Set before Code() is asked for, so the main unit's code is requested under the current default
  // language.
  engine_.main_.Language = engine_.DefaultLanguage;
  CompiledUnitHandle main = engine_.main_.Code();
  // Reuses the existing link while the code handles, their order, the registry generation and the
  // explicit option are unchanged. Nothing is reset in that case: globals are initialised in
  // link() alone, so they keep their values from the previous run.
  if (main_ && main == linked_main_ && units == linked_units_ && linked_generation_ == registry.generation &&
      linked_explicit_ == engine_.Options.OptionExplicit)
    return;
  link(std::move(units), std::move(main));
}

}  // namespace vx::script
