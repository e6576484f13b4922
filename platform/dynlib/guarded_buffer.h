// A zero-filled buffer whose end lies at most one byte before an inaccessible
// guard page, so that code writing past it faults at once instead of breaking
// the heap. Used for the data and message buffers of engine calls. One
// instance per user; not thread-safe.
#pragma once

#include <cstddef>

namespace vx::dynlib {

class GuardedBuffer {
 public:
  GuardedBuffer() = default;
  // Throws std::bad_alloc when the mapping cannot be made.
  explicit GuardedBuffer(std::size_t size);
  ~GuardedBuffer();
  GuardedBuffer(GuardedBuffer&& other) noexcept;
  GuardedBuffer& operator=(GuardedBuffer&& other) noexcept;
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // Makes the buffer `size` bytes long, zero-filled, growing the mapping when
  // needed. The start is even; the end is the guard page, or one spare zero
  // byte before it when `size` is odd. Throws std::bad_alloc like the constructor.
  void Reset(std::size_t size);

  void* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();

  unsigned char* mapping_ = nullptr;   // start of the whole mapping
  std::size_t mapping_size_ = 0;       // bytes including the guard page
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vx::dynlib
