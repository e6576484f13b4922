#include "platform/script/expr_forms.h"

#include <type_traits>

#include "platform/script/operand_kinds.h"
#include "platform/script/runtime.h"

namespace vx::script {

// The forms, with the evaluator's frame at hand.
struct ExprForms {
  // A free name is read in place when it stands for a plain variable (an
  // implicit variable of the main block, another unit's variable).
  enum Mode { kLocal, kLiteral, kFree, kOther };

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
    Scratch<A == kOther || A == kFree || (A == kLocal && kRightMayRun)> sx;
    Scratch<kRightMayRun> sy;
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
      default: return kOther;
    }
  }

  template <Op O>
  static void choose(Expr& e) {
    using V = void (*)(Runtime&, const Expr&, Variant&);
    using T = bool (*)(Runtime&, const Expr&);
    static constexpr V kValues[4][4] = {
        {&value<O, kLocal, kLocal>, &value<O, kLocal, kLiteral>, &value<O, kLocal, kFree>, &value<O, kLocal, kOther>},
        {&value<O, kLiteral, kLocal>, &value<O, kLiteral, kLiteral>, &value<O, kLiteral, kFree>,
         &value<O, kLiteral, kOther>},
        {&value<O, kFree, kLocal>, &value<O, kFree, kLiteral>, &value<O, kFree, kFree>, &value<O, kFree, kOther>},
        {&value<O, kOther, kLocal>, &value<O, kOther, kLiteral>, &value<O, kOther, kFree>, &value<O, kOther, kOther>},
    };
    const int a = mode(*e.a), b = mode(*e.b);
    e.value_form = kValues[a][b];
    if constexpr (O >= Op::Eq && O <= Op::Ge) {
      static constexpr T kTests[4][4] = {
          {&test<O, kLocal, kLocal>, &test<O, kLocal, kLiteral>, &test<O, kLocal, kFree>, &test<O, kLocal, kOther>},
          {&test<O, kLiteral, kLocal>, &test<O, kLiteral, kLiteral>, &test<O, kLiteral, kFree>,
           &test<O, kLiteral, kOther>},
          {&test<O, kFree, kLocal>, &test<O, kFree, kLiteral>, &test<O, kFree, kFree>, &test<O, kFree, kOther>},
          {&test<O, kOther, kLocal>, &test<O, kOther, kLiteral>, &test<O, kOther, kFree>, &test<O, kOther, kOther>},
      };
      e.test_form = kTests[a][b];
    }
  }
};

void choose_forms(Expr& e) {
  if (e.kind != ExprKind::Binary) return;
  switch (e.op) {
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
