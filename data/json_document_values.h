// The readings of tree values that several operations of TvxJSON share:
// the kind of a value and the casts by it, a value as variant and as
// number, the member lookup by name and the blank test of names and paths.
// Internal to the path-addressed JSON document. Stateless; values are read
// on the document's thread.
#pragma once

#include <string>
#include <string_view>

#include "data/vx_json.h"

namespace vx::json {

// The value as an object or an array by its kind; nil for other values.
TJSONObject* object_of(TJSONValue* value);
const TJSONObject* object_of(const TJSONValue* value);
TJSONArray* array_of(TJSONValue* value);
const TJSONArray* array_of(const TJSONValue* value);
bool is_null_literal(const TJSONValue* value);
// The value of the object's first member named `name` (case-sensitive).
TJSONValue* member_value(const TJSONObject& object, std::u16string_view name);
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
