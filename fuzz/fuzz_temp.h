// A private temp folder for the fuzz targets that need files (registry
// hive, zip extraction): made on first use, removed with everything in it
// when the process ends normally. One per process; not thread-safe.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"

class FuzzTempFolder {
 public:
  FuzzTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxfuzz-XXXXXX").string();
    fuzz_check(mkdtemp(pattern.data()) != nullptr, "temp folder");
    path_ = pattern + "/";
  }
  ~FuzzTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Ends with "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& fuzz_temp_folder() {
  static FuzzTempFolder folder;
  return folder.path();
}
