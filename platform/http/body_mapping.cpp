#include "platform/http/body_mapping.h"

#include <sys/mman.h>

namespace vx::http_server_internal {

namespace {

void* map_anonymous(size_t bytes) {
  // Pages cost memory only once written; the body writes only what it holds.
  void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void* remap_anonymous(void* base, size_t old_bytes, size_t new_bytes) {
  void* moved = ::mremap(base, old_bytes, new_bytes, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

}  // namespace

BodyMapping system_body_mapping() { return BodyMapping {&map_anonymous, &remap_anonymous}; }

ProcessSetting<BodyMapping>& body_mapping_setting() {
  static ProcessSetting<BodyMapping> setting {system_body_mapping()};
  return setting;
}

}  // namespace vx::http_server_internal
