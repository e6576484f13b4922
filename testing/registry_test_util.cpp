#include "testing/registry_test_util.h"

#include <stdlib.h>

namespace vx::test {

ScopedRegistryFolder::ScopedRegistryFolder(const std::string& folder) : saved_settings_(registry_settings()) {
  if (const char* env = getenv("VX_REGISTRY_DIR")) saved_env_ = env;
  std::string with_slash = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  setenv("VX_REGISTRY_DIR", with_slash.c_str(), 1);
  RegistrySettings settings;
  settings.folder = with_slash;
  settings.mime_types_file.clear();
  set_registry_settings(settings);
}

ScopedRegistryFolder::~ScopedRegistryFolder() {
  if (saved_env_)
    setenv("VX_REGISTRY_DIR", saved_env_->c_str(), 1);
  else
    unsetenv("VX_REGISTRY_DIR");
  set_registry_settings(saved_settings_);
}

}  // namespace vx::test
