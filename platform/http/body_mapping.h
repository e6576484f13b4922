// The memory mappings chunked request bodies grow on (BodyBuffer), one
// process setting (docs/architecture.md, "Seams for tests"): the calls that
// make a mapping and grow it, so tests can have the address space refused
// where a real limit (ulimit -v, LimitAS=) cannot be set under the
// sanitizers. Internally locked; safe on any thread.
#pragma once

#include <cstddef>

#include "platform/rtl/process_setting.h"

namespace vx::http_server_internal {

struct BodyMapping {
  // A new readable and writable private mapping of `bytes`; nullptr when
  // the address space cannot be had.
  void* (*map)(size_t bytes);
  // The mapping at `base` of `old_bytes` grown to `new_bytes`, moved where
  // it cannot grow in place (its pages move, nothing is copied); nullptr,
  // the old mapping left as it was, when the address space cannot be had.
  void* (*remap)(void* base, size_t old_bytes, size_t new_bytes);
};

// The system's calls (mmap, mremap). What they make is given back with
// munmap, so a replacement makes its mappings with them too.
BodyMapping system_body_mapping();

ProcessSetting<BodyMapping>& body_mapping_setting();
inline BodyMapping body_mapping() { return body_mapping_setting().get(); }

}  // namespace vx::http_server_internal
