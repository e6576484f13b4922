// Helpers shared by the source files of TvxScriptManager (its own files
// only): property values of a read node and value conversions.
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "config/config_store_records.h"
#include "platform/variant/variant.h"

namespace vx::scripting {

// The value of the property named `name` (without regard to case), else `fallback`.
Variant property_value(TProperties& properties, const std::u16string& name, const Variant& fallback);
// A Boolean setting; `fallback` for a value that is no Boolean.
bool to_bool_or(const Variant& value, bool fallback);
// The whole number of a decimal integer, for messages.
std::u16string number_text(int64_t value);

}  // namespace vx::scripting
