// Where the process layer finds the system's outside programs and files:
// the service manager's control program, the services and hosts files, the
// office suite's program (searched along PATH when the name has no "/") and
// the program that starts a child in new namespaces.
// One process-wide setting, read and replaced as a whole under a lock; tests
// point it at fake programs and files in a temp folder.
#pragma once

#include <string>

#include "platform/rtl/process_setting.h"

namespace vx {

struct SystemPaths {
  std::string systemctl = "/usr/bin/systemctl";
  std::string soffice = "soffice";
  std::string unshare = "/usr/bin/unshare";
  std::string services_file = "/etc/services";
  std::string hosts_file = "/etc/hosts";
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<SystemPaths>& system_paths_setting();

// A copy of the current setting.
SystemPaths system_paths();
// Replaces the setting; takes effect for calls that start afterwards.
void set_system_paths(const SystemPaths& paths);

}  // namespace vx
