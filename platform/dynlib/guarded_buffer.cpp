/*
 * Maps whole pages plus one inaccessible page and sets the buffer flush against that page, so a
 * new size moves the start and not the end. Construction goes through Reset and moving through the
 * move assignment, which leaves the source empty. A mapping that is large enough is reused, so a
 * pointer from data() must be fetched again after each Reset.
 */
#include "platform/dynlib/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace vx::dynlib {

namespace {

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

GuardedBuffer::GuardedBuffer(std::size_t size) { Reset(size); }

GuardedBuffer::~GuardedBuffer() { release(); }

GuardedBuffer::GuardedBuffer(GuardedBuffer&& other) noexcept { *this = std::move(other); }

GuardedBuffer& GuardedBuffer::operator=(GuardedBuffer&& other) noexcept {
  if (this != &other) {
    release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void GuardedBuffer::Reset(std::size_t size) {
  const std::size_t page = page_size();
  // An odd size gets one spare byte, so that the start stays even.
  const std::size_t span = size + (size & 1);
  const std::size_t usable_now = mapping_ != nullptr ? mapping_size_ - page : 0;
  if (mapping_ == nullptr || span > usable_now) {
    // With 4096-byte pages a span of 4097 gives 8192 usable bytes; a span of 0 still gets one
    // page.
    const std::size_t usable = span == 0 ? page : (span + page - 1) / page * page;
    void* memory = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (mprotect(static_cast<unsigned char*>(memory) + usable, page, PROT_NONE) != 0) {
      munmap(memory, usable + page);
      throw std::bad_alloc();
    }
    // The old mapping goes only once the new one is complete, so a throw above leaves the buffer
    // as it was.
    release();
    mapping_ = static_cast<unsigned char*>(memory);
    mapping_size_ = usable + page;
  }
  unsigned char* guard = mapping_ + mapping_size_ - page;
  // For 100000 bytes in 102400 usable ones, the data starts 2400 bytes into the mapping.
  data_ = guard - span;
  size_ = size;
  std::memset(data_, 0, span);
}

void GuardedBuffer::release() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
  mapping_ = nullptr;
  mapping_size_ = 0;
  data_ = nullptr;
  size_ = 0;
}

}  // namespace vx::dynlib
