#include "platform/http/body_mapping.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace vx::http_server_internal {

namespace {

void* map_anonymous(size_t bytes) {
  // Pages cost memory only once written; the body writes only what it holds.
  void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void* remap_anonymous(void* base, size_t old_bytes, size_t new_bytes) {
  // The range a move leaves may become the next move's target, in another
  // thread. The kernel orders the two; these steps make that order seen by
  // the thread sanitizer too, which does not follow mremap and would take
  // the old writes and the new ones for a race.
  static std::atomic<uint64_t> moves {0};
  moves.fetch_add(1, std::memory_order_acq_rel);
  void* moved = ::mremap(base, old_bytes, new_bytes, MREMAP_MAYMOVE);
  moves.fetch_add(1, std::memory_order_acq_rel);
  return moved == MAP_FAILED ? nullptr : moved;
}

}  // namespace

BodyMapping system_body_mapping() { return BodyMapping {&map_anonymous, &remap_anonymous}; }

ProcessSetting<BodyMapping>& body_mapping_setting() {
  static ProcessSetting<BodyMapping> setting {system_body_mapping()};
  return setting;
}

}  // namespace vx::http_server_internal
