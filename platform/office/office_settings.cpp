/*
 * Holds the two process-wide settings as function-local statics, created on first use, and derives
 * the temporary folder from them.
 */
#include "platform/office/office_settings.h"

#include <cstdlib>

namespace vx::office {

vx::ProcessSetting<OfficeLimits>& office_limits_setting() {
  static vx::ProcessSetting<OfficeLimits> setting;
  return setting;
}

vx::ProcessSetting<OfficeProcessSettings>& office_process_setting() {
  static vx::ProcessSetting<OfficeProcessSettings> setting;
  return setting;
}

std::string office_temp_parent() {
  std::string folder = office_process_setting().get().temp_folder;
  if (folder.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  }
  // The folder can't be empty here, so back() is valid.
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vx::office
