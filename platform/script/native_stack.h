// The engine's native stack check: how far down the calling thread's stack
// a script run may go before it raises "stack overflow". The bounds come
// from the thread's attributes, read once per thread; the position is the
// stack pointer itself, so the check holds under the sanitizers too.
// Stateless apart from a per-thread cache; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::script {

// The stack left below the limit for what runs between two checks: host
// routines, the exception machinery, the handlers that unwind. An eighth
// of the thread's stack, at least kMinStackReserve, at most kMaxStackReserve.
inline constexpr size_t kMinStackReserve = 64 * 1024;
inline constexpr size_t kMaxStackReserve = 1024 * 1024;

// The lowest stack address a script run on the calling thread may use;
// 0 when the thread's stack bounds cannot be read (no check then).
uintptr_t native_stack_limit() noexcept;

// The calling thread's current stack position.
[[gnu::always_inline]] inline uintptr_t native_stack_position() noexcept {
#if defined(__x86_64__)
  uintptr_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

}  // namespace vx::script
