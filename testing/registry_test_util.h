// A private registry folder for the life of the object: the registry store
// reads and writes only below `folder` (VX_REGISTRY_DIR and the registry
// settings both point there; the mime.types overlay is off) and both are put
// back afterwards. Test-only; one object at a time per process.
#pragma once

#include <optional>
#include <string>

#include "platform/registry/registry_settings.h"

namespace vx::test {

class ScopedRegistryFolder {
 public:
  explicit ScopedRegistryFolder(const std::string& folder);
  ~ScopedRegistryFolder();
  ScopedRegistryFolder(const ScopedRegistryFolder&) = delete;
  ScopedRegistryFolder& operator=(const ScopedRegistryFolder&) = delete;

 private:
  RegistrySettings saved_settings_;
  std::optional<std::string> saved_env_;
};

}  // namespace vx::test
