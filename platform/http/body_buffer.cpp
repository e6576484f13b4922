#include "platform/http/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vx::http_server_internal {

void BodyBuffer::grow(uint64_t bytes) {
  const uint64_t wanted = capacity_for(bytes);
  if (wanted <= capacity_) return;
  if (wanted > capacity_for(most_)) throw std::bad_alloc();
  if (base_ == nullptr) {
    // Address space only: it costs no memory until a step is made usable.
    const uint64_t reserve = capacity_for(most_);
    void* base = ::mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(base);
    reserved_ = reserve;
  }
  if (::mprotect(base_ + capacity_, wanted - capacity_, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  capacity_ = wanted;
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
  if (base_ != nullptr) ::munmap(base_, reserved_);
  base_ = nullptr;
  reserved_ = capacity_ = size_ = 0;
}

}  // namespace vx::http_server_internal
