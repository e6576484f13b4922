// Where the registry store keeps its hive files and which mime.types file
// answers the content types under HKEY_CLASSES_ROOT. One process-wide
// settings object behind a lock; the environment variable VX_REGISTRY_DIR
// overrides the folder (tests, non-root use). Safe on any thread.
#pragma once

#include <string>

#include "platform/rtl/process_setting.h"

namespace vx {

struct RegistrySettings {
  // The registry folder; empty means the default (see registry_folder()).
  std::string folder;
  // The mime.types file of the read-only overlay; empty turns it off.
  std::string mime_types_file = "/etc/mime.types";
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<RegistrySettings>& registry_settings_setting();

RegistrySettings registry_settings();
void set_registry_settings(const RegistrySettings& settings);

// The folder in use, ending with "/": VX_REGISTRY_DIR when set, else the
// setting, else /var/lib/vxkesp/registry/ for root and
// $XDG_STATE_HOME/vxkesp/registry/ (~/.local/state/vxkesp/registry/) for
// other users.
std::string registry_folder();

}  // namespace vx
