// The binary operators and comparisons of the script languages decided
// from their operands' kinds: two plain integers (Integer, Int64), two
// numbers of which one is a Double, and the results as the general rules
// give them, written into the caller's value without temporaries. Whatever
// a general rule decides beyond that (an Int64 overflow, division by zero,
// NaN, Null, Empty, texts, dates, currency, Booleans, every other kind)
// goes to script_ops. Used by the evaluator for every operator it meets,
// whatever the operands are. Header-only, stateless.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/script/script_ops.h"
#include "platform/script/syntax_tree.h"
#include "platform/variant/variant.h"

namespace vx::script {

// `x op y` for the comparisons Eq .. Ge, without a branch on the operator:
// bit 0, 1 or 2 of the operator's mask answers for x < y, x == y, x > y.
template <class T>
[[gnu::always_inline]] inline bool ordered_compare(Op op, T x, T y) {
  static_assert(static_cast<int>(Op::Ne) == static_cast<int>(Op::Eq) + 1 &&
                static_cast<int>(Op::Lt) == static_cast<int>(Op::Eq) + 2 &&
                static_cast<int>(Op::Gt) == static_cast<int>(Op::Eq) + 3 &&
                static_cast<int>(Op::Le) == static_cast<int>(Op::Eq) + 4 &&
                static_cast<int>(Op::Ge) == static_cast<int>(Op::Eq) + 5);
  static constexpr uint8_t kMasks[] = {0b010, 0b101, 0b001, 0b100, 0b011, 0b110};
  int order = x < y ? 0 : x == y ? 1 : 2;
  return (kMasks[static_cast<int>(op) - static_cast<int>(Op::Eq)] >> order) & 1;
}

[[gnu::always_inline]] inline bool is_comparison(Op op) { return op >= Op::Eq && op <= Op::Ge; }

// The number of a plain integer or a Double as a real; false for others.
[[gnu::always_inline]] inline bool plain_number(const Variant& v, double& out) {
  if (v.is_plain_int()) {
    out = static_cast<double>(v.plain_int());
    return true;
  }
  if (v.VarType() != varDouble) return false;
  out = *v.real_payload();
  return true;
}

// The integer result of an operator on two plain integers under the general
// rules' kind: Int64 when an operand is one or the value needs more than 32
// bits. False when a general rule decides instead (overflow beyond Int64,
// division by zero, the operators that are no integer arithmetic).
[[gnu::always_inline]] inline bool integer_result(Op op, int64_t a, int64_t b, int64_t& r) {
  switch (op) {
    case Op::Add: return !__builtin_add_overflow(a, b, &r);
    case Op::Sub: return !__builtin_sub_overflow(a, b, &r);
    case Op::Mul: return !__builtin_mul_overflow(a, b, &r);
    case Op::IntDiv:
    case Op::Mod:
      if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) return false;
      r = op == Op::IntDiv ? a / b : a % b;
      return true;
    case Op::And: r = a & b; return true;
    case Op::Or: r = a | b; return true;
    case Op::Xor: r = a ^ b; return true;
    default: return false;
  }
}

// Both are varInteger (0x03) or varInt64 (0x14): bit 4 marks an Int64.
static_assert((varInteger & 0x10) == 0 && (varInt64 & 0x10) != 0);

[[gnu::always_inline]] inline void set_integer_result(Variant& out, int64_t r, uint16_t kinds) {
  bool wide = (kinds & 0x10) != 0 || r != static_cast<int32_t>(r);
  out.set_integer(wide ? varInt64 : varInteger, r);
}

// `out` := x op y for the operators binary_op takes. `out` may be the
// variable x or y is read from.
[[gnu::always_inline]] inline void apply_binary(Op op, const Variant& x, const Variant& y, Variant& out) {
  if (x.is_plain_int() && y.is_plain_int()) {
    const int64_t a = x.plain_int(), b = y.plain_int();
    if (is_comparison(op)) {
      out.set_integer(varBoolean, ordered_compare(op, a, b));
      return;
    }
    int64_t r;
    if (integer_result(op, a, b, r)) {
      set_integer_result(out, r, static_cast<uint16_t>(x.VarType() | y.VarType()));
      return;
    }
    if (op == Op::Div) {
      set_double(out, static_cast<double>(a) / static_cast<double>(b));
      return;
    }
  } else if (double a, b; plain_number(x, a) && plain_number(y, b)) {
    switch (op) {
      case Op::Add: set_double(out, a + b); return;
      case Op::Sub: set_double(out, a - b); return;
      case Op::Mul: set_double(out, a * b); return;
      case Op::Div: set_double(out, a / b); return;
      default:
        if (is_comparison(op) && a == a && b == b) {  // NaN compares by the general rule
          out.set_integer(varBoolean, ordered_compare(op, a, b));
          return;
        }
    }
  }
  binary_op_into(op, x, y, out);
}

// x op y for the comparisons Eq .. Ge.
[[gnu::always_inline]] inline bool compare_values_of(Op op, const Variant& x, const Variant& y) {
  if (x.is_plain_int() && y.is_plain_int()) return ordered_compare(op, x.plain_int(), y.plain_int());
  if (double a, b; plain_number(x, a) && plain_number(y, b) && a == a && b == b) return ordered_compare(op, a, b);
  switch (op) {
    case Op::Eq: return loose_equal(x, y);
    case Op::Ne: return !loose_equal(x, y);
    case Op::Lt: return loose_compare(x, y) < 0;
    case Op::Gt: return loose_compare(x, y) > 0;
    case Op::Le: return loose_compare(x, y) <= 0;
    default: return loose_compare(x, y) >= 0;
  }
}

// `out` := op x for Not and unary minus on plain integers, Booleans and
// Doubles; the rest through unary_op.
[[gnu::always_inline]] inline void apply_unary(Op op, const Variant& x, Variant& out) {
  if (x.is_plain_int()) {
    const int64_t a = x.plain_int();
    if (op == Op::Not) {
      set_integer_result(out, ~a, x.VarType());
      return;
    }
    if (op == Op::Neg && a != std::numeric_limits<int64_t>::min()) {
      set_integer_result(out, -a, x.VarType());
      return;
    }
  } else if (op == Op::Not && x.VarType() == varBoolean) {
    out.set_integer(varBoolean, *x.int_payload() == 0);
    return;
  } else if (op == Op::Neg && x.VarType() == varDouble) {
    set_double(out, -*x.real_payload());
    return;
  }
  unary_op_into(op, x, out);
}

}  // namespace vx::script
