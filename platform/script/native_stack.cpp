#include "platform/script/native_stack.h"

#include <pthread.h>

#include <algorithm>

namespace vx::script {

namespace {

// The limit of the calling thread: its stack's lowest address above the
// guard area, plus the reserve.
uintptr_t read_limit() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0, guard = 0;
  const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0;
  pthread_attr_destroy(&attr);
  if (!ok || low == nullptr || size <= guard) return 0;
  size -= guard;
  const size_t reserve = std::clamp(size / 8, kMinStackReserve, kMaxStackReserve);
  if (size <= reserve) return 0;
  return reinterpret_cast<uintptr_t>(low) + guard + reserve;
}

}  // namespace

uintptr_t native_stack_limit() noexcept {
  // A thread's stack never moves: its bounds are read once.
  thread_local const uintptr_t limit = read_limit();
  return limit;
}

}  // namespace vx::script
