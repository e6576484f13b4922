/*
 * Works out the registry folder from the environment, the process-wide setting and the user's
 * account. Nothing is cached, so each call to registry_folder sees the current values.
 */
#include "platform/registry/registry_settings.h"
#include "platform/rtl/user_account.h"

#include <unistd.h>

#include <cstdlib>

namespace vx {
namespace {

std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  // A relative HOME is ignored, as it would make the folder depend on the working directory.
  if (home != nullptr && home[0] == '/') return home;
  if (std::optional<UserAccount> account = user_account(geteuid())) return account->home;
  return "/tmp";
}

}  // namespace

ProcessSetting<RegistrySettings>& registry_settings_setting() {
  static ProcessSetting<RegistrySettings> setting;
  return setting;
}

RegistrySettings registry_settings() { return registry_settings_setting().get(); }

void set_registry_settings(const RegistrySettings& settings) { registry_settings_setting().set(settings); }

std::string registry_folder() {
  // An empty variable counts as unset. The slash is added because callers append file names
  // directly: "/data/reg" becomes "/data/reg/".
  if (const char* env = std::getenv("VX_REGISTRY_DIR"); env != nullptr && env[0] != '\0') return with_slash(env);
  std::string folder = registry_settings().folder;
  if (!folder.empty()) return with_slash(std::move(folder));
  if (geteuid() == 0) return "/var/lib/vxkesp/registry/";
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return with_slash(state) + "vxkesp/registry/";
  return with_slash(home_folder()) + ".local/state/vxkesp/registry/";
}

}  // namespace vx
