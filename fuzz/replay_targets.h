// The fuzz targets of the replay program: each target's entry point under
// the name vx_fuzz_<name> (fuzz/CMakeLists.txt renames LLVMFuzzerTestOneInput
// per source), listed in a table generated at configure time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReplayTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Ends with an entry whose name is null.
extern const ReplayTarget kReplayTargets[];
