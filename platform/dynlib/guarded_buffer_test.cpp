/*
 * Proves the guard page by really writing to it: expect_guarded runs the write through RunGuarded
 * and compares the fault address with the first byte past the span. The tests apply it to new,
 * reset and moved buffers.
 */
#include "platform/dynlib/guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/dynlib/guarded_call.h"

namespace vx::dynlib {
namespace {

// Checks that the buffer is zero-filled, writable to its end (and its spare
// byte), starts on an even address, and that the next byte faults.
void expect_guarded(GuardedBuffer& buffer, std::size_t size) {
  ASSERT_EQ(buffer.size(), size);
  auto* bytes = static_cast<unsigned char*>(buffer.data());
  const std::size_t span = size + (size & 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 2, 0u) << size;
  EXPECT_TRUE(std::all_of(bytes, bytes + span, [](unsigned char b) { return b == 0; })) << size;
  // Leaves the buffer dirty, so that the zero check after a later Reset on the same mapping means
  // something.
  std::memset(bytes, 0x5A, span);

  unsigned char* past = bytes + span;
  CallFault fault;
  // The volatile store cannot be optimised away; a lambda without captures converts to the plain
  // function pointer RunGuarded takes.
  EXPECT_FALSE(RunGuarded([](void* p) { *static_cast<volatile unsigned char*>(p) = 1; }, past, fault)) << size;
  EXPECT_EQ(fault.class_name, "EAccessViolation");
  EXPECT_EQ(fault.address, reinterpret_cast<std::uintptr_t>(past));
}

TEST(GuardedBuffer, EndsRightBeforeItsGuardPageAtEverySize) {
  // Covers empty, odd and even sizes and both sides of a 4096-byte page boundary.
  for (std::size_t size : {0, 1, 2, 4095, 4096, 4097, 100000, 100001}) {
    GuardedBuffer buffer(size);
    expect_guarded(buffer, size);
  }
}

TEST(GuardedBuffer, ResetZeroFillsAndMovesTheEndToTheGuardPage) {
  GuardedBuffer buffer(100000);
  // The step to 10 reuses a far larger mapping, and 200001 forces a new one.
  for (std::size_t size : {100000, 100001, 10, 200001, 100000}) {
    buffer.Reset(size);
    expect_guarded(buffer, size);
  }
}

TEST(GuardedBuffer, MovingHandsOverTheMapping) {
  GuardedBuffer first(100);
  void* data = first.data();
  GuardedBuffer second(std::move(first));
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(second.size(), 100u);
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  // Moves back into the emptied object, which must be usable as a target again.
  first = std::move(second);
  EXPECT_EQ(first.data(), data);
  expect_guarded(first, 100);
}

}  // namespace
}  // namespace vx::dynlib
