#include "platform/script/expr_forms.h"

#include <array>
#include <type_traits>
#include <utility>

#include "platform/script/operand_kinds.h"
#include "platform/script/runtime.h"

namespace vx::script {

// The forms, with the evaluator's frame at hand.
struct ExprForms {
  // A free name is read in place when it stands for a plain variable (an
  // implicit variable of the main block, another unit's variable).
  // An element is a pure read of an array element of a variable, read in
  // place where its indexes are plain integers inside the bounds.
  enum Mode { kLocal, kLiteral, kFree, kElement, kOther, kModes };

  // What an operand of mode M needs to be read: room for its value when it
  // is evaluated (or copied), nothing when it is read in place.
  struct InPlace {};
  template <bool Room>
  using Scratch = std::conditional_t<Room, Variant, InPlace>;

  template <int M, class S>
  [[gnu::always_inline]] static const Variant& operand(Runtime& rt, const Expr& e, S& scratch) {
    if constexpr (M == kLocal) {
      return rt.frame_.slots[e.index].deref();
    } else if constexpr (M == kLiteral) {
      return e.value;
    } else if constexpr (M == kFree) {
      if (const Variant* v = rt.free_variable(e)) return v->deref();
      return rt.value_elsewhere(e, scratch);
    } else if constexpr (M == kElement) {
      if (const Variant* v = rt.element_in_place(e)) return *v;
      return rt.value_elsewhere(e, scratch);
    } else {
      return rt.value(e, scratch);
    }
  }

  // The operands in order, to `f`; the left one is read in place only when
  // the right one cannot change it.
  template <int A, int B, class F>
  [[gnu::always_inline]] static auto with_operands(Runtime& rt, const Expr& e, F f) {
    constexpr bool kRightMayRun = B == kOther || B == kFree;  // a call, a free routine
    if constexpr (A == kOther || kRightMayRun) rt.check_stack();
    Scratch<A == kOther || A == kFree || A == kElement || (A == kLocal && kRightMayRun)> sx;
    Scratch<kRightMayRun || B == kElement> sy;
    const Variant* x = &operand<A>(rt, *e.a, sx);
    if constexpr (A != kLiteral && kRightMayRun) {
      if (!e.b->pure && x != &sx) {  // read in place: a local, a global, an element
        sx = *x;
        x = &sx;
      }
    }
    return f(*x, operand<B>(rt, *e.b, sy));
  }

  template <Op O, int A, int B>
  static void value(Runtime& rt, const Expr& e, Variant& out) {
    with_operands<A, B>(rt, e, [&out](const Variant& x, const Variant& y) { apply_binary(O, x, y, out); });
  }

  template <Op O, int A, int B>
  static bool test(Runtime& rt, const Expr& e) {
    return with_operands<A, B>(rt, e, [](const Variant& x, const Variant& y) { return compare_values_of(O, x, y); });
  }

  static int mode(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Local: return kLocal;
      case ExprKind::Literal: return kLiteral;
      case ExprKind::Free: return kFree;
      case ExprKind::Index: return e.pure ? kElement : kOther;
      default: return kOther;
    }
  }

  // The table of one evaluator over the kinds of both operands.
  template <template <int, int> class F, class P>
  static constexpr auto table() {
    return []<int... A>(std::integer_sequence<int, A...>) {
      return std::array<std::array<P, kModes>, kModes>{row<F, P, A>()...};
    }(std::make_integer_sequence<int, kModes>());
  }
  template <template <int, int> class F, class P, int A>
  static constexpr std::array<P, kModes> row() {
    return []<int... B>(std::integer_sequence<int, B...>) {
      return std::array<P, kModes>{&F<A, B>::run...};
    }(std::make_integer_sequence<int, kModes>());
  }
  template <Op O>
  struct Values {
    template <int A, int B>
    struct Form {
      static void run(Runtime& rt, const Expr& e, Variant& out) { value<O, A, B>(rt, e, out); }
    };
  };
  template <Op O>
  struct Tests {
    template <int A, int B>
    struct Form {
      static bool run(Runtime& rt, const Expr& e) { return test<O, A, B>(rt, e); }
    };
  };

  // `a and b`, `a or b` of two conditions, `not a` of one: their truth
  // without building the Booleans (short-circuit as the engine's option
  // says).
  static bool test_and(Runtime& rt, const Expr& e) {
    rt.check_stack();
    const bool l = rt.condition(*e.a);
    if (!l && rt.engine_.Options.ShortBooleanEval) return false;
    return rt.condition(*e.b) && l;
  }
  static bool test_or(Runtime& rt, const Expr& e) {
    rt.check_stack();
    const bool l = rt.condition(*e.a);
    if (l && rt.engine_.Options.ShortBooleanEval) return true;
    return rt.condition(*e.b) || l;
  }
  static bool test_not(Runtime& rt, const Expr& e) {
    rt.check_stack();
    return !rt.condition(*e.a);
  }

  template <Op O>
  static void choose(Expr& e) {
    using V = void (*)(Runtime&, const Expr&, Variant&);
    using T = bool (*)(Runtime&, const Expr&);
    static constexpr auto kValues = table<Values<O>::template Form, V>();
    const int a = mode(*e.a), b = mode(*e.b);
    e.value_form = kValues[a][b];
    if constexpr (O >= Op::Eq && O <= Op::Ge) {
      static constexpr auto kTests = table<Tests<O>::template Form, T>();
      e.test_form = kTests[a][b];
    }
  }
};

void choose_forms(Expr& e) {
  if (e.kind == ExprKind::Unary) {
    if (e.op == Op::Not && e.a->boolean) e.test_form = &ExprForms::test_not;
    return;
  }
  if (e.kind != ExprKind::Binary) return;
  switch (e.op) {
    case Op::And:
      if (e.a->boolean && e.b->boolean) e.test_form = &ExprForms::test_and;
      return;
    case Op::Or:
      if (e.a->boolean && e.b->boolean) e.test_form = &ExprForms::test_or;
      return;
    case Op::Add: return ExprForms::choose<Op::Add>(e);
    case Op::Sub: return ExprForms::choose<Op::Sub>(e);
    case Op::Mul: return ExprForms::choose<Op::Mul>(e);
    case Op::Div: return ExprForms::choose<Op::Div>(e);
    case Op::IntDiv: return ExprForms::choose<Op::IntDiv>(e);
    case Op::Mod: return ExprForms::choose<Op::Mod>(e);
    case Op::Eq: return ExprForms::choose<Op::Eq>(e);
    case Op::Ne: return ExprForms::choose<Op::Ne>(e);
    case Op::Lt: return ExprForms::choose<Op::Lt>(e);
    case Op::Gt: return ExprForms::choose<Op::Gt>(e);
    case Op::Le: return ExprForms::choose<Op::Le>(e);
    case Op::Ge: return ExprForms::choose<Op::Ge>(e);
    default: return;
  }
}

}  // namespace vx::script
