// The syntax tree both script languages compile to. The parser builds it
// with names unresolved; the resolver (compiled_unit.cpp) fills in slots and
// name indexes; afterwards the tree is immutable and shared by every engine
// that loads the unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace vx::script {

class Runtime;

enum class Op : uint8_t {
  Add, Sub, Mul, Div, IntDiv, Mod, Pow, And, Or, Xor, Shl, Shr,
  Eq, Ne, Lt, Gt, Le, Ge, In, Is, As, Concat,
  Not, Neg, Plus
};

enum class ExprKind : uint8_t {
  Literal,     // value
  Name,        // parser output: name / key
  Call,        // parser output: a = callee, args, parens
  Local,       // index = frame slot
  Global,      // index = global slot of the unit
  Free,        // index = free-name entry, linked per engine
  RoutineCall, // index = routine of the unit, args
  FreeCall,    // index = free-name entry, args
  Unary,       // op, a
  Binary,      // op, a, b
  Index,       // a = base, args = indexes
  Member,      // a = base, key = member; index = free entry of "a.key" when a is a bare name, else -1
  MethodCall,  // as Member, with args
  ArrayLit,    // args
  Range,       // a .. b, inside set literals and case labels
  WithName,    // name looked up among the with objects in with_slots (innermost last), else b
  CaseIs,      // case label "Is <op> b": the selector compared with b
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  ~Expr();

  ExprKind kind = ExprKind::Literal;
  Op op = Op::Add;
  bool parens = false;  // a call written with parentheses
  // Decided when the unit is compiled, from the expression alone (false
  // where unknown, as in watches): `pure` reads variables, literals and
  // array elements of variables combined by operators, so evaluating it
  // changes no variable and runs no script or host code; `boolean` always
  // gives a Boolean (comparisons, In, and not, and, or, xor of Booleans).
  bool pure = false;
  bool boolean = false;
  // The evaluators chosen for this operator and the kinds of its operands
  // (expr_forms.h) when the unit is compiled; null where the evaluator's
  // general path serves. test_form gives the truth of a comparison, and of
  // and, or and not of conditions.
  void (*value_form)(Runtime&, const Expr&, Variant&) = nullptr;
  bool (*test_form)(Runtime&, const Expr&) = nullptr;
  int line = 0;
  int column = 0;
  int32_t index = -1;
  std::u16string name;  // as written
  std::u16string key;   // lower case
  Variant value;
  ExprPtr a, b;
  std::vector<ExprPtr> args;
  std::vector<int32_t> with_slots;
};

enum class StmtKind : uint8_t {
  Empty, Assign, AppendAssign, Expr, Block, If, Case, ForTo, ForIn, While, Repeat, With,
  TryExcept, TryFinally, Raise, Exit, Break, Continue, IncDec,
  ReDim  // target := a fresh array with bounds 0..operands[i]; preserve keeps the elements that fit
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using StmtList = std::vector<StmtPtr>;

struct CaseBranch {
  std::vector<ExprPtr> labels;  // values or Range
  StmtList body;
};

struct Handler {
  ExprPtr name;        // E in "on E: C do" (parser output), null without a name
  int32_t slot = -1;   // frame slot of E, -1 without a name
  ExprPtr class_ref;   // the class C; null for any value (Basic "Catch E")
  StmtList body;
};

struct Stmt {
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  StmtKind kind = StmtKind::Empty;
  bool down = false;        // downto; Dec
  bool statement_point = false;
  int line = 0;
  int column = 0;
  ExprPtr target;           // assignment target, loop variable, Inc/Dec variable
  ExprPtr value;            // assigned value, condition, selector, raised value, Exit value
  ExprPtr limit, step;      // for loops
  std::vector<ExprPtr> operands;  // With: the objects; ReDim: the upper bounds
  // AppendAssign: value is the whole `target + a + b` (`&` when
  // append_concat), appended the operands a, b in order, within value.
  std::vector<const Expr*> appended;
  bool append_concat = false;
  // AppendAssign of one operand that is a local or a literal.
  bool append_one_variable = false;
  StmtList body;
  StmtList else_body;       // if/case/except else
  std::vector<CaseBranch> branches;
  std::vector<Handler> handlers;
  std::vector<int32_t> with_slots;
  bool bare_except = false;  // "try .. except stmts end" without on-handlers
  bool has_else = false;     // an else part, even an empty one
  bool preserve = false;     // ReDim Preserve
  // Basic For: the step's sign gives the direction, and after a normal end
  // the variable holds the first value past the limit.
  bool basic_for = false;
};

struct Param {
  std::u16string name, key;
  bool by_ref = false;
  ExprPtr default_value;
  std::u16string type_key;  // a declared type that may be a host class of the engine
};

// A declared variable or constant of a routine or the unit, initialised on
// entry (routines) or when the unit is loaded (globals).
struct VarInit {
  int32_t slot = -1;
  ExprPtr init;                      // initial value, or the constant's value
  std::vector<ExprPtr> array_bounds; // lo, hi pairs of array[lo..hi, ...]
  std::u16string type_key;           // a declared type that may be a record type of the engine
};

struct Routine {
  std::u16string name, key;
  bool is_function = false;
  bool has_body = false;
  int line = 0;
  int column = 0;
  std::vector<Param> params;
  int32_t required = 0;      // parameters without default
  int32_t result_slot = -1;  // functions and the main block
  int32_t slot_count = 0;
  std::vector<VarInit> inits;
  StmtList body;
  // Names of parameters, locals and Result with their frame slots (watches).
  std::vector<std::pair<std::u16string, int32_t>> local_slots;
  // Parser-only: names of local consts and vars, in declaration order.
  struct LocalDecl {
    std::u16string name, key;
    bool is_const = false;
    int line = 0, column = 0;
    ExprPtr init;
    std::vector<ExprPtr> array_bounds;
    std::u16string type_key;
  };
  std::vector<LocalDecl> decls;
};

// A unit-level variable or constant.
struct GlobalDecl {
  std::u16string name, key;
  bool is_const = false;
  int line = 0, column = 0;
  ExprPtr init;
  std::vector<ExprPtr> array_bounds;
  std::u16string type_key;
};

struct UsesEntry {
  std::u16string name, key;
  int line = 0, column = 0;
};

// What the parser gives for one source text.
struct UnitTree {
  std::vector<UsesEntry> uses;
  std::vector<GlobalDecl> globals;
  std::vector<std::unique_ptr<Routine>> routines;
  Routine main;  // the top-level statements
  bool option_explicit = false;  // variables of this unit must be declared
};

}  // namespace vx::script
