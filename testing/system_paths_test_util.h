// Points the services file, hosts file and service control program elsewhere
// for the life of the object and puts the previous setting back afterwards.
// Test-only; one object at a time per process.
#pragma once

#include "platform/process/system_paths.h"

namespace vx::test {

class ScopedSystemPaths {
 public:
  explicit ScopedSystemPaths(const SystemPaths& paths) : saved_(system_paths()) { set_system_paths(paths); }
  ~ScopedSystemPaths() { set_system_paths(saved_); }
  ScopedSystemPaths(const ScopedSystemPaths&) = delete;
  ScopedSystemPaths& operator=(const ScopedSystemPaths&) = delete;

 private:
  SystemPaths saved_;
};

}  // namespace vx::test
