// The run-time library's number and variant routines.
#include <cmath>

#include "platform/script/rtl_internal.h"
#include "platform/script/script_error.h"

namespace vx::script::rtl {

namespace {

using Ctx = CallContext;

double real(Ctx& c, int i) { return c.GetInputArgAsFloat(i); }
// Tests varUInt64 by itself, so unsigned 64-bit values take the integer paths in Abs, Sqr, Min and
// Max whatever is_integer_var_code says of them.
bool is_int(const Variant& v) { return vx::is_integer_var_code(v.VarType()) || v.VarType() == varUInt64; }

// A real result that is a whole number and fits 64 bits as an integer.
Variant whole(double value) {
  // The limit lies slightly inside the 64-bit range, which ends near 9.223e18, so the cast below
  // cannot overflow. NaN and infinities are refused first because casting them is undefined.
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) throw EIntOverflow("integer overflow");
  return int_result(static_cast<int64_t>(value));
}

// Min/Max keep the kind of the winner; integers compare as integers.
Variant pick(Ctx& c, bool want_max) {
  const Variant& a = c.GetInputArg(0);
  const Variant& b = c.GetInputArg(1);
  bool a_wins;
  // Comparing integers as doubles would lose digits above 2^53, where 9007199254740993 and
  // 9007199254740992 look equal. A mixed pair is compared as doubles.
  if (is_int(a) && is_int(b)) a_wins = want_max ? a.to_int64() >= b.to_int64() : a.to_int64() <= b.to_int64();
  else a_wins = want_max ? a.to_double() >= b.to_double() : a.to_double() <= b.to_double();
  // On a tie the first argument wins along with its kind: Min(2, 2.0) gives the integer 2 and
  // Min(2.0, 2) the real. If either side is NaN the comparison is false and the second argument is
  // returned.
  return a_wins ? a : b;
}

}  // namespace

void add_numbers(Engine& e) {
  def(e, u"Abs", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (is_int(v)) {
      int64_t x = v.to_int64();
      // The lowest 64-bit integer has no positive counterpart, so negating it would overflow.
      if (x == INT64_MIN) throw EIntOverflow("integer overflow");
      // The result may need a wider kind than the input: Abs(-2147483648) is 2147483648, which no
      // longer fits 32 bits and comes back as Int64.
      return ret(c, int_result(x < 0 ? -x : x));
    }
    ret(c, Variant(std::fabs(v.to_double())));
  });
  def(e, u"Round", 1, 0, [](Ctx& c) {
    double x = real(c, 0);
    if (!std::isfinite(x) || std::fabs(x) > 9.2e18) throw EIntOverflow("integer overflow");
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    ret(c, int_result(vx::round_half_even(x)));
  });
  // Trunc yields an integer and raises when the value is out of range, while Int below drops the
  // fraction but stays real: for -2.7 they give -2 and -2.0.
  def(e, u"Trunc", 1, 0, [](Ctx& c) { ret(c, whole(std::trunc(real(c, 0)))); });
  def(e, u"Int", 1, 0, [](Ctx& c) { ret(c, Variant(std::trunc(real(c, 0)))); });
  def(e, u"Frac", 1, 0, [](Ctx& c) {
    double x = real(c, 0);
    // The fraction keeps the sign of the input: -2.75 gives -0.75.
    ret(c, Variant(x - std::trunc(x)));
  });
  def(e, u"Sqrt", 1, 0, [](Ctx& c) { ret(c, Variant(std::sqrt(real(c, 0)))); });
  def(e, u"Sqr", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (is_int(v)) {
      int64_t x = v.to_int64(), r = 0;
      // The product is checked at 64 bits: 3037000499 can still be squared, 3037000500 raises.
      // Real input takes the path below and has no such check.
      if (__builtin_mul_overflow(x, x, &r)) throw EIntOverflow("integer overflow");
      return ret(c, int_result(r));
    }
    double x = v.to_double();
    ret(c, Variant(x * x));
  });
  def(e, u"Power", 2, 0, [](Ctx& c) { ret(c, Variant(std::pow(real(c, 0), real(c, 1)))); });
  def(e, u"Exp", 1, 0, [](Ctx& c) { ret(c, Variant(std::exp(real(c, 0)))); });
  def(e, u"Ln", 1, 0, [](Ctx& c) { ret(c, Variant(std::log(real(c, 0)))); });
  def(e, u"Log10", 1, 0, [](Ctx& c) { ret(c, Variant(std::log10(real(c, 0)))); });
  def(e, u"Sin", 1, 0, [](Ctx& c) { ret(c, Variant(std::sin(real(c, 0)))); });
  def(e, u"Cos", 1, 0, [](Ctx& c) { ret(c, Variant(std::cos(real(c, 0)))); });
  def(e, u"ArcTan", 1, 0, [](Ctx& c) { ret(c, Variant(std::atan(real(c, 0)))); });
  def(e, u"Pi", 0, 0, [](Ctx& c) { ret(c, Variant(M_PI)); });
  // Ceil and Floor differ from Trunc in direction: -1.5 gives -1 with Ceil and -2 with Floor.
  def(e, u"Ceil", 1, 0, [](Ctx& c) { ret(c, whole(std::ceil(real(c, 0)))); });
  def(e, u"Floor", 1, 0, [](Ctx& c) { ret(c, whole(std::floor(real(c, 0)))); });
  def(e, u"Odd", 1, 0, [](Ctx& c) { ret(c, Variant((c.GetInputArgAsInt64(0) & 1) != 0)); });
  def(e, u"Random", 1, 1, [](Ctx& c) {
    // Without an argument the result is a real, with one it is an integer. The engine supplies
    // both, and Randomize acts on that same engine.
    if (c.InputArgCount() == 0) return ret(c, Variant(c.engine().RandomReal()));
    ret(c, int_result(c.engine().RandomInteger(c.GetInputArgAsInt64(0))));
  });
  def(e, u"Randomize", 0, 0, [](Ctx& c) { c.engine().Randomize(); });
  def(e, u"Min", 2, 0, [](Ctx& c) { ret(c, pick(c, false)); });
  def(e, u"Max", 2, 0, [](Ctx& c) { ret(c, pick(c, true)); });
  def(e, u"High", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (v.is_array()) return ret(c, int_result(v.array_high_bound()));
    // A value that is no array is treated as a string and gives its length, which pairs with the 1
    // that Low returns. For 'abc' the range is 1 to 3; for an empty string it is 1 to 0, so a loop
    // over it does not run.
    ret(c, int_result(static_cast<int64_t>(v.to_string().size())));
  });
  def(e, u"Low", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    ret(c, int_result(v.is_array() ? v.array_low_bound() : 1));
  });
  def(e, u"Succ", 1, 0, [](Ctx& c) { ret(c, int_result(c.GetInputArgAsInt64(0) + 1)); });
  def(e, u"Pred", 1, 0, [](Ctx& c) { ret(c, int_result(c.GetInputArgAsInt64(0) - 1)); });
}

void add_variants(Engine& e) {
  struct Code {
    const char16_t* name;
    int32_t value;
  };
  // Scripts compare these with the result of VarType and pass them to VarAsType and
  // VarArrayCreate, so they must equal the C++ type codes. The array and by-reference flags lie
  // outside varTypeMask: 8195 & 4095 leaves 3, varInteger.
  static constexpr Code kCodes[] = {
      {u"varEmpty", 0},      {u"varNull", 1},      {u"varSmallint", 2},  {u"varInteger", 3},   {u"varSingle", 4},
      {u"varDouble", 5},     {u"varCurrency", 6},  {u"varDate", 7},      {u"varOleStr", 8},    {u"varDispatch", 9},
      {u"varError", 10},     {u"varBoolean", 11},  {u"varVariant", 12},  {u"varUnknown", 13},  {u"varShortInt", 16},
      {u"varByte", 17},      {u"varWord", 18},     {u"varLongWord", 19}, {u"varInt64", 20},    {u"varUInt64", 21},
      {u"varStrArg", 72},    {u"varString", 256},  {u"varAny", 257},     {u"varUString", 258}, {u"varTypeMask", 4095},
      {u"varArray", 8192},   {u"varByRef", 16384},
  };
  for (const Code& code : kCodes) e.AddConstant(code.name, Variant(code.value));
  // The raw argument: a by-reference argument shows its target's type word with varByRef.
  def(e, u"VarType", 1, 0, [](Ctx& c) { ret(c, Variant(static_cast<int32_t>(c.RawInputArg(0).VarType()))); });
  def(e, u"VarIsNull", 1, 0, [](Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_null())); });
  def(e, u"VarIsEmpty", 1, 0, [](Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_empty())); });
  def(e, u"VarIsClear", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    uint16_t t = v.VarType();
    // Null does not count as clear here, whereas Assigned treats Null as not assigned.
    ret(c, Variant(v.is_empty() || ((t == varDispatch || t == varUnknown) && v.object() == nullptr)));
  });
  def(e, u"VarIsArray", 1, 0, [](Ctx& c) { ret(c, Variant(c.GetInputArg(0).is_array())); });
  def(e, u"VarIsStr", 1, 0, [](Ctx& c) {
    uint16_t t = c.GetInputArg(0).VarType();
    // Looks at the type code alone, so a number that could be converted to text is not a string.
    ret(c, Variant(t == varUString || t == varString || t == varOleStr));
  });
  def(e, u"VarToStr", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    ret(c, Variant(v.is_null() ? std::u16string() : v.to_string()));
  });
  def(e, u"VarAsType", 2, 0, [](Ctx& c) {
    ret(c, c.GetInputArg(0).as_type(static_cast<uint16_t>(c.GetInputArgAsInteger(1))));
  });
  def(e, u"VarArrayCreate", 2, 0, [](Ctx& c) {
    std::vector<Variant> b = items_of(c.GetInputArg(0));
    // Bounds arrive as a flat list of low and high pairs, one pair per dimension. The list 0, 2,
    // 1, 4 gives dimensions 0..2 and 1..4, twelve elements in all; an empty or odd list raises.
    if (b.empty() || b.size() % 2) throw EVariantInvalidOpError("invalid variant operation");
    std::vector<std::pair<int32_t, int32_t>> bounds;
    for (size_t i = 0; i < b.size(); i += 2) bounds.emplace_back(b[i].to_int32(), b[i + 1].to_int32());
    Variant array = Variant::FromArrayBounds(bounds);
    auto code = static_cast<uint16_t>(c.GetInputArgAsInteger(1) & varTypeMask);
    // For varVariant and varEmpty the elements stay as FromArrayBounds made them. Other codes fill
    // the array with a typed start value, an empty string for the string codes and 0 converted to
    // the code for the rest.
    if (code != varVariant && code != varEmpty) {
      Variant initial = code == varUString || code == varOleStr || code == varString ? Variant(std::u16string()).as_type(code)
                                                                                    : Variant(0).as_type(code);
      for (Variant& item : array.array_items_mut()) item = initial;
    }
    ret(c, std::move(array));
  });
  // A single value that is no array becomes an array of one element, through items_of.
  def(e, u"VarArrayOf", 1, 0, [](Ctx& c) { ret(c, Variant::FromArray(items_of(c.GetInputArg(0)))); });
  def(e, u"VarArrayHighBound", 2, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (!v.is_array()) throw EVariantInvalidOpError("invalid variant operation");
    ret(c, Variant(v.array_bounds(c.GetInputArgAsInteger(1)).second));
  });
  def(e, u"VarArrayLowBound", 2, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (!v.is_array()) throw EVariantInvalidOpError("invalid variant operation");
    ret(c, Variant(v.array_bounds(c.GetInputArgAsInteger(1)).first));
  });
  def(e, u"VarArrayDimCount", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    // Gives 0 for a value that is no array, where the two bound routines above raise.
    ret(c, Variant(v.is_array() ? v.array_dim_count() : 0));
  });
  def(e, u"VarArrayRedim", 2, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (!v.is_array() || v.array_dim_count() != 1) throw EVariantInvalidOpError("invalid variant operation");
    int32_t low = v.array_low_bound();
    // Computed in 64 bits so that extreme bounds cannot overflow. With low bound 1, a new high
    // bound of 5 gives 5 elements and 0 gives an empty array; anything lower raises.
    int64_t count = static_cast<int64_t>(c.GetInputArgAsInteger(1)) - low + 1;
    if (count < 0) throw EVariantArrayCreateError("Error creating variant or safe array");
    std::vector<Variant> items(v.array_items().begin(), v.array_items().end());
    // Shrinking drops elements from the end, and growing adds default-constructed Variants.
    items.resize(static_cast<size_t>(count));
    // The low bound is passed on so that existing elements keep their indexes. v refers to the
    // argument replaced here, so it must not be read after this call.
    c.SetInputArg(0, Variant::FromArray(std::move(items), low));
  }).SetVarArgs({0});
}

}  // namespace vx::script::rtl
