// The engine's run state and evaluator: loaded units with their globals and
// link tables, the value stack, frames and exception handling. Internal to
// the engine; one instance per Engine, used on the engine's thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <typeindex>

#include "platform/script/compiled_unit.h"
#include "platform/script/debugger.h"
#include "platform/script/host_object.h"
#include "platform/script/native_stack.h"
#include "platform/script/operand_kinds.h"
#include "platform/script/record_value.h"
#include "platform/script/engine.h"
#include "platform/script/engine_prototype.h"
#include "platform/script/script_object.h"
#include "platform/script/value_stack.h"

namespace vx::script {

struct LoadedUnit;

// What a free name stands for in one engine.
struct Binding {
  enum Kind : uint8_t { Unbound, Var, ImplicitLocal, Const, Routine, Host, HostVar, HostClass, Class, Typecast };
  Kind kind = Unbound;
  bool read_only = false;
  int32_t slot = -1;                 // ImplicitLocal; Typecast id
  Variant* var = nullptr;            // Var
  LoadedUnit* unit = nullptr;        // Routine
  const vx::script::Routine* routine = nullptr;
  const MethodEntry* host = nullptr;
  const VariableBinding* variable = nullptr;
  ClassEntry* entry = nullptr;
  const ClassInfo* cls = nullptr;
  Variant value;                     // Const
};

struct LoadedUnit {
  CompiledUnitHandle code;
  BreakLines breaks;
  std::vector<Variant> globals;
  std::vector<Binding> links;
  std::unordered_map<std::u16string, int32_t> implicit_globals;
};

// Unwinds a halted run past every handler and finally block.
struct HaltSignal {};

// A script exception on its way up: the raised value and where it was raised.
struct ScriptThrow {
  Variant value;
  std::u16string unit;
  int line = 0;
  int column = 0;
};

struct Frame {
  Variant* slots = nullptr;
  LoadedUnit* unit = nullptr;
  const vx::script::Routine* routine = nullptr;
};

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

// An indexed expression taken apart: the variable it starts from and its
// index lists, innermost first, each index evaluated once, left to right.
struct IndexPath {
  const Expr* root = nullptr;
  std::vector<Variant> indexes;  // every list, one after the other
  std::vector<size_t> ends;      // where each list ends in `indexes`

  size_t lists() const { return ends.size(); }
  std::span<const Variant> list(size_t i) const {
    size_t begin = i == 0 ? 0 : ends[i - 1];
    return {indexes.data() + begin, ends[i] - begin};
  }
};

// An array element passed to a by-reference parameter. The callee works on
// a copy, which goes back into the element when the call returns: the
// element is found again there, through its variable and its indexes, so a
// callee that reassigns or resizes the array meets the new array or its
// bounds check, and a copy of the array made meanwhile keeps its values.
struct ElementArg {
  IndexPath path;
  Variant value;
};

class Runtime {
  friend struct ExprForms;

 public:
  explicit Runtime(Engine& engine);
  ~Runtime();

  // Compiles what needs it and links when the code or the host names changed.
  void prepare();
  Variant run_main();
  Variant run_routine(const std::u16string& name, Variant* input);

  Engine& engine() const { return engine_; }
  // The engine's pseudo-random generator, seeded from the system's random
  // source when first used (most runs never draw a number).
  std::mt19937_64& random() {
    if (!random_) random_.emplace(std::random_device{}());
    return *random_;
  }

  // ---- the host registry ----
  // What this engine defined itself, and the entries it made of the
  // prototype's classes it met; the rest is found in the prototype.
  ClassEntry::Registry registry;
  std::unique_ptr<ClassEntry> global;   // global names
  std::unique_ptr<ClassEntry> tobject;  // root of the host classes
  std::unordered_map<std::u16string, std::unique_ptr<ClassEntry>> classes;
  std::unordered_map<std::u16string, std::unique_ptr<ClassEntry>> unpublished_classes;
  std::unordered_map<std::type_index, ClassEntry*> class_types;
  std::unordered_map<std::u16string, Variant> objects;  // AddObject
  std::unordered_map<std::u16string, std::shared_ptr<const RecordType>> records;
  std::unordered_map<std::type_index, std::shared_ptr<const RecordType>> record_types;
  std::vector<std::shared_ptr<void>> kept;  // Engine::KeepWithEngine
  // Starts this empty registry from `prototype` (sealed): its global and
  // TObject members are shared at once, its classes when first looked up.
  void start_from(std::shared_ptr<const EnginePrototype> prototype);
  // Makes every member defined here shared and refuses further
  // definitions, so that engines can start from this registry.
  void seal();
  // Lookups by key (lower-case name) or C++ type, here first, then in the
  // prototype; null when neither has it. A prototype class found gets its
  // entry in this registry.
  ClassEntry* find_class(const std::u16string& key);
  ClassEntry* find_unpublished_class(const std::u16string& key);
  ClassEntry* class_of(const std::type_info& type);
  const std::shared_ptr<const RecordType>* find_record(const std::u16string& key) const;
  const std::shared_ptr<const RecordType>* find_record_type(const std::type_info& type) const;
  // This registry's entry for `cls`, which may be one of the prototype's
  // (a handler that kept an entry of the engine it was built on).
  ClassEntry& local_entry(ClassEntry& cls);

  DebugState debug;
  // Debugging on the engine's thread (debugger.cpp).
  void attach_breakpoints();
  void evaluate_watches();
  void set_running(bool running);

  Variant wrap(void* object, ClassEntry& cls, bool owned, std::function<void(void*)> deleter, const Trackable* tracked);
  // The live host object of a value; nullptr for nil and values that are no
  // host objects; raises for a freed one.
  HostObject* live_host(const Variant& v);
  void free_object(const Variant& v);
  // An owned object handed to the host: no longer the script's to free or
  // to destroy with the engine.
  void transfer_object(const Variant& v);
  // A transferred object taken over for good (CallContext::TakeObject), and
  // its way back: owned by the script again.
  std::unique_ptr<TakenObject> take_object(const Variant& v);
  // CallContext::WatchObject and KeepObject.
  std::unique_ptr<TakenObject> watch_object(const Variant& v);
  std::unique_ptr<TakenObject> keep_object(void* object, ClassEntry& cls, std::function<void(void*)> deleter,
                                           const Trackable* tracked);
  void give_back(const std::shared_ptr<HostObject>& h);
  [[noreturn]] void raise_freed(const ClassInfo& cls);

 private:
  // ---- linking (linker.cpp) ----
  void link(std::vector<CompiledUnitHandle> units, CompiledUnitHandle main);
  Binding resolve_external(LoadedUnit& u, const std::u16string& key);
  Binding lookup_in_unit(LoadedUnit& u, const std::u16string& key);
  void link_unit(LoadedUnit& u);
  void check_sites(LoadedUnit& u);
  void check_member(LoadedUnit& u, const MemberSite& site);
  void initialise_globals(LoadedUnit& u);
  [[noreturn]] void link_error(const LoadedUnit& u, int line, int column, const std::u16string& message);
  LoadedUnit* unit_by_key(const std::u16string& key);

  // ---- evaluation (runtime.cpp) ----
  Variant eval(const Expr& e);
  // The value of `e`: read in place where it is a literal, a variable or a
  // pure read of an array element (valid until the next evaluation or
  // assignment), else evaluated into `scratch`. Never a reference.
  [[gnu::always_inline]] const Variant& value(const Expr& e, Variant& scratch) {
    if (e.kind == ExprKind::Local) return frame_.slots[e.index].deref();
    if (e.kind == ExprKind::Literal) return e.value;
    if (e.value_form) {
      e.value_form(*this, e, scratch);
      return scratch;
    }
    return value_elsewhere(e, scratch);
  }
  const Variant& value_elsewhere(const Expr& e, Variant& scratch);
  // `out` := the value of `e`, written once evaluation is complete (so `out`
  // may be a variable `e` reads). Operators decide on their operands' kinds
  // (operand_kinds.h).
  void eval_into(const Expr& e, Variant& out);
  void binary_into(const Expr& e, Variant& out);
  // The variable a free name stands for when it is a plain one (a unit's
  // variable, an implicit local); nullptr otherwise.
  [[gnu::always_inline]] const Variant* free_variable(const Expr& e) const {
    const Binding& b = link_of(e);
    if (b.kind == Binding::Var) return b.var;
    if (b.kind == Binding::ImplicitLocal) return &frame_.slots[b.slot];
    return nullptr;
  }
  // The operands of a binary operator: the left one read in place only
  // when the right one cannot change it.
  [[gnu::always_inline]] std::pair<const Variant*, const Variant*> operands(const Expr& e, Variant& sx, Variant& sy) {
    const Variant* x = &value(*e.a, sx);
    if (!e.b->pure && x != &sx) {
      sx = *x;
      x = &sx;
    }
    return {x, &value(*e.b, sy)};
  }
  // The truth of a condition; comparisons and the Boolean operators on them
  // are decided without building their values.
  bool truth_of(const Expr& e);
  // truth_of with a comparison inline.
  [[gnu::always_inline]] bool condition(const Expr& e) {
    if (e.test_form) return e.test_form(*this, e);
    if (e.kind == ExprKind::Binary && is_comparison(e.op)) {
      check_stack();
      Variant sx, sy;
      auto [x, y] = operands(e, sx, sy);
      return compare_values_of(e.op, *x, *y);
    }
    return truth_of(e);
  }
  // A pure read of an element of an array of variants held by a local or a
  // global, in place; nullptr where the general path decides (any other
  // base or index kind, an index outside the bounds). Arrays of one and two
  // dimensions are read here without a list of positions.
  [[gnu::always_inline]] const Variant* element_in_place(const Expr& e) {
    const Variant& base = variable_of(*e.a).deref();
    int32_t row, column;
    switch (e.args.size()) {
      case 1:
        if (!position_of(*e.args[0], row) || base.VarType() != (varArray | varVariant)) return nullptr;
        return base.vector_element(row);
      case 2:
        if (!position_of(*e.args[0], row) || !position_of(*e.args[1], column) ||
            base.VarType() != (varArray | varVariant))
          return nullptr;
        if (const Variant* v = base.matrix_element(row, column)) return v;
        return element_in_place_general(e);  // raises outside the bounds
      default:
        return element_in_place_general(e);
    }
  }
  const Variant* element_in_place_general(const Expr& e);
  // The variable a local or a global expression names.
  [[gnu::always_inline]] Variant& variable_of(const Expr& e) {
    return e.kind == ExprKind::Local ? frame_.slots[e.index] : frame_.unit->globals[static_cast<size_t>(e.index)];
  }
  // The 32-bit position an index gives when it is a plain integer; false
  // for any other value.
  [[gnu::always_inline]] bool position_of(const Expr& index, int32_t& pos) {
    const Variant* v;
    if (index.kind == ExprKind::Local) v = &frame_.slots[index.index].deref();
    else if (index.kind == ExprKind::Literal) v = &index.value;
    else return position_elsewhere(index, pos);
    if (!v->is_plain_int() || v->plain_int() != static_cast<int32_t>(v->plain_int())) return false;
    pos = static_cast<int32_t>(v->plain_int());
    return true;
  }
  bool position_elsewhere(const Expr& index, int32_t& pos);
  // The element of such an array that `target` names, for writing: nullptr
  // where the general path decides.
  [[gnu::always_inline]] Variant* element_place(const Expr& t) {
    const Expr& base_expr = *t.a;
    if (base_expr.kind != ExprKind::Local && base_expr.kind != ExprKind::Global) return nullptr;
    int32_t row, column;
    switch (t.args.size()) {
      case 1: {
        if (!t.args[0]->pure || !position_of(*t.args[0], row)) return nullptr;
        Variant& base = variable_of(base_expr).deref_target();
        if (base.VarType() != (varArray | varVariant)) return nullptr;
        return base.vector_element_mut(row);
      }
      case 2: {
        if (!t.args[0]->pure || !t.args[1]->pure || !position_of(*t.args[0], row) ||
            !position_of(*t.args[1], column))
          return nullptr;
        Variant& base = variable_of(base_expr).deref_target();
        if (base.VarType() != (varArray | varVariant)) return nullptr;
        if (Variant* v = base.matrix_element_mut(row, column)) return v;
        return element_place_general(t);  // raises outside the bounds
      }
      default:
        return element_place_general(t);
    }
  }
  Variant* element_place_general(const Expr& target);
  // `slot` := `e` for a fresh or plain variable; records are copied.
  void store(Variant& slot, const Expr& e) {
    eval_into(e, slot);
    if (slot.VarType() == varDispatch) [[unlikely]]
      copy_record(slot);
  }
  static void copy_record(Variant& slot);
  // The uncommon kinds of eval, out of line so that eval itself needs no
  // stack frame on its common paths.
  Variant eval_unary(const Expr& e);
  Variant eval_array(const Expr& e);
  Variant eval_binary(const Expr& e);
  Variant eval_index(const Expr& e);
  Variant eval_member(const Expr& e);
  Variant eval_with_name(const Expr& e);
  bool host_has_member(const HostObject& h, const std::u16string& key) const;
  // The variable an object expression reads, for reading it in place;
  // nullptr when `e` is no plain variable.
  const Variant* variable_place(const Expr& e);
  bool args_without_effects(std::span<const ExprPtr> args) const;
  bool without_effects(const Expr& e) const;
  Variant eval_free(const Expr& e, const Binding& b, std::span<const ExprPtr> args, bool bare);
  Variant index_value(const Variant& base, std::span<const Variant> indexes);
  bool eval_in(const Expr& e);
  const ClassInfo* class_ref(const Expr& e);
  const Binding& link_of(const Expr& e) const { return frame_.unit->links[static_cast<size_t>(e.index)]; }

  // The native stack check of every script call and nested evaluation, and
  // of each recursive walk of an expression tree (left-deep operator and
  // index chains the parser builds in a loop can be of any depth).
  [[gnu::always_inline]] void check_stack() const {
    if (native_stack_position() < stack_limit_) [[unlikely]]
      raise_stack_overflow();
  }
  [[noreturn, gnu::noinline, gnu::cold]] static void raise_stack_overflow();
  Variant call_routine(LoadedUnit& u, const vx::script::Routine& r, std::span<const ExprPtr> args);
  Variant call_with_values(LoadedUnit& u, const vx::script::Routine& r, std::span<Variant> values, bool by_ref_input);
  Variant call_entry(const MethodEntry& m, std::span<const ExprPtr> args, HostObject* self, ClassEntry* cls);
  Variant call_handler(const RoutineHandler& h, std::span<Variant> values, HostObject* self, ClassEntry* cls,
                       const std::u16string& name);
  Variant host_member(HostObject& h, const Expr& e, std::span<const ExprPtr> args, bool bare);
  Variant class_member(ClassEntry& cls, const Expr& e, std::span<const ExprPtr> args);
  // The overload of `props` with `index_count` indexes; null when none.
  static const PropEntry* prop_with(const std::vector<PropEntry>* props, size_t index_count);
  const PropEntry* find_prop(const std::vector<PropEntry>* props, size_t index_count, const std::u16string& name,
                             bool bare);
  bool assign_host(const Expr& target, const Variant& value);
  bool is_variable_expr(const Expr& e) const;
  inline Variant run_body(const vx::script::Routine& r);
  void initialise(Variant& target, const VarInit& init);

  Variant& lvalue(const Expr& e);
  void assign(const Expr& target, Variant value);
  // `target` is an indexed variable: an array element, a character of a
  // text, or the default property of an object.
  void assign_indexed(const Expr& target, Variant value);
  void index_path(const Expr& e, IndexPath& path);
  // The indexes `args` evaluated, into `small` when they fit.
  std::span<const Variant> eval_indexes(std::span<const ExprPtr> args, Variant (&small)[4], std::vector<Variant>& many);
  // The element of the array `base` that `indexes` name (one per
  // dimension; further indexes step into arrays held in the elements):
  // bounds checked; "variable required" when `base` is no array. The
  // writable form copies shared storage first.
  Variant& element_mut(Variant& base, std::span<const Variant> indexes);
  const Variant& element_read(const Variant& base, std::span<const Variant> indexes);
  // The variable `path` names, writable.
  Variant& path_place(const IndexPath& path);
  // An array element for a by-reference parameter: its copy, and the
  // write-back after the call.
  void take_element(const Expr& arg, ElementArg& element);
  void give_back_elements(std::vector<ElementArg>& elements);
  Variant call_with_elements(LoadedUnit& u, const vx::script::Routine& r, std::span<const ExprPtr> args,
                             Variant* slots, size_t first);

  Flow exec(const Stmt& s);
  // Inlined into the statements and loops that run a list: one native
  // stack check per list run (each loop iteration, each call's body).
  [[gnu::always_inline]] Flow exec_list(const StmtList& list) {
    check_stack();
    for (const auto& s : list) {
      Flow f = exec(*s);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }
  // One function per kind of statement, which exec reaches by a tail call.
  Flow exec_assign_stmt(const Stmt& s);
  Flow exec_assign_general(const Stmt& s);
  // An assignment to an indexed variable.
  Flow exec_assign_element(const Stmt& s);
  // Appends (S := S + a + b): of one local or literal, and of any operands.
  Flow exec_append_stmt(const Stmt& s);
  [[gnu::noinline]] Flow exec_append_operands(const Stmt& s);
  Flow exec_expr_stmt(const Stmt& s);
  Flow exec_block(const Stmt& s);
  Flow exec_if(const Stmt& s);
  Flow exec_statements(const StmtList& list);  // exec_list out of line
  Flow exec_exit(const Stmt& s);
  // The statement `s` after its point was taken (exec).
  [[gnu::always_inline]] inline Flow dispatch(const Stmt& s);
  // exec for a statement whose point needs the debugger or a new unit.
  [[gnu::noinline]] Flow exec_attended(const Stmt& s, const Stmt* prev);
  void exec_assign(const Stmt& s);
  Flow exec_while(const Stmt& s);
  Flow exec_repeat(const Stmt& s);
  Flow exec_with(const Stmt& s);
  void exec_exit_value(const Stmt& s);
  Flow exec_for(const Stmt& s);
  Flow exec_for_in(const Stmt& s);
  Flow exec_case(const Stmt& s);
  Flow exec_try_except(const Stmt& s);
  Flow exec_try_finally(const Stmt& s);
  Flow handle_exception(const Stmt& s, const ScriptThrow& t);
  Flow exec_append(const Stmt& s, const Expr* first);
  void exec_concat(const Stmt& s);
  Flow exec_inc_dec(const Stmt& s);
  Flow exec_redim(const Stmt& s);
  [[noreturn]] Flow exec_raise(const Stmt& s);

  // A statement point: the position for the debugger, and one look at its
  // attention word (breakpoints in other lines cost a flag test).
  [[gnu::always_inline]] void point(const Stmt& s) {
    const Stmt* prev = cur_stmt_;
    cur_stmt_ = &s;
    debug.position.store(&s, std::memory_order_relaxed);
    if (frame_.unit != position_unit_) [[unlikely]] {
      position_unit_ = frame_.unit;
      debug.position_unit.store(frame_.unit->code.get(), std::memory_order_relaxed);
      break_lines_ = frame_.unit->breaks.lines.get();
      break_size_ = frame_.unit->breaks.size;
    }
    uint32_t a = debug.attention.load(std::memory_order_relaxed);
    if (a == 0) return;
    // Breakpoints only: most statements are on lines without one.
    if (a == DebugState::kBreak &&
        (static_cast<size_t>(s.line) >= break_size_ || !break_lines_[s.line].load(std::memory_order_relaxed)))
      return;
    on_attention(s, prev);
  }
  // point without its uncommon steps: false when it has more to do (a
  // unit to publish, the debugger's attention), which point then does.
  [[gnu::always_inline]] bool quiet_point(const Stmt& s) {
    cur_stmt_ = &s;
    debug.position.store(&s, std::memory_order_relaxed);
    if (frame_.unit != position_unit_) [[unlikely]]
      return false;
    uint32_t a = debug.attention.load(std::memory_order_relaxed);
    if (a == 0) [[likely]]
      return true;
    return a == DebugState::kBreak &&
           (static_cast<size_t>(s.line) >= break_size_ || !break_lines_[s.line].load(std::memory_order_relaxed));
  }
  void on_attention(const Stmt& s, const Stmt* prev);
  // Watches (watches.cpp).
  void resolve_watch(Expr& e, LoadedUnit& unit, LoadedUnit& watch, const vx::script::Routine* routine);
  // Arrays nested deeper than kMaxWatchDepth show as "[...]".
  std::u16string watch_text(const Variant& value, int depth = 0);
  [[noreturn]] static void refuse_watch_call();
  void pause_here(bool breakpoint);

  ScriptThrow convert_current_exception();
  ScriptThrow make_throw(Variant value);
  const ClassInfo& class_for_name(const std::u16string& name);
  ScriptRuntimeError to_host_error(const ScriptThrow& t) const;
  Variant construct(const ClassInfo& cls, std::span<const Variant> args);

  // The entry of the prototype's class `from` in this registry, made with
  // its parents when new.
  ClassEntry* entry_of_base(const ClassEntry* from);

  Engine& engine_;
  std::optional<std::mt19937_64> random_;
  std::shared_ptr<const EnginePrototype> prototype_;
  const Runtime* base_ = nullptr;  // the prototype's registry
  std::vector<std::unique_ptr<LoadedUnit>> units_;  // list order
  std::unique_ptr<LoadedUnit> main_;
  std::vector<CompiledUnitHandle> linked_units_;
  CompiledUnitHandle linked_main_;
  uint64_t linked_generation_ = ~uint64_t{0};
  std::unordered_map<void*, std::weak_ptr<HostObject>> wrappers_;
  std::vector<std::shared_ptr<HostObject>> owned_;
  // What taken objects hold of the runtime: cleared when it goes, so a
  // handle dropped later destroys its object instead of returning it.
  std::shared_ptr<Runtime*> handle_ = std::make_shared<Runtime*>(this);
  bool linked_explicit_ = false;

  ValueStack stack_;
  Frame frame_;
  int depth_ = 0;  // script calls in progress (the main block is none)
  // The lowest native stack address of the thread that runs the engine
  // (native_stack.h); set when a run or a watch evaluation starts.
  uintptr_t stack_limit_ = 0;
  const Stmt* cur_stmt_ = nullptr;
  const LoadedUnit* position_unit_ = nullptr;  // the unit debug.position_unit names
  const std::atomic<uint8_t>* break_lines_ = nullptr;  // its breakpoint flags
  size_t break_size_ = 0;
  bool watch_no_calls_ = false;  // a watch is being evaluated without calls
  std::vector<const ScriptThrow*> handling_;
  std::unordered_map<std::u16string, std::unique_ptr<ClassInfo>> dynamic_classes_;
};

}  // namespace vx::script
