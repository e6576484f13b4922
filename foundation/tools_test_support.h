// Shared pieces of the TvxTools tests: a temp folder, whole-file reading
// and writing, and a scoped replacement of the system paths.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process/system_paths.h"

namespace vx::test {

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtools-XXXXXX").string();
    path = std::filesystem::canonical(mkdtemp(pattern.data())).string();
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Points the services file, hosts file and control program elsewhere for
// the life of the object.
class ScopedSystemPaths {
 public:
  explicit ScopedSystemPaths(const SystemPaths& paths) : saved_(system_paths()) { set_system_paths(paths); }
  ~ScopedSystemPaths() { set_system_paths(saved_); }

 private:
  SystemPaths saved_;
};

}  // namespace vx::test
