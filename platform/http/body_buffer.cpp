#include "platform/http/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/http/body_mapping.h"

namespace vx::http_server_internal {

bool BodyBuffer::grow(uint64_t bytes) {
  const uint64_t wanted = capacity_for(bytes);
  if (wanted <= capacity_) return true;
  const uint64_t most = capacity_for(most_);
  if (wanted > most) return false;
  if (wanted > mapped_) {
    // Twice what is mapped, or what is wanted where that is more: a body
    // that grows step by step is moved a few times only, and its address
    // space stays within twice its capacity.
    const uint64_t size = std::min(most, std::max(wanted, 2 * mapped_));
    const BodyMapping mapping = body_mapping();
    void* base = base_ == nullptr ? mapping.map(size) : mapping.remap(base_, mapped_, size);
    if (base == nullptr) return false;
    base_ = static_cast<char*>(base);
    mapped_ = size;
  }
  capacity_ = wanted;
  return true;
}

void BodyBuffer::append(const char* data, size_t size) {
  if (size == 0) return;
  if (size > capacity_ - size_) throw std::bad_alloc();
  std::memcpy(base_ + size_, data, size);
  size_ += size;
}

std::string BodyBuffer::take() {
  std::string body;
  body.reserve(size_);
  // Copied a piece at a time, each piece's pages given back once copied.
  constexpr uint64_t kPiece = 16 * kStep;
  for (uint64_t done = 0; done < size_; done += kPiece) {
    const uint64_t length = std::min(kPiece, size_ - done);
    body.append(base_ + done, length);
    ::madvise(base_ + done, capacity_for(length), MADV_DONTNEED);
  }
  clear();
  return body;
}

void BodyBuffer::clear() {
  if (base_ != nullptr) ::munmap(base_, mapped_);
  base_ = nullptr;
  mapped_ = capacity_ = size_ = 0;
}

}  // namespace vx::http_server_internal
