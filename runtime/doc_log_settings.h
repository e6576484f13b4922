// The four settings of the document audit log ("DocLogCreate",
// "DocMetaCreate", "DocLogRetention", "DocLogLevel" of node
// "/velmo/Software/Basics/Common" of the configuration store) and the one
// seam through which the console tools read them: a process-wide reader
// that the program sets to the configuration store's
// (config/doc_log_store_reader.h) and tests replace. Internally locked; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/rtl/process_setting.h"

namespace vx {

struct DocLogSettings {
  bool doc_log_create = true;
  bool doc_meta_create = false;
  int32_t doc_log_retention = 30;
  int32_t doc_log_level = 4;
};

// Reads the settings from the store on the connection string, creating
// missing values with their defaults; empty when they cannot be read.
using DocLogSettingsReader = std::function<std::optional<DocLogSettings>(const std::u16string& connection_string)>;

ProcessSetting<DocLogSettingsReader>& doc_log_settings_reader_setting();

// The settings through the installed reader.
std::optional<DocLogSettings> read_doc_log_settings(const std::u16string& connection_string);

}  // namespace vx
