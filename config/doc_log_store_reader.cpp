/*
 * Fills a default DocLogSettings from a store object that lives for one call, each field serving
 * as the fallback of its own read, and installs that function as the process's reader.
 */
#include "config/doc_log_store_reader.h"

#include "config/vx_config_manager.h"
#include "platform/rtl/last_error.h"

namespace vx {

namespace {

constexpr char16_t kCommonNode[] = u"/velmo/Software/Basics/Common";

}  // namespace

std::optional<DocLogSettings> read_doc_log_settings_from_store(const std::u16string& connection_string) {
  try {
    TvxConfigManager store(false, connection_string, u"vx_configuration");
    if (!store.IsConnected()) return std::nullopt;
    DocLogSettings settings;
    auto read = [&](const char16_t* name, const Variant& fallback) {
      const Variant value = store.GetConfigValue(kCommonNode, name, fallback, true);
      // GetConfigValue gives an empty Variant when it fails, so one failed read costs only that
      // setting and the others are still read.
      return value.is_empty() ? fallback : value;
    };
    settings.doc_log_create = read(u"DocLogCreate", Variant(settings.doc_log_create)).to_bool();
    settings.doc_meta_create = read(u"DocMetaCreate", Variant(settings.doc_meta_create)).to_bool();
    settings.doc_log_retention = read(u"DocLogRetention", Variant(settings.doc_log_retention)).to_int32();
    settings.doc_log_level = read(u"DocLogLevel", Variant(settings.doc_log_level)).to_int32();
    return settings;
  } catch (...) {
    // The audit log goes on with the settings it has.
    record_current_exception("read_doc_log_settings_from_store");
    // Values already read are dropped too, so the caller gets either a complete set or none.
    return std::nullopt;
  }
}

void use_store_for_doc_log_settings() {
  doc_log_settings_reader_setting().set(DocLogSettingsReader(read_doc_log_settings_from_store));
}

}  // namespace vx
