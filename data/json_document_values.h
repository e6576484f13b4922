// The readings of tree values that several operations of TvxJSON share:
// the kind of a value, a value as variant, as plain text and as number, and
// the blank test of names and paths. Internal to the path-addressed JSON
// document. Stateless; values are read on the document's thread.
#pragma once

#include <string>
#include <string_view>

#include "data/vx_json.h"

namespace vx::json {

// Numbers before strings (a number is a string); nil gives JSON_STRING.
JSON_TYPES type_of(const TJSONValue* value);
// Text, Boolean, a double read back from the number's plain text under the
// default format settings, Null, the JSON text of an object or array;
// fallback for nil. Raises EConvertError for an unreadable number.
Variant value_as_variant(const TJSONValue* value, const Variant& fallback);
// A number's plain text read tolerantly (0 when unreadable); fallback for
// nil, for anything but a number and when the plain text cannot be made.
double number_or(const TJSONValue* value, double fallback);
// true or false for the two literals, else nothing.
bool literal_value(const TJSONValue* value, bool& result);
// Empty or made of characters up to the blank only.
bool is_blank(std::u16string_view text);

}  // namespace vx::json
