// The heap policy: see heap_policy.h.
#include "platform/process/heap_policy.h"

#include <malloc.h>

namespace vx {

bool keep_freed_heap_for_reuse() {
  // mallopt returns 1 on success. Each result is stored first, so a refused setting does not keep
  // the later ones from being tried.
  const bool trim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRetainedHeapBytes)) == 1;
  const bool mmap = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThresholdBytes)) == 1;
  const bool arenas = mallopt(M_ARENA_MAX, kMallocArenas) == 1;
  return trim && mmap && arenas;
}

}  // namespace vx
