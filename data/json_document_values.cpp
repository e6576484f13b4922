#include "data/json_document_values.h"

#include "foundation/vx_conversion.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"

namespace vx::json {

JSON_TYPES type_of(const TJSONValue* value) {
  if (!value) return JSON_STRING;
  if (dynamic_cast<const TJSONTrue*>(value) || dynamic_cast<const TJSONFalse*>(value)) return JSON_BOOL;
  if (dynamic_cast<const TJSONNumber*>(value)) return JSON_NUMBER;
  if (dynamic_cast<const TJSONString*>(value)) return JSON_STRING;
  if (dynamic_cast<const TJSONObject*>(value)) return JSON_OBJ;
  if (dynamic_cast<const TJSONArray*>(value)) return JSON_ARRAY;
  if (dynamic_cast<const TJSONNull*>(value)) return JSON_NULL;
  return JSON_STRING;
}

Variant value_as_variant(const TJSONValue* value, const Variant& fallback) {
  switch (type_of(value)) {
    case JSON_NUMBER:
      return Variant(StrToFloat(value->Value(), *DefaultFormatSettings()));
    case JSON_STRING:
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
  const auto* number = dynamic_cast<const TJSONNumber*>(value);
  if (!number) return fallback;
  try {
    return TvxConversion::StrToReal(number->Value(), false, 0);
  } catch (const EConvertError&) {
    return fallback;
  }
}

bool literal_value(const TJSONValue* value, bool& result) {
  const bool is_true = dynamic_cast<const TJSONTrue*>(value) != nullptr;
  if (!is_true && !dynamic_cast<const TJSONFalse*>(value)) return false;
  result = is_true;
  return true;
}

bool is_blank(std::u16string_view text) {
  for (char16_t c : text)
    if (c > u' ') return false;
  return true;
}

}  // namespace vx::json
