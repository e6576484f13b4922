// The daemon's heap policy. Documents pass through the process as blobs of
// tens of kilobytes to megabytes, and rendered PDF pages as buffers of tens
// of megabytes; with the C library's defaults the heap top is given back to
// the system after every document and faulted in again for the next, and
// every block above the mmap threshold is a fresh mapping. Called once at
// the start of the daemon (and of the benchmarks that measure what it
// runs), before any thread starts.
#pragma once

#include <cstddef>

namespace vx {

// Freed memory at the top of the heap is kept for reuse up to this size.
inline constexpr size_t kRetainedHeapBytes = size_t(512) << 20;
// Blocks below this size come from the heap rather than from their own
// mapping. Setting the trim threshold fixes glibc's mmap threshold at its
// initial 128 KiB (it no longer adapts), so every page buffer would be a
// fresh mapping without it.
inline constexpr size_t kMmapThresholdBytes = size_t(256) << 20;
// Every thread allocates from the one main arena. A thread of its own gets
// an arena of heaps of at most 64 MiB that are unmapped as soon as they are
// empty, so the page buffers of a worker thread (tens of megabytes each)
// were fresh mappings faulted in again on every page, whatever the two
// settings above say.
inline constexpr int kMallocArenas = 1;

// Keeps up to kRetainedHeapBytes of freed heap instead of returning it,
// serves blocks below kMmapThresholdBytes from the heap, and serves every
// thread from that heap (kMallocArenas); false when the C library refused
// a setting.
bool keep_freed_heap_for_reuse();

}  // namespace vx
