#include "runtime/doc_log_settings.h"

namespace vx {
namespace {

// Until the program installs the store's reader (config/doc_log_store_reader.h)
// nothing is read and the console tools keep their fields.
std::optional<DocLogSettings> read_from_store(const std::u16string&) { return std::nullopt; }

}  // namespace

ProcessSetting<DocLogSettingsReader>& doc_log_settings_reader_setting() {
  static ProcessSetting<DocLogSettingsReader> setting {DocLogSettingsReader(read_from_store)};
  return setting;
}

std::optional<DocLogSettings> read_doc_log_settings(const std::u16string& connection_string) {
  const DocLogSettingsReader reader = doc_log_settings_reader_setting().get();
  return reader ? reader(connection_string) : std::nullopt;
}

}  // namespace vx
