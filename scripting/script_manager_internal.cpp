/*
 * Small conversions for loading scripts from configuration values.
 */
#include "scripting/script_manager_internal.h"

#include "config/vx_config_manager.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace vx::scripting {

Variant property_value(TProperties& properties, const std::u16string& name, const Variant& fallback) {
  const int32_t index = TvxConfigManager::GetPropertyIdByName(name, properties);
  // The fallback is for a missing property; one that exists but is empty comes back empty.
  return index < 0 ? fallback : properties[static_cast<size_t>(index)].Value;
}

bool to_bool_or(const Variant& value, bool fallback) {
  // A value that cannot be converted raises an Exception, which is turned into the fallback.
  try {
    return value.to_bool();
  } catch (const Exception&) {
    return fallback;
  }
}

std::u16string number_text(int64_t value) { return utf8_to_utf16(std::to_string(value)); }

}  // namespace vx::scripting
