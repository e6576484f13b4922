// The configuration store behind the console tools' document audit log: the
// reader of its four settings that opens a store object on the connection,
// and the call that makes it the process's reader. The program installs it
// at start; the console tools (runtime/) cannot link the store themselves.
// Stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>

#include "runtime/doc_log_settings.h"

namespace vx {

// Opens a store on table "vx_configuration" of the connection (v4Init off),
// reads "DocLogCreate", "DocMetaCreate", "DocLogRetention" and "DocLogLevel"
// of "/velmo/Software/Basics/Common" in this order, each created with its
// default when missing, and frees the store. Empty when the store cannot
// be reached; a value that cannot be read keeps its default.
std::optional<DocLogSettings> read_doc_log_settings_from_store(const std::u16string& connection_string);

// Makes read_doc_log_settings_from_store the process's reader.
void use_store_for_doc_log_settings();

}  // namespace vx
