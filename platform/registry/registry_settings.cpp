#include "platform/registry/registry_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace vx {
namespace {

struct SettingsState {
  std::mutex mutex;
  RegistrySettings settings;
};

SettingsState& settings_state() {
  static SettingsState state;
  return state;
}

std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

RegistrySettings registry_settings() {
  SettingsState& state = settings_state();
  std::lock_guard lock(state.mutex);
  return state.settings;
}

void set_registry_settings(const RegistrySettings& settings) {
  SettingsState& state = settings_state();
  std::lock_guard lock(state.mutex);
  state.settings = settings;
}

std::string registry_folder() {
  if (const char* env = std::getenv("VX_REGISTRY_DIR"); env != nullptr && env[0] != '\0') return with_slash(env);
  std::string folder = registry_settings().folder;
  if (!folder.empty()) return with_slash(std::move(folder));
  if (geteuid() == 0) return "/var/lib/vxkesp/registry/";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return with_slash(state) + "vxkesp/registry/";
  return with_slash(home_folder()) + ".local/state/vxkesp/registry/";
}

}  // namespace vx
