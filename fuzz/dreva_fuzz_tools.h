// The Dreva toolkit object of the fuzz targets that read its files: made
// once, after the registry and the temporary folder moved into the private
// temp folder (fuzz/fuzz_files.h), since the object makes its temporary
// folder on creation.
#pragma once

#include <memory>

#include "dreva/vx_dreva_tools.h"
#include "fuzz/fuzz_files.h"

inline TvxDrevaTools& fuzz_dreva_tools() {
  static const std::unique_ptr<TvxDrevaTools> tools = [] {
    fuzz_isolated_temp_folder();
    return std::make_unique<TvxDrevaTools>();
  }();
  return *tools;
}
