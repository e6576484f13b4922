/*
 * Turns source text into a compiled unit: the parser for the chosen language builds a tree, its
 * parts move into the unit, and a resolver then rewrites that tree in place. Names become frame
 * slots, global slots, routine indexes or free-name entries, the last with call and member sites
 * that record what is needed to check them once their meaning is known. On the way the resolver
 * classifies expressions, flattens nested blocks, turns suitable sums into appends and collects
 * the lines that hold statements. The tree's destructors are here as well, written so that very
 * deep trees do not exhaust the stack.
 */
#include "platform/script/compiled_unit.h"

#include <algorithm>
#include <set>

#include "platform/script/basic_parser.h"
#include "platform/script/expr_forms.h"
#include "platform/script/lexer.h"
#include "platform/script/native_stack.h"
#include "platform/script/pascal_parser.h"
#include "platform/script/script_error.h"

namespace vx::script {

namespace {

// Atomic because units may be compiled on several threads at once. Relaxed order is enough: the
// counter guards no other data.
std::atomic<int64_t> g_compile_count{0};

// The resolver's walks recurse down the tree, and an operator or index
// chain the parser builds in a loop may be deeper than the stack allows.
bool resolver_stack_low() noexcept {
  const uintptr_t limit = native_stack_limit();
  // The stack grows downwards, so a position below the limit means too little is left. A limit of
  // 0 switches the check off.
  return limit != 0 && native_stack_position() < limit;
}

// A name visible in the current routine or main block and the frame slot that holds its value.
struct LocalSym {
  std::u16string key;
  int32_t slot;
  bool is_const;
  std::u16string type_key;  // declared type that may be a class or record of the engine
};

// Resolves the names of one unit: locals to frame slots, top-level names to
// global slots and routine indexes, everything else to free-name entries.
class Resolver {
 public:
  explicit Resolver(CompiledUnit& unit) : u_(unit) {}

  // Works through the unit once, in a fixed order: top-level symbols, global initialisers, main
  // block, then routines. It moves initialisers out of the declarations and changes node kinds, so
  // it must not run twice on the same unit.
  void run() {
    // Top-level symbols first: routines may be called before their declaration.
    for (size_t i = 0; i < u_.globals.size(); ++i)
      u_.top[u_.globals[i].key] = {TopSymbol::Global, static_cast<int32_t>(i), u_.globals[i].is_const};
    // Routines are entered after the globals, so a routine takes over the entry of a global with
    // the same key, and of two bodies with one key the later wins.
    for (size_t i = 0; i < u_.routines.size(); ++i) {
      const Routine& r = *u_.routines[i];
      auto it = u_.top.find(r.key);
      // A forward heading does not replace a routine with a body.
      if (!r.has_body && it != u_.top.end() && it->second.kind == TopSymbol::Routine &&
          u_.routines[static_cast<size_t>(it->second.index)]->has_body)
        continue;
      u_.top[r.key] = {TopSymbol::Routine, static_cast<int32_t>(i), false};
    }
    // Free names of the main block get global slots behind the declared ones: with three globals,
    // the first free name gets slot 3.
    int32_t main_free_start = static_cast<int32_t>(u_.globals.size());
    main_next_global_ = main_free_start;

    // Main block scope (global initialisers resolve in it too).
    begin_scope(&u_.main, -1);
    // Result has slot 0 of the main frame; With objects and handler variables take the slots from
    // 1 on.
    scope_.locals.push_back({u"result", 0, false, {}});
    u_.main.result_slot = 0;
    scope_.next_slot = 1;
    for (size_t i = 0; i < u_.globals.size(); ++i) {
      GlobalDecl& g = u_.globals[i];
      // A global without initialiser, bounds or declared type needs no work at start, so it gets
      // no entry.
      if (!g.init && g.array_bounds.empty() && g.type_key.empty()) continue;
      VarInit init;
      init.slot = static_cast<int32_t>(i);
      init.init = std::move(g.init);
      init.array_bounds = std::move(g.array_bounds);
      // Copied, not moved: declared_type() still reads the global's own type key while the bodies
      // are resolved.
      init.type_key = g.type_key;
      if (init.init) value(init.init);
      for (auto& b : init.array_bounds) value(b);
      u_.global_inits.push_back(std::move(init));
    }
    statements(u_.main.body);
    // Read after the body is resolved, because With statements and exception handlers add slots on
    // the way.
    u_.main.slot_count = scope_.next_slot;
    for (const LocalSym& l : scope_.locals) u_.main.local_slots.emplace_back(l.key, l.slot);
    // Final at this point: free names inside routines take frame slots of their routine, not
    // global ones.
    u_.global_slot_count = main_next_global_;

    for (size_t i = 0; i < u_.routines.size(); ++i) routine(*u_.routines[i], static_cast<int32_t>(i));
    // Several statements can share a line, as in "T = A : A = B", and routines are resolved after
    // the main block. Sorting first brings equal lines together, which unique() needs.
    std::sort(lines_.begin(), lines_.end());
    lines_.erase(std::unique(lines_.begin(), lines_.end()), lines_.end());
    u_.statement_lines = std::move(lines_);
  }

 private:
  // Everything that belongs to the routine being resolved. begin_scope() replaces it whole, so
  // nothing carries over from one routine to the next.
  struct Scope {
    Routine* routine = nullptr;
    int32_t index = -1;  // -1: main block
    std::vector<LocalSym> locals;
    int32_t next_slot = 0;
    // Maps a name, with its qualifier if it has one, to its index in free_names, so repeated uses
    // within a routine share one entry.
    std::unordered_map<std::u16string, int32_t> frees;
    std::vector<int32_t> with_slots;
  };

  [[noreturn]] void fail(int line, int column, const std::u16string& message) const {
    throw ScriptCompileError(message, u_.UnitName, line, column);
  }
  template <class Node>
  void check_stack(const Node& at) const {
    // Reports a tree that is too deep as a compile error at the node reached, where further
    // recursion would overrun the native stack.
    if (resolver_stack_low()) [[unlikely]]
      fail(at.line, at.column, u"stack overflow");
  }

  void begin_scope(Routine* r, int32_t index) {
    scope_ = Scope{};
    scope_.routine = r;
    scope_.index = index;
  }

  // Lays out the frame as parameters, then Result for a function, then declared locals, then slots
  // taken while the body is resolved. A function with two parameters has them in 0 and 1, Result
  // in 2 and its first local in 3.
  void routine(Routine& r, int32_t index) {
    begin_scope(&r, index);
    for (size_t i = 0; i < r.params.size(); ++i) scope_.locals.push_back({r.params[i].key, static_cast<int32_t>(i), false, r.params[i].type_key});
    scope_.next_slot = static_cast<int32_t>(r.params.size());
    if (r.is_function) {
      r.result_slot = scope_.next_slot++;
      scope_.locals.push_back({u"result", r.result_slot, false, {}});
    }
    // Defaults are constant expressions, resolved before the locals exist.
    for (auto& p : r.params)
      if (p.default_value) value(p.default_value);
    for (auto& d : r.decls) {
      VarInit init;
      init.slot = scope_.next_slot++;
      init.init = std::move(d.init);
      init.array_bounds = std::move(d.array_bounds);
      init.type_key = d.type_key;
      if (init.init) value(init.init);
      for (auto& b : init.array_bounds) value(b);
      // Becomes visible after its initialiser is resolved, so the same name inside that
      // initialiser still means an outer symbol.
      scope_.locals.push_back({d.key, init.slot, d.is_const, d.type_key});
      if (init.init || !init.array_bounds.empty() || !init.type_key.empty()) r.inits.push_back(std::move(init));
    }
    r.decls.clear();
    if (r.has_body) statements(r.body);
    // Must follow the body: With objects, handler variables and unqualified free names in it each
    // take a slot.
    r.slot_count = scope_.next_slot;
    for (const LocalSym& l : scope_.locals) r.local_slots.emplace_back(l.key, l.slot);
  }

  const LocalSym* find_local(const std::u16string& key) const {
    // Searched from the back, so the newest declaration wins and a handler's variable hides a
    // local of the same name.
    for (auto it = scope_.locals.rbegin(); it != scope_.locals.rend(); ++it)
      if (it->key == key) return &*it;
    return nullptr;
  }

  // Finds or creates the entry for a name that the unit does not declare. The entry keeps the
  // position of the first use. For a qualified name, base is the index of the qualifier's own
  // entry, and no slot is reserved.
  int32_t free_entry(const Expr& e, const std::u16string& qualifier, int32_t base) {
    std::u16string id = qualifier.empty() ? e.key : qualifier + u"." + e.key;
    auto it = scope_.frees.find(id);
    if (it != scope_.frees.end()) return it->second;
    FreeName f;
    f.name = e.name;
    f.key = e.key;
    f.qualifier_key = qualifier;
    f.base = base;
    f.routine = scope_.index;
    f.line = e.line;
    f.column = e.column;
    // The slot lets an undeclared name serve as a variable: a global slot when met in the main
    // block, a frame slot when met in a routine.
    if (qualifier.empty()) f.slot = scope_.index < 0 ? main_next_global_++ : scope_.next_slot++;
    int32_t index = static_cast<int32_t>(u_.free_names.size());
    u_.free_names.push_back(std::move(f));
    scope_.frees.emplace(std::move(id), index);
    return index;
  }

  // ---- expressions --------------------------------------------------------

  // ClassRef: the class of "is", "as" and "on E: C do", the one place a
  // class name stands alone.
  enum class Use { Value, Target, Qualifier, ClassRef };

  // True for a function's own name inside its body, which can mean its result or a call to itself.
  bool is_function_self(const std::u16string& key) const {
    return scope_.routine && scope_.index >= 0 && scope_.routine->is_function && scope_.routine->key == key;
  }

  // Resolves a bare name in place.
  void name(Expr& e, Use use) {
    // Locals come first, before the function's own name, members of With objects, and top-level
    // names. A local therefore hides a With member of the same name.
    if (const LocalSym* l = find_local(e.key)) {
      if (use == Use::Target && l->is_const) fail(e.line, e.column, u"cannot assign to constant " + e.name);
      e.kind = ExprKind::Local;
      e.index = l->slot;
      return;
    }
    if (is_function_self(e.key)) {
      // Basic reads the result so far through the function's bare name.
      if (use == Use::Target || (use == Use::Value && u_.Language == ScriptLanguage::Basic)) {
        e.kind = ExprKind::Local;
        e.index = scope_.routine->result_slot;
      } else {
        // Elsewhere the bare name calls the function again. In Basic, "F = F * 2" does not get
        // here: both uses mean the result slot, so 4 becomes 8.
        e.kind = ExprKind::RoutineCall;
        e.index = scope_.index;
      }
      return;
    }
    // Whether the With object has such a member is not known here. The node keeps the slots of the
    // open With objects, and b holds the same name resolved as if there were no With.
    if (!scope_.with_slots.empty() && use != Use::Qualifier && use != Use::ClassRef) {
      auto fallback = std::make_unique<Expr>();
      fallback->kind = ExprKind::Name;
      fallback->line = e.line;
      fallback->column = e.column;
      fallback->name = e.name;
      fallback->key = e.key;
      outside_with(*fallback, use);
      e.kind = ExprKind::WithName;
      // A copy, because the scope's list shrinks again when the With statement ends.
      e.with_slots = scope_.with_slots;
      e.b = std::move(fallback);
      return;
    }
    outside_with(e, use);
  }

  void outside_with(Expr& e, Use use) {
    auto top = u_.top.find(e.key);
    if (top != u_.top.end()) {
      if (top->second.kind == TopSymbol::Global) {
        if (use == Use::Target && top->second.is_const) fail(e.line, e.column, u"cannot assign to constant " + e.name);
        e.kind = ExprKind::Global;
        e.index = top->second.index;
        return;
      }
      if (use == Use::Target) fail(e.line, e.column, u"variable required");
      e.kind = ExprKind::RoutineCall;
      e.index = top->second.index;
      // A routine's bare name is a call without arguments, so it is refused here if the routine
      // has a required parameter.
      check_call(*u_.routines[static_cast<size_t>(e.index)], e);
      return;
    }
    e.kind = ExprKind::Free;
    e.index = free_entry(e, u"", -1);
    FreeName& f = u_.free_names[static_cast<size_t>(e.index)];
    if (use != Use::Qualifier) f.plain_use = true;
    // Keeps the place of the first assignment; later ones leave it alone.
    if (use == Use::Target && !f.assigned) {
      f.assigned = true;
      f.assign_line = e.line;
      f.assign_column = e.column;
    }
    // Reading an undeclared name may turn out to be a call without arguments, so it leaves a call
    // site marked bare.
    if (use == Use::Value) add_site(e, true);
  }

  // The parameters of a free name are unknown at this stage. The site therefore keeps what
  // check_call() would look at: the number of arguments, which of them are variables, and their
  // positions for messages.
  void add_site(const Expr& e, bool bare) {
    FreeCallSite site;
    site.free = e.index;
    site.bare = bare;
    site.arg_count = static_cast<int32_t>(e.args.size());
    site.line = e.line;
    site.column = e.column;
    for (const auto& a : e.args) {
      site.arg_is_variable.push_back(is_variable(*a));
      site.arg_positions.emplace_back(a->line, a->column);
    }
    u_.call_sites.push_back(std::move(site));
  }

  bool is_variable(const Expr& e) const {
    check_stack(e);
    switch (e.kind) {
      case ExprKind::Local:
      case ExprKind::Global:
      case ExprKind::Free:
      case ExprKind::WithName:
        return true;
      case ExprKind::Index:
        // An element counts as a variable if the thing indexed does: A[1][0] leads down to A and
        // qualifies, while an element of a routine's result does not.
        return is_variable(*e.a);
      default:
        return false;
    }
  }

  void check_call(const Routine& r, const Expr& call) const {
    auto n = static_cast<int32_t>(call.args.size());
    // With one required and one optional parameter, one or two arguments pass. The count is
    // checked first, which also keeps params[i] below in range.
    if (n < r.required || n > static_cast<int32_t>(r.params.size()))
      fail(call.line, call.column, u"wrong number of arguments for " + r.name);
    for (size_t i = 0; i < call.args.size(); ++i)
      if (r.params[i].by_ref && !is_variable(*call.args[i]))
        fail(call.args[i]->line, call.args[i]->column, u"variable required");
  }

  void value(ExprPtr& e) {
    // The order matters: expr() settles the node's final kind and, through nested calls, the flags
    // of the operands that classify() reads.
    expr(*e, Use::Value);
    classify(*e);
  }

  // Expr::pure and Expr::boolean of a resolved expression whose operands
  // are classified.
  static void classify(Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal:
        e.pure = true;
        e.boolean = e.value.VarType() == varBoolean;
        return;
      case ExprKind::Local:
      case ExprKind::Global:
        // Pure, but not marked boolean: the type of the value a variable holds is not known until
        // the script runs.
        e.pure = true;
        return;
      case ExprKind::Unary:
        e.pure = e.a->pure;
        e.boolean = e.op == Op::Not && e.a->boolean;
        choose_forms(e);
        return;
      case ExprKind::Binary:
        // The right side is a class reference that went through expr() alone, so it has no flags
        // to combine.
        if (e.op == Op::Is || e.op == Op::As) return;
        e.pure = e.op != Op::In && e.a->pure && e.b->pure;
        // The range test relies on the comparison operators standing together in Op, from Eq to
        // Ge. And, Or and Xor count as boolean when both sides do.
        e.boolean = (e.op >= Op::Eq && e.op <= Op::Ge) || e.op == Op::In ||
                    ((e.op == Op::And || e.op == Op::Or || e.op == Op::Xor) && e.a->boolean && e.b->boolean);
        choose_forms(e);
        return;
      case ExprKind::Index:
        e.pure = e.a->kind == ExprKind::Local || e.a->kind == ExprKind::Global;
        for (const auto& a : e.args) e.pure = e.pure && a->pure;
        return;
      default:
        return;
    }
  }

  // "L.OnChange := MyProc": a routine that cannot be called without
  // arguments or gives no value, assigned to a member, is an event handler.
  void refuse_event_handler(const Stmt& s) const {
    const Expr& v = *s.value;
    const Expr& t = *s.target;
    bool member_target = t.kind == ExprKind::Member || (t.kind == ExprKind::Index && t.a->kind == ExprKind::Member);
    if (!member_target || v.kind != ExprKind::Name || find_local(v.key)) return;
    auto top = u_.top.find(v.key);
    if (top == u_.top.end() || top->second.kind != TopSymbol::Routine) return;
    const Routine& r = *u_.routines[static_cast<size_t>(top->second.index)];
    if (!r.is_function || r.required > 0) fail(v.line, v.column, u"event handlers are not supported");
  }

  // Resolves one node and those below it, overwriting kinds in place. Names, calls and members
  // depend on scope and go to functions of their own.
  void expr(Expr& e, Use use) {
    check_stack(e);
    switch (e.kind) {
      case ExprKind::Literal:
        return;
      case ExprKind::Name:
        name(e, use);
        return;
      case ExprKind::Call:
        call(e);
        return;
      case ExprKind::Unary:
        value(e.a);
        return;
      case ExprKind::Binary:
        value(e.a);
        if (e.op == Op::Is || e.op == Op::As) expr(*e.b, Use::ClassRef);
        else value(e.b);
        return;
      case ExprKind::Index:
        // The base of an indexed target may be an object with a default
        // property, so it is read, not assigned.
        for (auto& a : e.args) value(a);
        if (e.a->kind == ExprKind::Member) {
          member(*e.a, MemberSite::Indexed, &e.args);
        } else {
          // "T[i]" on a variable declared with a class: its default property.
          std::u16string type = e.a->kind == ExprKind::Name && scope_.with_slots.empty() ? declared_type(e.a->key) : u"";
          expr(*e.a, Use::Value);
          if (!type.empty()) add_member_site(std::move(type), e, MemberSite::Default, &e.args);
        }
        return;
      case ExprKind::Member:
        member(e);
        return;
      case ExprKind::ArrayLit:
        for (auto& a : e.args) value(a);
        return;
      case ExprKind::Range:
        value(e.a);
        value(e.b);
        return;
      case ExprKind::CaseIs:
        value(e.b);
        return;
      default:
        return;
    }
  }

  void member(Expr& e, MemberSite::Kind kind = MemberSite::Bare, const std::vector<ExprPtr>* args = nullptr) {
    // An unknown name before a dot may be a unit: "U.X" gives one entry for U and another for U.X
    // that refers to it. Anything known, or any name inside a With, is read as a value whose
    // member is wanted.
    if (e.a->kind == ExprKind::Name && !find_local(e.a->key) && !is_function_self(e.a->key) &&
        scope_.with_slots.empty() && !u_.top.count(e.a->key)) {
      std::u16string qualifier = e.a->key;
      expr(*e.a, Use::Qualifier);
      e.index = free_entry(e, qualifier, e.a->index);
      return;
    }
    std::u16string type = e.a->kind == ExprKind::Name && scope_.with_slots.empty() ? declared_type(e.a->key) : u"";
    value(e.a);
    if (!type.empty()) add_member_site(std::move(type), e, kind, args);
  }

  void add_member_site(std::u16string type, const Expr& e, MemberSite::Kind kind, const std::vector<ExprPtr>* args) {
    MemberSite site;
    site.type_key = std::move(type);
    // A default property is reached by indexing alone, so its site has no member name.
    if (kind != MemberSite::Default) {
      site.name = e.name;
      site.key = e.key;
    }
    site.kind = kind;
    site.line = e.line;
    site.column = e.column;
    if (args) {
      site.arg_count = static_cast<int32_t>(args->size());
      for (const auto& a : *args) {
        site.arg_is_variable.push_back(is_variable(*a));
        site.arg_positions.emplace_back(a->line, a->column);
      }
    }
    u_.member_sites.push_back(std::move(site));
  }

  // The declared type of a variable in scope; empty when it has none the
  // engine might know.
  std::u16string declared_type(const std::u16string& key) const {
    // Stops at the local even if it has no declared type, because it hides a global of that name.
    if (const LocalSym* l = find_local(key)) return l->type_key;
    if (is_function_self(key)) return {};
    auto top = u_.top.find(key);
    if (top != u_.top.end() && top->second.kind == TopSymbol::Global)
      return u_.globals[static_cast<size_t>(top->second.index)].type_key;
    return {};
  }

  void call(Expr& e) {
    Expr& callee = *e.a;
    // Arguments are resolved before the callee is sorted out, since check_call() and add_site()
    // need their final kinds to tell variables from values.
    for (auto& a : e.args) value(a);
    if (callee.kind == ExprKind::Member) {
      member(callee, MemberSite::Call, &e.args);
      e.kind = ExprKind::MethodCall;
      e.key = callee.key;
      e.name = callee.name;
      e.index = callee.index;
      e.line = callee.line;
      e.column = callee.column;
      // callee lives inside e.a, so the assignment below destroys it. Whatever is needed from it
      // has to be taken before that.
      ExprPtr base = std::move(callee.a);
      e.a = std::move(base);
      return;
    }
    if (callee.kind != ExprKind::Name) {
      value(e.a);
      e.kind = ExprKind::Index;  // "f(x)(y)": index the result
      return;
    }
    e.name = callee.name;
    e.key = callee.key;
    // Parentheses after a variable mean indexing: Basic's "A(1)" arrives as a call and becomes an
    // element of A.
    if (const LocalSym* l = find_local(e.key)) {
      e.kind = ExprKind::Index;
      callee.kind = ExprKind::Local;
      callee.index = l->slot;
      return;
    }
    // With parentheses the function's own name is a recursive call in Basic too, unlike its bare
    // name.
    if (is_function_self(e.key)) {
      e.kind = ExprKind::RoutineCall;
      e.index = scope_.index;
      e.a.reset();
      check_call(*scope_.routine, e);
      return;
    }
    if (!scope_.with_slots.empty()) {
      auto fallback = std::make_unique<Expr>();
      fallback->kind = ExprKind::Call;
      fallback->parens = true;
      fallback->line = e.line;
      fallback->column = e.column;
      // The callee and the arguments move into the fallback; the outer node keeps the name and key
      // copied above and the With slots.
      fallback->a = std::move(e.a);
      fallback->args = std::move(e.args);
      std::vector<int32_t> saved = std::move(scope_.with_slots);
      scope_.with_slots.clear();
      // Most such calls reach a member of the with object: the fallback name
      // is not refused when linking finds nothing for it.
      with_fallback_ = true;
      call_outside_with(*fallback);
      with_fallback_ = false;
      scope_.with_slots = std::move(saved);
      e.kind = ExprKind::WithName;
      e.with_slots = scope_.with_slots;
      e.parens = true;
      e.b = std::move(fallback);
      return;
    }
    call_outside_with(e);
  }

  // Arguments are resolved already.
  void call_outside_with(Expr& e) {
    Expr& callee = *e.a;
    e.name = callee.name;
    e.key = callee.key;
    auto top = u_.top.find(e.key);
    if (top != u_.top.end()) {
      if (top->second.kind == TopSymbol::Global) {
        callee.kind = ExprKind::Global;
        callee.index = top->second.index;
        e.kind = ExprKind::Index;
        return;
      }
      e.kind = ExprKind::RoutineCall;
      e.index = top->second.index;
      e.a.reset();
      check_call(*u_.routines[static_cast<size_t>(e.index)], e);
      return;
    }
    e.kind = ExprKind::FreeCall;
    e.index = free_entry(callee, u"", -1);
    FreeName& f = u_.free_names[static_cast<size_t>(e.index)];
    f.plain_use = true;
    // Remembers the first call with arguments, but not one made as a With fallback, as the name
    // may belong to the object instead.
    if (!f.called_with_args && !e.args.empty() && !with_fallback_) {
      f.called_with_args = true;
      f.call_line = e.line;
      f.call_column = e.column;
    }
    e.a.reset();
    // Comes last because the site copies the entry index set above and the argument list.
    add_site(e, false);
  }

  // ---- statements ---------------------------------------------------------

  // Resolves the statements of a list; a begin .. end block among them
  // runs as part of the list, so its statements take its place.
  void statements(StmtList& list) {
    bool blocks = false;
    for (auto& s : list) {
      if (!s) continue;
      // Also flattens any blocks inside a block, since that ends in this function again. Lifting
      // one level below is therefore enough.
      statement(*s);
      blocks = blocks || s->kind == StmtKind::Block;
    }
    if (!blocks) return;
    StmtList flat;
    for (auto& s : list) {
      if (s && s->kind == StmtKind::Block) {
        for (auto& inner : s->body) flat.push_back(std::move(inner));
      } else {
        flat.push_back(std::move(s));
      }
    }
    list = std::move(flat);
  }

  // Marks a statement that counts as a step of its own and notes its line. Blocks, With and Try
  // statements get no mark; the statements inside them do.
  void point(Stmt& s) {
    s.statement_point = true;
    lines_.push_back(s.line);
  }

  bool mentions_slot(const Expr& e, ExprKind kind, int32_t index, bool calls_too) const {
    check_stack(e);
    if (e.kind == kind && e.index == index) return true;
    // Such a node may run other code that changes a global, so for a global it counts as a mention
    // even if the name does not appear.
    if (calls_too && (e.kind == ExprKind::RoutineCall || e.kind == ExprKind::FreeCall ||
                      e.kind == ExprKind::MethodCall || e.kind == ExprKind::Free ||
                      e.kind == ExprKind::Member || e.kind == ExprKind::WithName))
      return true;
    if (e.a && mentions_slot(*e.a, kind, index, calls_too)) return true;
    if (e.b && mentions_slot(*e.b, kind, index, calls_too)) return true;
    for (const auto& x : e.args)
      if (mentions_slot(*x, kind, index, calls_too)) return true;
    return false;
  }

  // "S := S + a + b" (or "S = S & a & b") on a local or a global becomes an
  // append, in place while S holds a text; the sum stays whole for the
  // other kinds.
  void try_append(Stmt& s) {
    const Expr& t = *s.target;
    if (t.kind != ExprKind::Local && t.kind != ExprKind::Global) return;
    if (s.value->kind != ExprKind::Binary || (s.value->op != Op::Add && s.value->op != Op::Concat)) return;
    const Op op = s.value->op;
    std::vector<Expr*> chain;
    Expr* e = s.value.get();
    // The parser nests sums to the left: S + a + b is (S + a) + b, so the walk collects b, then a,
    // and ends at S.
    while (e->kind == ExprKind::Binary && e->op == op) {
      chain.push_back(e->b.get());
      e = e->a.get();
    }
    if (chain.empty() || e->kind != t.kind || e->index != t.index) return;
    bool global = t.kind == ExprKind::Global;
    // Appending changes S step by step. In "S := S + a + S" the last operand would read the
    // changed text, so such a sum stays an ordinary assignment.
    for (Expr* operand : chain)
      if (mentions_slot(*operand, t.kind, t.index, global)) return;
    s.kind = StmtKind::AppendAssign;
    s.append_concat = op == Op::Concat;
    // These pointers lead into s.value, which still owns the operands; it must not be replaced
    // while they are in use.
    s.appended.assign(chain.rbegin(), chain.rend());  // leftmost first
    s.append_one_variable = !s.append_concat && chain.size() == 1 &&
                            (chain[0]->kind == ExprKind::Local || chain[0]->kind == ExprKind::Literal);
  }

  void statement(Stmt& s) {
    check_stack(s);
    switch (s.kind) {
      case StmtKind::Empty:
        return;
      case StmtKind::Assign:
        point(s);
        // Has to come before the value is resolved: it looks for a bare Name, and value() would
        // turn that into a call or refuse it for missing arguments.
        refuse_event_handler(s);
        value(s.value);
        expr(*s.target, Use::Target);
        check_target(*s.target);
        classify(*s.target);
        // Needs both sides resolved, as it compares their kinds and slot indexes.
        try_append(s);
        return;
      case StmtKind::Expr:
        point(s);
        value(s.value);
        return;
      case StmtKind::Block:
        statements(s.body);
        return;
      case StmtKind::If:
      case StmtKind::While:
      case StmtKind::Repeat:
        point(s);
        // One path serves all three kinds; a list that the statement does not use is empty and
        // costs nothing.
        value(s.value);
        statements(s.body);
        statements(s.else_body);
        return;
      case StmtKind::Case:
        point(s);
        value(s.value);
        for (auto& b : s.branches) {
          for (auto& l : b.labels) value(l);
          statements(b.body);
        }
        statements(s.else_body);
        return;
      case StmtKind::ForTo:
        point(s);
        value(s.value);
        value(s.limit);
        if (s.step) value(s.step);
        expr(*s.target, Use::Target);
        statements(s.body);
        return;
      case StmtKind::ForIn:
        point(s);
        value(s.value);
        expr(*s.target, Use::Target);
        statements(s.body);
        return;
      case StmtKind::With: {
        for (auto& o : s.operands) {
          // Each object is resolved before its own slot is opened but after those of the objects
          // before it, so in "with A, B do" B may be a member of A.
          value(o);
          int32_t slot = scope_.next_slot++;
          s.with_slots.push_back(slot);
          scope_.with_slots.push_back(slot);
        }
        statements(s.body);
        // Removes just the slots this statement opened; those of an enclosing With stay at the
        // front.
        scope_.with_slots.resize(scope_.with_slots.size() - s.with_slots.size());
        return;
      }
      case StmtKind::TryExcept:
        statements(s.body);
        for (auto& h : s.handlers) {
          if (h.class_ref) expr(*h.class_ref, Use::ClassRef);
          if (h.name) {
            h.slot = scope_.next_slot++;
            scope_.locals.push_back({h.name->key, h.slot, false, {}});
            statements(h.body);
            // The variable is visible in its own handler alone. Its slot is not reused, but the
            // name no longer reaches local_slots.
            scope_.locals.pop_back();
          } else {
            statements(h.body);
          }
        }
        statements(s.else_body);
        return;
      case StmtKind::TryFinally:
        statements(s.body);
        statements(s.else_body);
        return;
      case StmtKind::Raise:
      case StmtKind::Exit:
        point(s);
        if (s.value) value(s.value);
        return;
      case StmtKind::Break:
      case StmtKind::Continue:
        point(s);
        return;
      case StmtKind::IncDec:
        point(s);
        if (s.value) value(s.value);
        expr(*s.target, Use::Target);
        check_target(*s.target);
        return;
      case StmtKind::ReDim:
        point(s);
        for (auto& o : s.operands) value(o);
        expr(*s.target, Use::Target);
        check_target(*s.target);
        return;
      case StmtKind::AppendAssign:
        // Made by try_append() from an assignment that is already resolved, so nothing is left to
        // do.
        return;
    }
  }

  // Refuses targets that are not storage, such as a literal or the result of a method call.
  // Constants and routine names are refused earlier, while the name is resolved.
  void check_target(const Expr& t) const {
    switch (t.kind) {
      case ExprKind::Local:
      case ExprKind::Global:
      case ExprKind::Free:
      case ExprKind::Index:
      case ExprKind::Member:
      case ExprKind::WithName:
        return;
      default:
        fail(t.line, t.column, u"left side cannot be assigned to");
    }
  }

  CompiledUnit& u_;
  Scope scope_;
  int32_t main_next_global_ = 0;
  std::vector<int> lines_;
  bool with_fallback_ = false;
};

}  // namespace

// A chain the parser built in a loop (operators, indexes, ElseIf parts) is
// as deep as it is long: subtrees are taken apart from a work list, not by
// recursion per level.
Expr::~Expr() {
  // Leaves need no work list, which spares an allocation for the many small nodes.
  if (!a && !b && args.empty()) return;
  std::vector<ExprPtr> pending;
  auto take = [&pending](Expr& e) {
    if (e.a) pending.push_back(std::move(e.a));
    if (e.b) pending.push_back(std::move(e.b));
    for (ExprPtr& x : e.args)
      if (x) pending.push_back(std::move(x));
  };
  take(*this);
  while (!pending.empty()) {
    // Taken out before take() pushes more, since growth may move the vector's contents. The node
    // dies at the end of the round with its children already moved away, so its destructor does
    // not descend.
    ExprPtr e = std::move(pending.back());
    pending.pop_back();
    take(*e);
  }
}

// The same method for nested statements. Expressions held by a statement are released through
// their own destructor.
Stmt::~Stmt() {
  if (body.empty() && else_body.empty() && branches.empty() && handlers.empty()) return;
  std::vector<StmtPtr> pending;
  auto take = [&pending](Stmt& s) {
    auto take_list = [&pending](StmtList& list) {
      for (StmtPtr& x : list)
        if (x) pending.push_back(std::move(x));
    };
    take_list(s.body);
    take_list(s.else_body);
    for (CaseBranch& b : s.branches) take_list(b.body);
    for (Handler& h : s.handlers) take_list(h.body);
  };
  take(*this);
  while (!pending.empty()) {
    StmtPtr s = std::move(pending.back());
    pending.pop_back();
    take(*s);
  }
}

// Gives null for an unknown key and for a global. The routine belongs to the unit, so the pointer
// is good no longer than the unit.
const Routine* CompiledUnit::find_routine(const std::u16string& key) const {
  auto it = top.find(key);
  if (it == top.end() || it->second.kind != TopSymbol::Routine) return nullptr;
  return routines[static_cast<size_t>(it->second.index)].get();
}

CompiledUnitHandle compile_unit(const std::u16string& source, const std::u16string& unit_name,
                                ScriptLanguage language) {
  // Counted before parsing, so an attempt that ends in a compile error is included.
  g_compile_count.fetch_add(1, std::memory_order_relaxed);
  UnitTree tree = language == ScriptLanguage::Basic ? parse_basic(source, unit_name) : parse_pascal(source, unit_name);
  auto unit = std::make_shared<CompiledUnit>();
  unit->UnitName = unit_name;
  unit->UnitKey = name_key(unit_name);
  unit->SourceCode = source;
  unit->Language = language;
  unit->uses = std::move(tree.uses);
  unit->globals = std::move(tree.globals);
  unit->routines = std::move(tree.routines);
  unit->main = std::move(tree.main);
  unit->option_explicit = tree.option_explicit;
  // Runs once the fields are filled: it takes the unit name for its errors, the language for the
  // meaning of a function's bare name, and the declarations to resolve. If it throws, no unit is
  // returned.
  Resolver(*unit).run();
  return unit;
}

int64_t compile_count() noexcept { return g_compile_count.load(std::memory_order_relaxed); }

}  // namespace vx::script
