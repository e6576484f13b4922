// The daemon's heap policy. Documents pass through the process as blobs of
// tens of kilobytes to megabytes; with the C library's default the heap top
// is given back to the system after every document and faulted in again for
// the next, which costs more than the work on the bytes. Called once at the
// start of the daemon (and of the benchmarks that measure what it runs),
// before any thread starts.
#pragma once

#include <cstddef>

namespace vx {

// Freed memory at the top of the heap is kept for reuse up to this size.
inline constexpr size_t kRetainedHeapBytes = size_t(64) << 20;

// Keeps up to kRetainedHeapBytes of freed heap instead of returning it;
// false when the C library refused the setting.
bool keep_freed_heap_for_reuse();

}  // namespace vx
