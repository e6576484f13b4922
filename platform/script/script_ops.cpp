/*
 * Evaluates the script's operators and typecasts on Variants of mixed types. Operands are
 * dereferenced on entry; binary_op and unary_op then choose a rule by operator and by the kind
 * that kind_of gives each operand. Null is settled first, and for +, -, *, the logic operators and
 * comparisons an Empty operand then takes the neutral value of the other's kind. Arithmetic on
 * arrays or objects raises instead of giving a value. typecast_id turns a type name into the
 * number that typecast switches on.
 */
#include "platform/script/script_ops.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/script/script_error.h"

namespace vx::script {

namespace {

enum class K { Empty, Null, Bool, Int, Real, Currency, Date, Str, AStr, Obj, Arr };

// Expects a dereferenced value. The array flag is tested first because an array's code also
// carries its element type. An unlisted code that is no integer ends as Real and is computed
// through to_double.
K kind_of(const Variant& v) {
  uint16_t t = v.VarType();
  if (t & varArray) return K::Arr;
  switch (t) {
    case varEmpty: return K::Empty;
    case varNull: return K::Null;
    case varBoolean: return K::Bool;
    case varSingle:
    case varDouble: return K::Real;
    case varCurrency: return K::Currency;
    case varDate: return K::Date;
    case varUString:
    case varOleStr:
    case varUStrArg: return K::Str;
    case varString:
    case varStrArg: return K::AStr;
    case varDispatch:
    case varUnknown: return K::Obj;
    default:
      if (vx::is_integer_var_code(t) || t == varUInt64) return K::Int;
      return K::Real;  // BCD numbers and other numeric kinds
  }
}

bool is_text(K k) { return k == K::Str || k == K::AStr; }

[[noreturn]] void invalid_op() { throw EVariantInvalidOpError("invalid variant operation"); }

// The value an Empty operand takes beside one of kind other: Empty + 'ab' gives 'ab', Empty + 5
// gives 5, and Empty = '' is true.
Variant neutral(K other) {
  switch (other) {
    case K::Str: return Variant(std::u16string());
    case K::AStr: return Variant(std::string());
    case K::Bool: return Variant(false);
    case K::Real: return Variant(0.0);
    case K::Currency: return Variant::FromCurrencyScaled(0);
    case K::Date: return Variant::FromDate(0);
    default: return Variant(int32_t{0});
  }
}

// LongWord counts as wide because its values reach 4294967295, which does not fit a 32-bit
// Integer.
bool wide_int(const Variant& v) {
  uint16_t t = v.VarType();
  return t == varInt64 || t == varUInt64 || t == varLongWord;
}

// A result widens when it must, but wide operands do not shrink: 2147483647 + 1 comes back as
// Int64, 1 + 1 as Integer, and 1 + 1 with an Int64 operand stays Int64.
Variant int_result(int64_t value, bool wide) {
  if (!wide && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(value));
  return Variant(value);
}

[[noreturn]] void overflow() { throw EIntOverflow("integer overflow"); }

// Text that reads as a Boolean word.
bool bool_text(const Variant& v, bool& out) {
  if (!is_text(kind_of(v))) return false;
  std::u16string s = v.to_string();
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  if (s == u"true") out = true;
  else if (s == u"false") out = false;
  else return false;
  return true;
}

// Takes copies, since an Empty operand is replaced in place. Null is checked before Empty, so Null
// + Empty is Null.
Variant arith(Op op, Variant a, Variant b) {
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Null || kb == K::Null) return Variant::Null();
  if (ka == K::Empty && kb == K::Empty) return Variant();
  if (ka == K::Empty) a = neutral(kb), ka = kb;
  if (kb == K::Empty) b = neutral(ka), kb = ka;
  if (ka == K::Arr || kb == K::Arr || ka == K::Obj || kb == K::Obj) invalid_op();
  // Only + on two texts joins them: '2' + '3' is '23', while '2' * '3' and '2' + 3 go on to the
  // floating-point branch and give 6 and 5.
  if (op == Op::Add && is_text(ka) && is_text(kb)) {
    if (ka == K::AStr && kb == K::AStr) return Variant(*a.ansi_text() + *b.ansi_text());
    return Variant(a.to_string() + b.to_string());
  }
  bool real = ka == K::Real || kb == K::Real || is_text(ka) || is_text(kb);
  bool date = ka == K::Date || kb == K::Date;
  if (real || date || op == Op::Div) {
    double x = a.to_double(), y = b.to_double();
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    if (date && op == Op::Add) return Variant::FromDate(r);
    // Moving a date by a number keeps a date; the difference of two dates is a plain number, 10.5
    // - 10 giving 0.5.
    if (date && op == Op::Sub && !(ka == K::Date && kb == K::Date)) return Variant::FromDate(r);
    return Variant(r);
  }
  if (ka == K::Currency || kb == K::Currency) {
    if (op == Op::Mul) return Variant::FromCurrency(a.to_double() * b.to_double());
    // Sums stay in scaled integers, so adding rounds nothing and overflow is noticed. A product of
    // two scaled values would carry the scale twice, so it goes through doubles above.
    int64_t x = a.to_currency_scaled(), y = b.to_currency_scaled(), r = 0;
    bool bad = op == Op::Add ? __builtin_add_overflow(x, y, &r) : __builtin_sub_overflow(x, y, &r);
    if (bad) overflow();
    return Variant::FromCurrencyScaled(r);
  }
  int64_t x = a.to_int64(), y = b.to_int64(), r = 0;
  bool bad = op == Op::Add ? __builtin_add_overflow(x, y, &r)
             : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                             : __builtin_mul_overflow(x, y, &r);
  if (bad) overflow();
  return int_result(r, wide_int(a) || wide_int(b));
}

Variant int_division(Op op, const Variant& a, const Variant& b) {
  if (a.is_null() || b.is_null()) return Variant::Null();
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Arr || kb == K::Arr || ka == K::Obj || kb == K::Obj) invalid_op();
  int64_t x = a.to_int64(), y = b.to_int64();
  if (y == 0) throw EDivByZero("division by zero");
  // The quotient would be 2^63, one more than int64_t holds, and C++ leaves both / and % undefined
  // here. The remainder is 0 mathematically, so just the division raises.
  if (x == std::numeric_limits<int64_t>::min() && y == -1) {
    if (op == Op::Mod) return int_result(0, wide_int(a) || wide_int(b));
    overflow();
  }
  return int_result(op == Op::IntDiv ? x / y : x % y, wide_int(a) || wide_int(b));
}

Variant logic(Op op, Variant a, Variant b) {
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Null || kb == K::Null) return Variant::Null();
  if (ka == K::Arr || kb == K::Arr || ka == K::Obj || kb == K::Obj) invalid_op();
  if (ka == K::Empty && kb == K::Empty) return Variant();
  if (ka == K::Empty) a = neutral(kb), ka = kb;
  if (kb == K::Empty) b = neutral(ka), kb = ka;
  bool x = false, y = false;
  // The comma expressions store the value and yield true, so xb and yb say whether x and y hold a
  // Boolean. Both must: True and 'false' is logical, True and 6 is bitwise.
  bool xb = ka == K::Bool ? (x = a.to_bool(), true) : bool_text(a, x);
  bool yb = kb == K::Bool ? (y = b.to_bool(), true) : bool_text(b, y);
  if (xb && yb) {
    switch (op) {
      case Op::And: return Variant(x && y);
      case Op::Or: return Variant(x || y);
      default: return Variant(x != y);
    }
  }
  int64_t p = a.to_int64(), q = b.to_int64();
  int64_t r = op == Op::And ? (p & q) : op == Op::Or ? (p | q) : (p ^ q);
  return int_result(r, wide_int(a) || wide_int(b));
}

Variant shift(Op op, const Variant& a, const Variant& b) {
  if (a.is_null() || b.is_null()) return Variant::Null();
  int64_t x = a.to_int64(), n = b.to_int64();
  // Just the left operand sets the width. The count is masked because C++ leaves a shift by the
  // full width or more undefined: on an Integer, 1 shl 33 shifts by 33 & 31 = 1 and gives 2.
  // Unsigned values make shr fill with zeros, so -1 shr 28 is 15.
  if (wide_int(a)) {
    auto u = static_cast<uint64_t>(x);
    unsigned c = static_cast<unsigned>(n & 63);
    return Variant(static_cast<int64_t>(op == Op::Shl ? u << c : u >> c));
  }
  auto u = static_cast<uint32_t>(x);
  unsigned c = static_cast<unsigned>(n & 31);
  return Variant(static_cast<int32_t>(op == Op::Shl ? u << c : u >> c));
}

// Returns -1, 0 or 1. Callers must have dealt with Null, objects and arrays already. Texts compare
// by code unit, so 'B' comes before 'a'.
int compare_values(Variant a, Variant b) {
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Empty && kb == K::Empty) return 0;
  if (ka == K::Empty) a = neutral(kb), ka = kb;
  if (kb == K::Empty) b = neutral(ka), kb = ka;
  if (is_text(ka) && is_text(kb)) {
    if (ka == K::AStr && kb == K::AStr) {
      int c = a.ansi_text()->compare(*b.ansi_text());
      return c < 0 ? -1 : c > 0;
    }
    std::u16string x = a.to_string(), y = b.to_string();
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0;
  }
  if (ka == K::Bool && kb == K::Bool) return static_cast<int>(a.to_bool()) - static_cast<int>(b.to_bool());
  // Integers are not sent through double, which merges neighbours above 2^53: 9007199254740993
  // would equal 9007199254740992.
  if (ka == K::Int && kb == K::Int) {
    int64_t x = a.to_int64(), y = b.to_int64();
    return x < y ? -1 : x > y;
  }
  double x = a.to_double(), y = b.to_double();
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y) ? 0 : 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

struct Cast {
  std::u16string_view name;
  int id;
};

// Names with one id are the same cast. The ids must match the cases of typecast; 10 reaches its
// default, which returns the value unchanged.
constexpr std::array<Cast, 22> kCasts = {{
    {u"integer", 0}, {u"longint", 0}, {u"int64", 1}, {u"cardinal", 2}, {u"longword", 2},
    {u"byte", 3}, {u"word", 4}, {u"double", 5}, {u"real", 5}, {u"extended", 5}, {u"single", 6},
    {u"currency", 7}, {u"boolean", 8}, {u"tdatetime", 9}, {u"variant", 10}, {u"olevariant", 10},
    {u"string", 11}, {u"widestring", 11}, {u"unicodestring", 11}, {u"ansistring", 12},
    {u"smallint", 13}, {u"shortint", 14},
}};

}  // namespace

bool truth(const Variant& value) {
  const Variant& v = value.deref();
  if (v.VarType() == varBoolean) return *v.int_payload() != 0;
  if (v.is_null()) return false;
  return v.to_bool();
}

// Null equals just Null, and the answer is a plain bool. Objects are equal by identity; a nil
// object also equals Empty. An array against Null is unequal, not an error, because Null is
// checked first.
bool loose_equal(const Variant& x, const Variant& y) {
  const Variant& a = x.deref();
  const Variant& b = y.deref();
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Null || kb == K::Null) return ka == kb;
  if (ka == K::Obj || kb == K::Obj) {
    if (ka == K::Obj && kb == K::Obj) return a.object() == b.object();
    const Variant& obj = ka == K::Obj ? a : b;
    K other = ka == K::Obj ? kb : ka;
    return other == K::Empty && obj.object() == nullptr;
  }
  if (ka == K::Arr || kb == K::Arr) invalid_op();
  return compare_values(a, b) == 0;
}

// Null sorts below every other value, so Null < 0 is true. Objects have equality but no order and
// raise here.
int loose_compare(const Variant& x, const Variant& y) {
  const Variant& a = x.deref();
  const Variant& b = y.deref();
  K ka = kind_of(a), kb = kind_of(b);
  if (ka == K::Null || kb == K::Null) return ka == kb ? 0 : ka == K::Null ? -1 : 1;
  if (ka == K::Obj || kb == K::Obj || ka == K::Arr || kb == K::Arr) invalid_op();
  return compare_values(a, b);
}

Variant binary_op(Op op, const Variant& x, const Variant& y) {
  const Variant& a = x.deref();
  const Variant& b = y.deref();
  switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
      return arith(op, a, b);
    case Op::Div: {
      if (a.is_null() || b.is_null()) return Variant::Null();
      K ka = kind_of(a), kb = kind_of(b);
      if (ka == K::Arr || kb == K::Arr || ka == K::Obj || kb == K::Obj) invalid_op();
      return Variant(a.to_double() / b.to_double());
    }
    case Op::IntDiv:
    case Op::Mod:
      return int_division(op, a, b);
    case Op::Pow:
      if (a.is_null() || b.is_null()) return Variant::Null();
      return Variant(std::pow(a.to_double(), b.to_double()));
    case Op::And:
    case Op::Or:
    case Op::Xor:
      return logic(op, a, b);
    case Op::Shl:
    case Op::Shr:
      return shift(op, a, b);
    case Op::Eq: return Variant(loose_equal(a, b));
    case Op::Ne: return Variant(!loose_equal(a, b));
    case Op::Lt: return Variant(loose_compare(a, b) < 0);
    case Op::Gt: return Variant(loose_compare(a, b) > 0);
    case Op::Le: return Variant(loose_compare(a, b) <= 0);
    case Op::Ge: return Variant(loose_compare(a, b) >= 0);
    case Op::Concat:
      if (a.is_null() && b.is_null()) return Variant::Null();
      // A single Null joins as empty text, so 'a' with Null gives 'a'; it takes two to give Null,
      // unlike +, where one is enough.
      return Variant((a.is_null() ? std::u16string() : a.to_string()) + (b.is_null() ? std::u16string() : b.to_string()));
    default:
      invalid_op();
  }
}

// out may be a or b: the result is complete before it is assigned.
void binary_op_into(Op op, const Variant& a, const Variant& b, Variant& out) { out = binary_op(op, a, b); }

void unary_op_into(Op op, const Variant& a, Variant& out) { out = unary_op(op, a); }

void set_double(Variant& out, double value) { out = Variant(value); }

Variant unary_op(Op op, const Variant& x) {
  const Variant& a = x.deref();
  K k = kind_of(a);
  if (k == K::Null) return Variant::Null();
  if (k == K::Arr || k == K::Obj) invalid_op();
  if (op == Op::Not) {
    bool b = false;
    if (k == K::Empty) return Variant(true);
    // bool_text fills b only when the operand is no Boolean. not 'false' is True; other values are
    // inverted bit by bit, so not 5 is -6.
    if (k == K::Bool || bool_text(a, b)) return Variant(!(k == K::Bool ? a.to_bool() : b));
    return int_result(~a.to_int64(), wide_int(a));
  }
  if (k == K::Empty) return Variant();
  if (op == Op::Plus) return is_text(k) ? Variant(a.to_double()) : a;
  switch (k) {
    case K::Int:
    case K::Bool: {
      int64_t v = a.to_int64();
      // -2^63 has no positive counterpart in 64 bits. The Integer minimum does: -(-2147483648)
      // widens to Int64.
      if (v == std::numeric_limits<int64_t>::min()) overflow();
      return int_result(-v, wide_int(a));
    }
    case K::Currency: return Variant::FromCurrencyScaled(-a.currency_scaled());
    case K::Date: return Variant::FromDate(-a.to_double());
    default: return Variant(-a.to_double());
  }
}

// key must be lower case. Check for -1 before calling typecast, which would return the value
// unchanged for it, as it does for "variant".
int typecast_id(const std::u16string& key) {
  for (const Cast& c : kCasts)
    if (c.name == key) return c.id;
  return -1;
}

namespace {

// An integer typecast: integers keep their low bits, rounded values (reals,
// dates, ...) must fit the type.
template <class T>
T cast_integer(const Variant& v) {
  constexpr uint16_t code = Variant::integer_code<T>();
  const auto [lo, hi] = vx::integer_code_range(code);
  return static_cast<T>(v.to_integer_in(lo, hi, code));
}

}  // namespace

Variant typecast(int id, const Variant& value) {
  const Variant& v = value.deref();
  switch (id) {
    case 0: return Variant(v.to_int32());
    case 1: return Variant(v.to_int64());
    case 2: return Variant(cast_integer<uint32_t>(v));
    case 3: return Variant(cast_integer<uint8_t>(v));
    case 4: return Variant(cast_integer<uint16_t>(v));
    case 5: return Variant(v.to_double());
    case 6: return Variant(static_cast<float>(v.to_double()));
    case 7: return v.as_type(varCurrency);
    case 8: return Variant(v.to_bool());
    case 9: return Variant::FromDate(v.to_date());
    case 11: return Variant(v.to_string());
    case 12: return Variant(v.to_ansi_string());
    case 13: return Variant(cast_integer<int16_t>(v));
    case 14: return Variant(cast_integer<int8_t>(v));
    default: return v;
  }
}

}  // namespace vx::script
