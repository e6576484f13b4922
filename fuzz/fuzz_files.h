// For the fuzz targets whose parser reads a file: the input written to a
// file of the private temp folder (fuzz/fuzz_temp.h), and the registry and
// the temporary folder of the process (TMPDIR) moved below that folder, so
// that nothing of the user's installation is read and nothing is left
// outside. Not thread-safe.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_temp.h"
#include "platform/registry/registry_settings.h"

// The process's temporary folder below the private temp folder (ends with
// "/"); the first call also moves the registry.
inline const std::string& fuzz_isolated_temp_folder() {
  static const std::string temp = [] {
    vx::RegistrySettings settings;
    settings.folder = fuzz_temp_folder() + "registry/";
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
    const std::string folder = fuzz_temp_folder() + "tmp/";
    std::filesystem::create_directory(folder);
    setenv("TMPDIR", folder.c_str(), 1);
    return folder;
  }();
  return temp;
}

// Writes the input to `name` in the private temp folder (replacing it) and
// returns the file's path.
inline std::string fuzz_input_file(const std::string& name, const uint8_t* data, size_t size) {
  fuzz_isolated_temp_folder();
  const std::string path = fuzz_temp_folder() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  return path;
}
