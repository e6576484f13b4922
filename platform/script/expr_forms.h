// The evaluators of the binary operators chosen once per expression, when
// its unit is compiled: one function per operator and per kind of each
// operand (a local, a literal, a free name, an array element, anything
// else), so that evaluating `I mod 7`, `J >= 1` or `A[J] > K` reads its
// operands without a dispatch on their expression kinds; and the truth of
// and, or and not of conditions. The kinds of the operands' values are
// still decided at run time (operand_kinds.h), with every general rule.
// Used by the resolver (compiled_unit.cpp); the forms run on the engine's
// thread.
#pragma once

#include "platform/script/syntax_tree.h"

namespace vx::script {

// Sets e.value_form and e.test_form for the operators that have forms;
// leaves them null for every other expression.
void choose_forms(Expr& e);

}  // namespace vx::script
