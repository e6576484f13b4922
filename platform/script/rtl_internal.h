// Helpers shared by the parts of the run-time library (rtl_*.cpp); internal
// to platform/script. Registration runs on the engine's thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/script/engine.h"
#include "platform/sysutils/format.h"

namespace vx::script::rtl {

// Defines the global routine `name` taking `args` arguments, the last
// `optional` of which may be left out.
MethodEntry& def(Engine& engine, const char16_t* name, int args, int optional, RoutineHandler handler);

// Sets the routine's result.
inline void ret(CallContext& c, Variant v) { c.ReturnOutputArg(std::move(v)); }
// An integer result: Integer when it fits 32 bits, else Int64.
Variant int_result(int64_t value);
// The elements of a script array (a single value counts as one element).
std::vector<Variant> items_of(const Variant& value);
// Format arguments from script values.
std::vector<TFormatArg> format_args(const Variant& values);
// Whether the set value (an array of ordinals) holds `ordinal`.
bool set_has(const Variant& set, int64_t ordinal);

void add_strings(Engine& engine);
void add_numbers(Engine& engine);
void add_dates(Engine& engine);
void add_variants(Engine& engine);
void add_classes(Engine& engine);
void add_dialog_constants(Engine& engine);

}  // namespace vx::script::rtl
