/*
 * Keeps the setting in a function-local static, built on first use, which both free functions go
 * through.
 */
#include "platform/process/system_paths.h"

namespace vx {

ProcessSetting<SystemPaths>& system_paths_setting() {
  static ProcessSetting<SystemPaths> setting;
  return setting;
}

SystemPaths system_paths() { return system_paths_setting().get(); }

void set_system_paths(const SystemPaths& paths) { system_paths_setting().set(paths); }

}  // namespace vx
