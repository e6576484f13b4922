/*
 * Classifies tree values by the kind kept in each node and reads them as a variant, a double or a
 * flag. The readers branch on type_of, which answers JSON_STRING for nil as well. A test for
 * number or literal therefore turns nil away, while a reader that takes strings has to check the
 * pointer itself.
 */
#include "data/json_document_values.h"

#include "data/json_tree_access.h"
#include "foundation/vx_conversion.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"

namespace vx::json {

const TJSONObject* object_of(const TJSONValue* value) {
  return value && TreeAccess::kind(*value) == Kind::Object ? static_cast<const TJSONObject*>(value) : nullptr;
}

TJSONObject* object_of(TJSONValue* value) {
  return const_cast<TJSONObject*>(object_of(static_cast<const TJSONValue*>(value)));
}

const TJSONArray* array_of(const TJSONValue* value) {
  return value && TreeAccess::kind(*value) == Kind::Array ? static_cast<const TJSONArray*>(value) : nullptr;
}

TJSONArray* array_of(TJSONValue* value) {
  return const_cast<TJSONArray*>(array_of(static_cast<const TJSONValue*>(value)));
}

bool is_null_literal(const TJSONValue* value) { return value && TreeAccess::kind(*value) == Kind::Null; }

// Names are compared in place, without a copy of each.
TJSONValue* member_value(const TJSONObject& object, std::u16string_view name) {
  for (const TJSONPair* pair : TreeAccess::members(object)) {
    const TJSONString* key = pair->JsonString();
    // The result is also nil when the matching pair has no value, so nil alone does not prove the
    // name absent.
    if (key && TreeAccess::text(*key) == name) return pair->JsonValue();
  }
  return nullptr;
}

JSON_TYPES type_of(const TJSONValue* value) {
  if (!value) return JSON_STRING;
  switch (TreeAccess::kind(*value)) {
    case Kind::True:
    case Kind::False:
      return JSON_BOOL;
    case Kind::Number:
      return JSON_NUMBER;
    case Kind::String:
      return JSON_STRING;
    case Kind::Object:
      return JSON_OBJ;
    case Kind::Array:
      return JSON_ARRAY;
    case Kind::Null:
      return JSON_NULL;
    case Kind::Pair:
      break;
  }
  return JSON_STRING;
}

Variant value_as_variant(const TJSONValue* value, const Variant& fallback) {
  switch (type_of(value)) {
    case JSON_NUMBER:
      // Value() writes the decimal separator of the default settings, 1,5 under de-DE, so the same
      // settings must read it back.
      return Variant(StrToFloat(value->Value(), *DefaultFormatSettings()));
    case JSON_STRING:
      // Nil arrives here too, through type_of; the other cases have a value to dereference.
      return value ? Variant(value->Value()) : fallback;
    case JSON_BOOL:
      return Variant(dynamic_cast<const TJSONTrue*>(value) != nullptr);
    case JSON_NULL:
      return Variant::Null();
    case JSON_OBJ:
    case JSON_ARRAY:
      return Variant(value->ToString());
    case JSON_ERROR:
      break;
  }
  return fallback;
}

double number_or(const TJSONValue* value, double fallback) {
  if (type_of(value) != JSON_NUMBER) return fallback;
  try {
    return TvxConversion::StrToReal(value->Value(), false, 0);
  } catch (const EConvertError&) {
    // Value() itself can raise, as for 100000000000000000000, which exceeds 64 bits; StrToReal is
    // then not reached.
    return fallback;
  }
}

bool literal_value(const TJSONValue* value, bool& result) {
  if (type_of(value) != JSON_BOOL) return false;
  result = TreeAccess::kind(*value) == Kind::True;
  return true;
}

bool is_blank(std::u16string_view text) {
  for (char16_t c : text)
    if (c > u' ') return false;
  return true;
}

}  // namespace vx::json
