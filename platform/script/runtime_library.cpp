/*
 * Registers the run-time routines that scripts can call and holds the helpers their handlers
 * share. AddRuntimeLibrary passes one engine through the five groups in turn, and def enters a
 * single routine in the class that DefineClass returns. The other helpers convert between Variant
 * and C++ values and keep no state.
 */
#include "platform/script/runtime_library.h"

#include <limits>

#include "platform/script/rtl_internal.h"
#include "platform/script/script_object.h"

namespace vx::script {

namespace rtl {

MethodEntry& def(Engine& engine, const char16_t* name, int args, int optional, RoutineHandler handler) {
  MethodEntry& m = engine.DefineClass().DefineMethod(name, args, ResultKind::Variant, nullptr, std::move(handler));
  m.DefArgCount = optional;
  return m;
}

// Picks the narrowest result type: 2147483647 stays a 32-bit integer, while 2147483648 becomes a
// 64-bit one.
Variant int_result(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(value));
  return Variant(value);
}

// A byte array counts as one item, an empty value as none and a scalar as a list of one.
std::vector<Variant> items_of(const Variant& value) {
  const Variant& v = value.deref();
  if (v.is_array() && !v.bytes()) return {v.array_items().begin(), v.array_items().end()};
  if (v.is_empty()) return {};
  return {v};
}

std::vector<TFormatArg> format_args(const Variant& values) {
  std::vector<TFormatArg> out;
  for (const Variant& item : items_of(values)) {
    const Variant& v = item.deref();
    uint16_t t = v.VarType();
    // Tested before the general integer case, because a varLongWord above 2147483647 does not fit
    // to_int32.
    if (t == varInt64 || t == varUInt64 || t == varLongWord) out.push_back(TFormatArg::Int64(v.to_int64()));
    else if (vx::is_integer_var_code(t)) out.push_back(TFormatArg::Int(v.to_int32()));
    else if (t == varCurrency) out.push_back(TFormatArg::CurrencyScaled(v.currency_scaled()));
    else if (t == varDouble || t == varSingle || t == varDate) out.push_back(TFormatArg::Real(v.to_double()));
    else if (t == varBoolean) out.push_back(TFormatArg::Bool(v.to_bool()));
    else out.push_back(TFormatArg::Text(v.is_null() ? std::u16string() : v.to_string()));
  }
  return out;
}

// Empty items are skipped before conversion, so they match no ordinal, not even 0.
bool set_has(const Variant& set, int64_t ordinal) {
  for (const Variant& item : items_of(set))
    if (!item.is_empty() && item.to_int64() == ordinal) return true;
  return false;
}

}  // namespace rtl

void AddRuntimeLibrary(Engine& engine) {
  rtl::add_strings(engine);
  rtl::add_numbers(engine);
  rtl::add_dates(engine);
  rtl::add_variants(engine);
  rtl::add_classes(engine);
}

}  // namespace vx::script
