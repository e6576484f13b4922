// BodyBuffer: a request body of unknown length (a chunked one) as it
// arrives, for the HTTP server's request reader (http_server.cpp). It lives
// on a memory mapping of its own whose address space grows with the body:
// at most twice the capacity, grown with mremap, which moves the pages and
// copies none of the bytes already in. The capacity is made usable in steps
// of 64 KiB and is all the memory the body holds. take() hands the body over
// as a string and gives each part back as soon as it is copied, so the body
// is not held twice. One owner; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::http_server_internal {

class BodyBuffer {
 public:
  static constexpr uint64_t kStep = 64 * 1024;

  // `most`: the longest body it may hold.
  explicit BodyBuffer(uint64_t most) : most_(most) {}
  ~BodyBuffer() { clear(); }
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  uint64_t size() const { return size_; }
  uint64_t capacity() const { return capacity_; }
  // The address space the body's mapping takes.
  uint64_t mapped() const { return mapped_; }
  // The capacity that holds `bytes` in all: `bytes` rounded up to the step.
  static uint64_t capacity_for(uint64_t bytes) { return (bytes + kStep - 1) / kStep * kStep; }
  // Makes the capacity at least `bytes` (rounded up to the step). False,
  // nothing changed, when that is more than `most` or the address space
  // cannot be had (body_mapping.h).
  [[nodiscard]] bool grow(uint64_t bytes);
  // Within the capacity; std::bad_alloc beyond it.
  void append(const char* data, size_t size);
  // The body as a string; the buffer is empty afterwards and holds nothing.
  std::string take();
  // Drops the body and gives its memory back.
  void clear();

 private:
  const uint64_t most_;
  char* base_ = nullptr;
  uint64_t mapped_ = 0;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
};

}  // namespace vx::http_server_internal
