// The operators of the script languages on Variants: arithmetic, logic,
// comparison, membership and the typecast functions. Stateless; safe on any
// thread. Errors raise the class library's exceptions (EVariantTypeCastError,
// EVariantInvalidOpError, EDivByZero, EIntOverflow).
#pragma once

#include <span>

#include "platform/script/syntax_tree.h"
#include "platform/variant/variant.h"

namespace vx::script {

// The binary operators except And/Or short-cut evaluation, Is, As and In.
Variant binary_op(Op op, const Variant& a, const Variant& b);
// `out` := binary_op(op, a, b) and unary_op(op, a), out of line, for
// evaluators whose common paths then need no temporary. `out` may be one
// of the operands.
void binary_op_into(Op op, const Variant& a, const Variant& b, Variant& out);
void unary_op_into(Op op, const Variant& a, Variant& out);
// `out` := a Double.
void set_double(Variant& out, double value);
// Not, unary minus and plus.
Variant unary_op(Op op, const Variant& a);
// Loose equality as `=` gives it (Null = Null is true).
bool loose_equal(const Variant& a, const Variant& b);
// Ordering as `<` and friends give it: -1, 0 or 1.
int loose_compare(const Variant& a, const Variant& b);
// The truth of a condition.
bool truth(const Variant& v);

// The typecast functions by lower-case name ("integer", "string", ...);
// -1 when the name is none.
int typecast_id(const std::u16string& key);
Variant typecast(int id, const Variant& v);

// A Variant is an object reference (or nil).
inline bool is_object(const Variant& v) {
  uint16_t t = v.VarType();
  return t == varDispatch || t == varUnknown;
}

}  // namespace vx::script
