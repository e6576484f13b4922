// Watch expressions: compiled in the scope of the statement where the engine
// stopped and evaluated in its frame, on the engine's thread.
#include "platform/script/basic_parser.h"
#include "platform/script/host_object.h"
#include "platform/script/lexer.h"
#include "platform/script/pascal_parser.h"
#include "platform/script/runtime.h"
#include "platform/text/text_convert.h"

namespace vx::script {

namespace {

// Items shown per array: 100 items print in full, while 101 print the first 100 and then "...".
constexpr size_t kMaxWatchItems = 100;
// Levels of arrays held in arrays a watch text shows.
constexpr int kMaxWatchDepth = 32;

// Parses a watch as the value of an assignment in the unit's language.
ExprPtr parse_watch(const std::u16string& text, ScriptLanguage language) {
  // The text becomes the right side of an assignment, so `a + b` is parsed as `Result := (a + b);`
  // and the ordinary parser serves for watches too.
  UnitTree tree = language == ScriptLanguage::Basic ? parse_basic(u"Result = (" + text + u")\n", u"")
                                                    : parse_pascal(u"Result := (" + text + u");", u"");
  // Text that closes the parenthesis early can yield further statements; only a single assignment
  // counts as an expression.
  if (tree.main.body.size() != 1 || tree.main.body[0]->kind != StmtKind::Assign)
    throw ScriptCompileError(u"invalid watch expression", u"", 1, 1);
  return std::move(tree.main.body[0]->value);
}

}  // namespace

// Binds the names of a parsed watch: locals of the stopped routine, then the
// names the unit's own code bound, then what linking would find.
void Runtime::resolve_watch(Expr& e, LoadedUnit& unit, LoadedUnit& watch, const Routine* routine) {
  check_stack();
  auto bind = [&](Expr& n) {
    if (routine) {
      for (const auto& [key, slot] : routine->local_slots) {
        if (key == n.key) {
          n.kind = ExprKind::Local;
          n.index = slot;
          return;
        }
      }
    }
    Binding b;
    const CompiledUnit& code = *unit.code;
    // Stays -1 when there is no routine, so the search below then matches only names bound at unit
    // level. Inside a routine, its own names and the unit-level ones both match, and the first in
    // the list wins.
    int32_t routine_index = -1;
    for (size_t i = 0; routine && i < code.routines.size(); ++i)
      if (code.routines[i].get() == routine) routine_index = static_cast<int32_t>(i);
    for (size_t i = 0; i < code.free_names.size() && b.kind == Binding::Unbound; ++i) {
      const FreeName& f = code.free_names[i];
      if (f.key == n.key && f.qualifier_key.empty() && (f.routine == routine_index || f.routine < 0))
        b = unit.links[i];
    }
    // Reached for names the unit's code never mentions, which therefore have no link yet.
    if (b.kind == Binding::Unbound) b = lookup_in_unit(unit, n.key);
    if (b.kind == Binding::Unbound) b = resolve_external(unit, n.key);
    if (b.kind == Binding::Unbound) throw ScriptCompileError(u"undeclared identifier: " + n.name, u"", 1, 1);
    n.kind = ExprKind::Free;
    // The link goes into the watch's own table, not the unit's, because frame_.unit points to the
    // watch unit during evaluation. The first bound name gets index 0, the next one 1.
    n.index = static_cast<int32_t>(watch.links.size());
    watch.links.push_back(std::move(b));
  };
  switch (e.kind) {
    case ExprKind::Name:
      bind(e);
      return;
    case ExprKind::Call: {
      for (auto& a : e.args) resolve_watch(*a, unit, watch, routine);
      Expr& callee = *e.a;
      if (callee.kind == ExprKind::Member) {
        resolve_watch(*callee.a, unit, watch, routine);
        e.kind = ExprKind::MethodCall;
        // `callee` lives in the node e.a owns, so its name and key are copied before e.a is
        // replaced.
        e.name = callee.name;
        e.key = callee.key;
        e.a = std::move(callee.a);
        return;
      }
      if (callee.kind != ExprKind::Name) {
        resolve_watch(callee, unit, watch, routine);
        e.kind = ExprKind::Index;
        return;
      }
      bind(callee);
      // `A(1)` parses as a call whatever A is. If A is a local or a variable, it means indexing;
      // any other binding makes it a free call.
      if (callee.kind == ExprKind::Local ||
          (callee.kind == ExprKind::Free && watch.links[static_cast<size_t>(callee.index)].kind == Binding::Var)) {
        e.kind = ExprKind::Index;
        return;
      }
      e.kind = ExprKind::FreeCall;
      e.index = callee.index;
      e.name = callee.name;
      e.a.reset();
      return;
    }
    case ExprKind::Member:
      resolve_watch(*e.a, unit, watch, routine);
      e.index = -1;
      return;
    default:
      if (e.a) resolve_watch(*e.a, unit, watch, routine);
      if (e.b) resolve_watch(*e.b, unit, watch, routine);
      for (auto& a : e.args) resolve_watch(*a, unit, watch, routine);
  }
}

std::u16string Runtime::watch_text(const Variant& value, int depth) {
  const Variant& v = value.deref();
  if (v.is_null()) return u"Null";
  if (v.is_array() && !v.bytes()) {
    // Also ends the recursion for an array that contains itself.
    if (depth == kMaxWatchDepth) return u"[...]";
    std::u16string out = u"[";
    size_t n = 0;
    for (const Variant& item : v.array_items()) {
      if (n) out += u", ";
      if (n++ == kMaxWatchItems) {
        out += u"...";
        break;
      }
      out += watch_text(item, depth + 1);
    }
    return out + u"]";
  }
  if (ScriptObject* obj = script_object(v)) {
    HostObject* h = obj->as_host();
    return (h && !h->alive() ? u"(freed " : u"(") + obj->Class().name + u")";
  }
  // The text the script's VarToStr gives (the library registered last).
  if (const auto* var_to_str = global->find_methods(u"vartostr")) {
    // The handler gets a copy, so the watched value itself is not handed to it as an argument.
    Variant arg[1] = {v};
    return call_handler(var_to_str->front().Handler, arg, nullptr, nullptr, var_to_str->front().Name).to_string();
  }
  return v.to_string();
}

void Runtime::refuse_watch_call() { throw EScriptError("calls are not allowed in watch expressions"); }

// Works on a copy of the watch list, so debug.mutex is not held while expressions run, and takes
// the lock again only to store the results.
void Runtime::evaluate_watches() {
  stack_limit_ = native_stack_limit();  // outside a run, on another thread than the last run's
  std::vector<Watch> watches;
  {
    std::lock_guard lock(debug.mutex);
    watches = debug.watches;
  }
  // With no stopped frame the main unit provides the names, and no routine's locals are searched.
  LoadedUnit* unit = frame_.unit ? frame_.unit : main_.get();
  for (Watch& w : watches) {
    if (!w.Enabled) continue;
    Frame saved = frame_;
    bool saved_no_calls = watch_no_calls_;
    try {
      if (!unit) throw ScriptCompileError(u"nothing to evaluate in: the script is not loaded", u"", 1, 1);
      ExprPtr e = parse_watch(w.Expression, unit->code->Language);
      // Shares the unit's code but collects its own links. It lives for one watch only, so frame_
      // must stop pointing to it before this block is left, on the error path as well.
      LoadedUnit watch_unit;
      watch_unit.code = unit->code;
      resolve_watch(*e, *unit, watch_unit, frame_.unit ? frame_.routine : nullptr);
      frame_.unit = &watch_unit;
      watch_no_calls_ = !engine_.WatchCallsAllowed;
      try {
        Variant v = eval(*e);
        // Frame and call flag are restored before watch_text, which may itself run the VarToStr
        // handler.
        frame_ = saved;
        watch_no_calls_ = saved_no_calls;
        w.LastResult = watch_text(v);
      } catch (...) {
        frame_ = saved;
        watch_no_calls_ = saved_no_calls;
        throw;
      }
    } catch (const ScriptError& err) {
      w.LastResult = err.ErrorMessage;
    } catch (const HaltSignal&) {
      // A halt is no result of a watch: it leaves the whole function, and the results gathered so
      // far are not stored.
      throw;
    } catch (...) {
      w.LastResult = to_host_error(convert_current_exception()).ErrorMessage;
    }
  }
  std::lock_guard lock(debug.mutex);
  // The list may have changed while it was unlocked, so a result is stored only where the same
  // position still holds the same expression.
  for (size_t i = 0; i < watches.size() && i < debug.watches.size(); ++i)
    if (debug.watches[i].Expression == watches[i].Expression) debug.watches[i].LastResult = watches[i].LastResult;
}

}  // namespace vx::script
